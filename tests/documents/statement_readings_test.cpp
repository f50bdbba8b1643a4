// What the reader reads from every made statement the project holds: the
// benchmarks' set of statements laid out the way banks print them, the PDFs
// the window's tests import (made by their own program), and the statements
// the shared test layouts draw, as printed and tampered. Each is read through
// the reader program the way the reading queue reads it, and its reading (the
// PDF layer's flags and a digest of its items and text, the verdict with its
// reasons, every row, the figures and the printed account number) is written
// as one block of JSON and compared with the blocks kept in
// tests/fixtures/documents/statement_readings.json.
//
// A change meant to read a statement differently rewrites the kept file with
// QUILLOMERE_UPDATE_READINGS=1; the diff of the kept file then shows, block by
// block, every statement whose reading changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "../../bench/statement_set.h"
#include "../../bench/synthetic_statement.h"
#include "banking/account.h"
#include "banking/check.h"
#include "documents/pdf_reading.h"
#include "statement_facts_pdf.h"
#include "statement_pdf.h"
#include "support/temp_dir.h"
#include "support/verdicts.h"

extern char** environ;

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::CardRow;
using testing::PdfBuilder;
using testing::verdict_name;

fs::path kept_readings() {
  return fs::path(QUILLOMERE_TEST_FIXTURES) / "documents" / "statement_readings.json";
}

// FNV-1a, 64 bits: a change of any byte of the PDF layer's answer shows.
struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  void add(const std::string& s) {
    const uint64_t n = s.size();
    add(&n, sizeof n);
    add(s.data(), s.size());
  }
  void add(float f) {
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    add(&bits, sizeof bits);
  }
  std::string hex() const {
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
  }
};

std::string quoted(const std::optional<std::string>& s) {
  return s ? nlohmann::json(*s).dump() : "null";
}
std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump();
}

// One statement's block: its fields one to a line, each row on a line of its
// own, so that a diff names the field or the row that changed.
std::string reading_block(const std::string& name, const Result<PdfReading>& pdf) {
  std::ostringstream out;
  out << "  {\"statement\": " << quoted(name);
  if (!pdf.ok()) {
    out << ",\n   \"error\": " << quoted(pdf.error()) << "}";
    return out.str();
  }
  Digest items, text;
  for (const TextItem& item : pdf->items) {
    items.add(item.text);
    items.add(item.x);
    items.add(item.y);
    items.add(item.width);
    items.add(&item.page, sizeof item.page);
  }
  text.add(pdf->text);
  out << ",\n   \"scan\": " << (pdf->is_scan ? "true" : "false")
      << ", \"locked\": " << (pdf->is_locked ? "true" : "false");
  out << ",\n   \"items\": " << pdf->items.size() << ", \"items_digest\": \"" << items.hex() << "\"";
  out << ", \"text_bytes\": " << pdf->text.size() << ", \"text_digest\": \"" << text.hex() << "\"";
  const StatementVerdict verdict = read_statement(pdf->items);
  out << ",\n   \"verdict\": " << quoted(std::string(verdict_name(verdict)));
  std::optional<std::string> doc_date;
  if (testing::held(verdict)) {
    const std::vector<std::string> reasons = testing::held_reasons(verdict);
    out << ",\n   \"reasons\": [";
    for (size_t i = 0; i < reasons.size(); ++i) out << (i ? ",\n     " : "\n     ") << quoted(reasons[i]);
    out << "]";
  }
  if (const StatementReading* r = kept_reading(verdict)) {
    doc_date = r->doc_date;
    out << ",\n   \"doc_date\": " << quoted(r->doc_date) << ", \"closing_text\": " << quoted(r->closing_text);
    out << ",\n   \"opening_balance\": " << r->opening_balance << ", \"closing_balance\": " << r->closing_balance
        << ", \"total_debits\": " << r->total_debits << ", \"total_credits\": " << r->total_credits;
    out << ",\n   \"rows\": [";
    for (size_t i = 0; i < r->rows.size(); ++i) {
      const StatementRow& row = r->rows[i];
      out << (i ? ",\n     " : "\n     ") << "{\"date\": " << quoted(row.occurred_on)
          << ", \"description\": " << quoted(row.description) << ", \"amount\": " << row.amount << ", \"direction\": \""
          << direction_text(row.direction) << "\", \"balance\": " << row.balance_after << "}";
    }
    out << "]";
  }
  out << ",\n   \"account_number\": " << quoted(read_account_number(pdf->text, doc_date).account_number.value) << "}";
  return out.str();
}

// The statements the shared test layouts draw, as printed and with the
// changes the tests make to them.
std::vector<std::pair<std::string, PdfBuilder>> layout_statements() {
  using testing::Tamper;
  std::vector<std::pair<std::string, PdfBuilder>> out;
  out.emplace_back("wrapped", testing::wrapped_statement_pdf());
  out.emplace_back("wrapped, short period", testing::wrapped_statement_pdf("11 Jun - 10 Jul 2019"));
  out.emplace_back("wrapped, one balance changed", testing::wrapped_statement_pdf("11 June to 10 July 2019", 100));
  out.emplace_back("days", testing::day_balance_pdf());
  out.emplace_back("days, not carried at the end", testing::day_balance_pdf(testing::day_rows(), false));
  const std::vector<CardRow> card = {{"03 May", "TESCO STORES", "120.00"},
                                     {"07 May", "AMAZON UK", "380.00"},
                                     {"10 May", "PAYMENT RECEIVED - THANK YOU", "300.00CR"},
                                     {"12 May", "RAIL TICKETS", "500.00"}};
  out.emplace_back("card", testing::card_statement_pdf("500.00", "1,200.00", card));
  out.emplace_back("card, new balance changed", testing::card_statement_pdf("500.00", "1,210.00", card));
  out.emplace_back(
      "card, marker sticking out",
      testing::card_summary_pdf({{"Previous Balance", "500.00"}, {"New Balance", "1,200.00"}}, card, true));
  out.emplace_back("typed", testing::typed_day_pdf());
  out.emplace_back("typed, one amount changed", testing::typed_day_pdf(Tamper{.amount_row = 1, .amount_off = 1000}));
  out.emplace_back("typed, one balance changed", testing::typed_day_pdf(Tamper{.balance_row = 2, .balance_off = 100}));
  out.emplace_back("typed, one row removed", testing::typed_day_pdf(Tamper{.removed = 4}));
  out.emplace_back("typed, closing changed", testing::typed_day_pdf(Tamper{.closing_off = 500}));
  const std::vector<testing::PlainRowPrinted> plain = {
      {"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  out.emplace_back("plain", testing::plain_columns_pdf("500.00", "620.00", plain, "150.00", "30.00"));
  out.emplace_back("plain, closing changed", testing::plain_columns_pdf("500.00", "630.00", plain, "150.00", "30.00"));
  out.emplace_back("plain, no balances", testing::plain_columns_pdf("", "", plain, "", ""));
  const std::vector<testing::OverdrawnRow> overdrawn = {{"01/03", "Balance brought forward", "", 10000, false},
                                                        {"04/03", "Rent", "185.20", -8520, false},
                                                        {"09/03", "Card payment", "20.00", -10520, false},
                                                        {"15/03", "Salary", "200.00", 9480, true}};
  out.emplace_back("overdrawn, D in the figure", testing::overdrawn_pdf(overdrawn, 3));
  out.emplace_back("overdrawn, D apart", testing::overdrawn_pdf(overdrawn, 7));
  return out;
}

// Runs the window tests' PDF program over `folder` with every set it makes.
// Returns its exit status (1 when qpdf could not lock a copy).
int make_window_test_pdfs(const fs::path& folder) {
  const std::string program = QUILLOMERE_TEST_PDFS;
  const std::string dir = folder.string();
  std::vector<std::string> args = {
      program, dir, "--with-review", "--with-layouts", "--with-days", "--with-facts", "--with-letter"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its listing of rows on standard output is not wanted here.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StatementReadings, EveryMadeStatementReadsAsKept) {
  testing::TempDir dir;
  // Name and file of every statement, in the order of the kept file.
  std::vector<std::pair<std::string, fs::path>> files;
  fs::create_directories(dir / "bench");
  const auto set = bench::statement_set();
  for (const auto& s : set) {
    testing::write_file(dir / "bench" / s.name, s.pdf);
    files.emplace_back("bench/" + s.name, dir / "bench" / s.name);
  }
  for (int pages : {1, 3}) {
    const std::string name = "synthetic-" + std::to_string(pages) + "p.pdf";
    testing::write_file(dir / "bench" / name, bench::statement_pdf(pages));
    files.emplace_back("bench/" + name, dir / "bench" / name);
  }
  // Without qpdf the program makes every file but the locked copy, and says so.
  const bool has_qpdf = std::system("command -v qpdf >/dev/null 2>&1") == 0;
  const int made = make_window_test_pdfs(dir / "e2e");
  ASSERT_TRUE(made == 0 || (made == 1 && !has_qpdf)) << "the window tests' PDF program ended with " << made;
  std::vector<std::string> e2e;
  for (const auto& entry : fs::directory_iterator(dir / "e2e"))
    if (entry.path().extension() == ".pdf") e2e.push_back(entry.path().filename().string());
  std::sort(e2e.begin(), e2e.end());
  ASSERT_GE(e2e.size(), 16u);
  for (const auto& name : e2e) files.emplace_back("e2e/" + name, dir / "e2e" / name);
  fs::create_directories(dir / "layouts");
  int n = 0;
  for (const auto& [name, pdf] : layout_statements()) {
    const fs::path path = dir / "layouts" / (std::to_string(++n) + ".pdf");
    pdf.write(path.string());
    files.emplace_back("layouts/" + name, path);
  }

  // One reader for the batch, each file in a child of its own, as the queue reads.
  PdfReaderProcess reader;
  std::vector<std::pair<std::string, std::string>> read;
  for (const auto& [name, path] : files)
    read.emplace_back(name, reading_block(name, read_pdf(path.string(), std::nullopt, reader)));
  // The benchmarks' own check of their statements expects the verdict each layout must give.
  for (size_t i = 0; i < set.size(); ++i)
    EXPECT_EQ(nlohmann::json::parse(read[i].second).value("verdict", ""), bench::expected_verdict(set[i].layout))
        << read[i].first;

  std::string written = "[\n";
  for (size_t i = 0; i < read.size(); ++i) written += read[i].second + (i + 1 < read.size() ? ",\n" : "\n");
  written += "]\n";
  const char* update = std::getenv("QUILLOMERE_UPDATE_READINGS");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(kept_readings().parent_path());
    testing::write_file(kept_readings(), written);
    GTEST_SKIP() << "rewrote " << kept_readings().string() << " with " << read.size() << " readings";
  }

  const std::string kept_text = testing::read_file(kept_readings());
  ASSERT_FALSE(kept_text.empty()) << kept_readings().string()
                                  << " is missing: write it with QUILLOMERE_UPDATE_READINGS=1";
  const auto kept_list = nlohmann::json::parse(kept_text, nullptr, false);
  ASSERT_TRUE(kept_list.is_array()) << kept_readings().string() << " is not a JSON list";
  std::map<std::string, nlohmann::json> kept;
  for (const auto& entry : kept_list) kept[entry.value("statement", "")] = entry;
  size_t compared = 0;
  for (const auto& [name, block] : read) {
    auto it = kept.find(name);
    if (it == kept.end()) {
      ADD_FAILURE() << name << " is read but not kept:\n" << block;
      continue;
    }
    EXPECT_EQ(nlohmann::json::parse(block), it->second) << name << " reads differently from its kept reading; read:\n"
                                                        << block << "\nkept:\n"
                                                        << it->second.dump(1);
    kept.erase(it);
    ++compared;
  }
  // Only the locked copy may be missing, and only where qpdf is.
  if (!has_qpdf) kept.erase("e2e/locked.pdf");
  for (const auto& [name, entry] : kept) ADD_FAILURE() << name << " is kept but was not read";
  EXPECT_GT(compared, 60u);
}

}  // namespace
}  // namespace quill
