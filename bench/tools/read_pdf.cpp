// Developer tool, not installed with the application: reads one PDF the way
// the reading queue does and prints the reading as JSON: the flags, the
// verdict with its rows or reasons, the printed account number.
//
//   read_pdf FILE [--password TEXT] [--repeat N]
//   read_pdf --series FILE...
//
// With --repeat, the file is read N times, each through a reader program of
// its own as a single reading is, and only the elapsed seconds are printed
// (scripts/bench-pdf-ratio uses this). With --series, the files are read and
// proved one after another as the reading queue reads them (one reader
// program for the batch, each file in a child of its own) and one line gives
// the number of files and pages, the seconds through the reader program, the
// seconds of the same work in this process, and the seconds of as many
// readings that a reader started for each refuses at once (its start and end
// alone) (scripts/bench-pdf-statements uses this).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "banking/account.h"
#include "banking/check.h"
#include "documents/pdf_extract.h"
#include "documents/pdf_reading.h"

namespace {

nlohmann::json reading_json(const quill::StatementReading& r) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : r.rows) {
    rows.push_back({{"occurred_on", row.occurred_on ? nlohmann::json(*row.occurred_on) : nlohmann::json()},
                    {"description", row.description ? nlohmann::json(*row.description) : nlohmann::json()},
                    {"amount", row.amount},
                    {"direction", quill::direction_text(row.direction)},
                    {"balance_after", row.balance_after}});
  }
  return {{"doc_date", r.doc_date ? nlohmann::json(*r.doc_date) : nlohmann::json()},
          {"closing_text", r.closing_text ? nlohmann::json(*r.closing_text) : nlohmann::json()},
          {"closing_balance", r.closing_balance},
          {"opening_balance", r.opening_balance},
          {"total_debits", r.total_debits},
          {"total_credits", r.total_credits},
          {"rows", rows}};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int series(int count, char** files) {
  uint32_t pages = 0;
  auto start = std::chrono::steady_clock::now();
  quill::PdfReaderProcess reader;
  for (int i = 0; i < count; ++i) {
    auto r = quill::read_pdf(files[i], std::nullopt, reader);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    if (!std::holds_alternative<quill::Proven>(quill::read_statement(r->items))) {
      std::fprintf(stderr, "%s was not proven\n", files[i]);
      return 1;
    }
    pages += r->items.empty() ? 0 : r->items.back().page;
  }
  double through_reader = seconds_since(start);

  std::vector<std::string> bytes;
  for (int i = 0; i < count; ++i) {
    std::ifstream in(files[i], std::ios::binary);
    bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  start = std::chrono::steady_clock::now();
  for (const auto& b : bytes) {
    auto e = quill::extract_pdf(b, std::nullopt);
    auto v = quill::read_statement(e.items);
    (void)v;
  }
  double in_process = seconds_since(start);

  // A file that is no PDF is refused by the reader before poppler sees it.
  char empty[] = "/tmp/quillomere-empty-XXXXXX";
  int fd = ::mkstemp(empty);
  if (fd < 0) return 1;
  ::close(fd);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) (void)quill::read_pdf(empty, std::nullopt);
  double refused = seconds_since(start);
  std::remove(empty);

  std::printf("%d %u %.6f %.6f %.6f\n", count, pages, through_reader, in_process, refused);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The same reading as the application's, with the reader program of this build.
  ::setenv(quill::kPdfReaderVariable, QUILLOMERE_PDF_READER_BUILT, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_pdf FILE [--password TEXT] [--repeat N] | read_pdf --series FILE...\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--series") == 0) return series(argc - 2, argv + 2);
  std::string path = argv[1];
  std::optional<std::string> password;
  int repeat = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
  }
  if (repeat > 0) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) {
      auto r = quill::read_pdf(path, password);
      if (!r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        return 1;
      }
      auto v = quill::read_statement(r->items);
      (void)v;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    return 0;
  }
  auto reading = quill::read_pdf(path, password);
  if (!reading) {
    std::cout << nlohmann::json{{"error", reading.error()}}.dump(2) << "\n";
    return 1;
  }
  nlohmann::json out = {
      {"is_scan", reading->is_scan}, {"is_locked", reading->is_locked}, {"items", reading->items.size()}};
  quill::StatementVerdict v = quill::read_statement(reading->items);
  std::optional<std::string> doc_date;
  if (auto* p = std::get_if<quill::Proven>(&v)) {
    out["verdict"] = "proven";
    out["reading"] = reading_json(p->reading);
    doc_date = p->reading.doc_date;
  } else if (auto* a = std::get_if<quill::AddsUpToPair>(&v)) {
    out["verdict"] = "adds_up_to_pair";
    out["reading"] = reading_json(a->reading);
    doc_date = a->reading.doc_date;
  } else if (auto* u = std::get_if<quill::Unchecked>(&v)) {
    out["verdict"] = "unchecked";
    out["reasons"] = u->reasons;
  } else {
    out["verdict"] = "no_table";
  }
  auto facts = quill::read_account_number(reading->text, doc_date);
  out["account_number"] = facts.account_number.value ? nlohmann::json(*facts.account_number.value) : nlohmann::json();
  std::cout << out.dump(2) << "\n";
  return 0;
}
