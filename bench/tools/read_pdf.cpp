// Developer tool, not installed with the application: reads one PDF the way
// the reading queue does and prints the reading as JSON: the flags, the
// verdict by its name with its rows or reasons, the printed account number.
//
//   read_pdf FILE [--password TEXT] [--repeat N]
//   read_pdf --series [--in-process] FILE...
//   read_pdf --each [--tamper] FILE...
//   read_pdf --tables FILE
//
// With --repeat, the file is read N times, each through a reader program of
// its own as a single reading is, and only the elapsed seconds are printed
// (scripts/bench-pdf-ratio times single readings as whole runs of this tool
// instead, so its start counts). With --series, the files are read and
// proved one after another as the reading queue reads them (one reader
// program for the batch, each file in a child of its own, the next file
// begun before the last one's answer is taken and proved), or with
// --in-process by poppler in this process, and one line gives the number of
// files and pages, the seconds taken, how many files got each verdict, and
// the largest peak memory of a reading process (with --in-process, of none);
// a file that cannot be read counts as failed and the series goes on
// (scripts/bench-pdf-statements uses this). With --each, the files are read
// as a series is, and each file's reading is printed as one line of JSON
// with its path under "file" (scripts/check-statements uses this); with
// --tamper, each kept statement is also read in four tampered copies of its
// printed text (one amount changed, one balance changed, one row removed,
// the closing changed), each with what it came to under "tampered". With
// --tables, the lines of the file's text are printed with each token's
// shape and edges, then the tables the grid laid out with their columns and
// rows, then each reading the rules propose with its sections, its verdict
// and its rows that do not add up: what the reader saw, for a developer
// looking at a layout.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "banking/account.h"
#include "banking/check.h"
#include "banking/grid.h"
#include "banking/period.h"
#include "banking/printed_months.h"
#include "banking/shapes.h"
#include "banking/side_by_side.h"
#include "banking/table.h"
#include "banking/verdict.h"
#include "documents/pdf_extract.h"
#include "documents/pdf_reading.h"
#include "support/verdicts.h"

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

// The flags, the verdict by name with its rows or reasons, and the printed
// account number of one reading.
nlohmann::json verdict_json(const quill::PdfReading& reading) {
  nlohmann::json out = {
      {"is_scan", reading.is_scan}, {"is_locked", reading.is_locked}, {"items", reading.items.size()}};
  quill::StatementVerdict v = quill::read_statement(reading.items);
  std::optional<std::string> doc_date;
  out["verdict"] = quill::testing::verdict_name(v);
  if (const auto* r = quill::kept_reading(v)) {
    out["reading"] = reading_json(*r);
    doc_date = r->doc_date;
  } else if (auto* d = std::get_if<quill::FiguresDisagree>(&v)) {
    out["reasons"] = d->reasons;
  } else if (auto* u = std::get_if<quill::NotUnderstood>(&v)) {
    out["reasons"] = u->reasons;
  }
  auto facts = quill::read_account_number(reading.text, doc_date);
  out["account_number"] = facts.account_number.value ? nlohmann::json(*facts.account_number.value) : nlohmann::json();
  return out;
}

// Money items by their absolute value in cents.
std::optional<int64_t> money_of(const quill::TextItem& item) {
  const quill::TokenShape shape = quill::classify_token(item.text);
  if (!quill::is_money(shape)) return std::nullopt;
  const int64_t c = quill::money_cents(shape);
  return c < 0 ? -c : c;
}

// Changes the figure by its last printed digit, keeping its form.
void change_figure(std::string& text) {
  for (size_t i = text.size(); i-- > 0;)
    if (text[i] >= '0' && text[i] <= '9') {
      text[i] = text[i] == '9' ? '8' : static_cast<char>(text[i] + 1);
      return;
    }
}

// The one item printing `cents`, when exactly one does.
std::optional<size_t> only_item_of(const std::vector<quill::TextItem>& items, int64_t cents) {
  std::optional<size_t> found;
  for (size_t i = 0; i < items.size(); ++i) {
    if (money_of(items[i]) != cents) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

// The rows from the middle outwards, so that a tampering lands inside the
// table rather than at its ends.
std::vector<size_t> middle_out(size_t n) {
  std::vector<size_t> out;
  for (size_t k = 0; k < n; ++k) out.push_back(k % 2 == 0 ? n / 2 + k / 2 : n / 2 - (k + 1) / 2);
  std::vector<size_t> kept;
  for (size_t i : out)
    if (i < n) kept.push_back(i);
  return kept;
}

// One tampered copy of a kept statement's items, or nothing when the
// tampering has nothing to work on (no figure printed once).
std::optional<std::vector<quill::TextItem>> tampered(const std::vector<quill::TextItem>& items,
                                                     const quill::StatementReading& r, const std::string& what) {
  std::vector<quill::TextItem> out = items;
  if (what == "closing") {
    // The closing printed last, where the statement ends (a summary printed
    // above the table keeps its own figure, which the changed one now
    // contradicts).
    const int64_t closing = r.closing_balance < 0 ? -r.closing_balance : r.closing_balance;
    std::optional<size_t> last;
    for (size_t i = 0; i < out.size(); ++i) {
      if (money_of(out[i]) != closing) continue;
      if (!last || out[i].page > out[*last].page || (out[i].page == out[*last].page && out[i].y < out[*last].y))
        last = i;
    }
    if (!last) return std::nullopt;
    change_figure(out[*last].text);
    return out;
  }
  for (size_t i : middle_out(r.rows.size())) {
    const quill::StatementRow& row = r.rows[i];
    const int64_t balance = row.balance_after < 0 ? -row.balance_after : row.balance_after;
    const int64_t figure = what == "balance" ? balance : row.amount;
    if (figure == 0) continue;
    const auto at = only_item_of(items, figure);
    if (!at) continue;
    if (what != "row") {
      change_figure(out[*at].text);
      return out;
    }
    const quill::TextItem line = items[*at];
    std::erase_if(out, [&](const quill::TextItem& item) {
      return item.page == line.page && std::abs(item.y - line.y) <= quill::kLineTolerance;
    });
    return out;
  }
  return std::nullopt;
}

nlohmann::json tampered_json(const std::vector<quill::TextItem>& items, const quill::StatementVerdict& v) {
  const quill::StatementReading& r = *quill::kept_reading(v);
  // Only a statement that prints a balance beside its rows has a row's
  // balance to change; a pair's balances are the reader's own sums, and a
  // figure that happens to equal one is some other figure of the statement.
  const bool balances_printed = !std::holds_alternative<quill::AddsUpToPair>(v);
  nlohmann::json out = nlohmann::json::array();
  for (const char* what : {"amount", "balance", "row", "closing"}) {
    if (std::string_view(what) == "balance" && !balances_printed) continue;
    auto copy = tampered(items, r, what);
    nlohmann::json one = {{"what", what}, {"applied", copy.has_value()}};
    if (copy) {
      const quill::StatementVerdict read = quill::read_statement(*copy);
      one["verdict"] = quill::testing::verdict_name(read);
      one["kept"] = quill::testing::kept(read);
      one["reasons"] = quill::testing::held_reasons(read);
      for (size_t i = 0; i < copy->size(); ++i)
        if ((*copy)[i].text != items[i].text) one["changed"] = (*copy)[i].text;
      if (copy->size() != items.size()) one["removed"] = items.size() - copy->size();
    }
    out.push_back(std::move(one));
  }
  return out;
}

const char* shape_letter(const quill::TokenShape& s) {
  if (quill::is_money(s)) return "$";
  if (quill::is_date(s)) return "D";
  if (quill::is_word(s)) return "W";
  return "?";
}

int tables(const char* file) {
  auto reading = quill::read_pdf(file, std::nullopt);
  if (!reading) {
    std::fprintf(stderr, "%s\n", reading.error().c_str());
    return 1;
  }
  const quill::PrintedMonths months_written_out(reading->items);
  const std::vector<quill::TextLine> lines = quill::read_side_by_side(quill::group_text_lines(reading->items));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::printf("%4zu p%u:", i, lines[i].page);
    for (const auto& t : lines[i].tokens)
      std::printf(" [%s %.1f-%.1f%s %.*s]", shape_letter(t.shape), t.left, t.right,
                  t.digits_right ? (" d" + std::to_string(*t.digits_right)).c_str() : "",
                  static_cast<int>(t.text.size()), t.text.data());
    std::printf("\n");
  }
  for (const auto& table : quill::find_table_blocks(lines)) {
    std::printf("table p%u lines %zu-%zu date_col=%d desc_col=%d columns:", table.page, table.lines.front(),
                table.lines.back(), table.date_column ? static_cast<int>(*table.date_column) : -1,
                table.description_column ? static_cast<int>(*table.description_column) : -1);
    for (float c : table.columns) std::printf(" %.1f", c);
    std::printf(" money:");
    for (float m : table.money_columns) std::printf(" %.1f", m);
    std::printf("\n");
    for (const auto& row : table.rows) {
      std::printf("   row p%u:", row.page);
      for (const auto& c : row.cells)
        std::printf(" %zu:%.*s", c.column, static_cast<int>(c.token.text.size()), c.token.text.data());
      std::printf(" |");
      for (const auto& a : row.amounts) std::printf(" %s", a ? std::string(a->text).c_str() : "-");
      std::printf("\n");
    }
  }
  const quill::StatementTables read = quill::read_statement_tables(reading->items);
  static const char* kLabels[] = {"none", "other", "balance", "opening", "closing"};
  static const char* kWays[] = {"", " (money out)", " (money in)"};
  for (size_t i = 0; i < read.printed_values.size(); ++i)
    std::printf("figure %s %s%s%s\n", quill::figure_text(read.printed_values[i]).c_str(),
                kLabels[static_cast<int>(read.printed_labels[i])], read.printed_forward[i] ? " (forward)" : "",
                kWays[static_cast<int>(read.printed_ways[i])]);
  for (const auto& [day, cents] : read.day_balances)
    std::printf("day balance %s %s\n", day.c_str(), quill::figure_text(cents).c_str());
  for (const auto& line : read.other_lines) {
    const auto dates = quill::find_period_dates(line);
    if (!dates.empty() && quill::dates_the_statement(line, dates.size()))
      std::printf("dating line (%zu dates): %s\n", dates.size(), line.c_str());
  }
  // Each reading the rules propose, walked and decided alone: what it
  // found of the statement's sections, what it came to, and the rows
  // whose figures do not lead to their balance.
  const quill::StatementLayout layout = quill::lay_out_statement(reading->items);
  for (const quill::ReadingRules& rules : quill::proposed_readings(layout)) {
    const quill::StatementTables walked = quill::read_statement_tables(layout, rules);
    std::printf("reading%s%s%s%s%s: %zu problems\n", rules.amounts_together ? " amounts_together" : "",
                rules.balances_unsigned ? " balances_unsigned" : "", rules.balances_owed ? " balances_owed" : "",
                rules.bare_balances_below_zero ? " bare_balances_below_zero" : "",
                rules.balance_at ? (" balance_at " + std::to_string(*rules.balance_at)).c_str() : "",
                walked.problems.size());
    for (const auto& section : walked.sections)
      std::printf("  section %zu rows opening %s closing %s first page %u\n", section.rows.size(),
                  section.opening ? quill::figure_text(*section.opening).c_str() : "-",
                  section.closing ? quill::figure_text(*section.closing).c_str() : "-",
                  section.rows.empty() ? 0 : section.rows.front().page);
    const quill::StatementVerdict v = quill::decide_verdict(walked);
    std::printf("  verdict %s\n", quill::testing::verdict_name(v));
    if (auto* u = std::get_if<quill::NotUnderstood>(&v))
      for (const auto& reason : u->reasons) std::printf("  reason %s\n", reason.c_str());
    if (auto* d = std::get_if<quill::FiguresDisagree>(&v))
      for (const auto& reason : d->reasons) std::printf("  reason %s\n", reason.c_str());
    for (const auto& m : walked.mismatches)
      std::printf("  mismatch p%u %s %s: %s %s -> %s\n", m.page, m.date ? m.date->c_str() : "-", m.description.c_str(),
                  quill::figure_text(m.previous).c_str(), quill::figure_text(m.amount).c_str(),
                  quill::figure_text(m.printed).c_str());
  }
  return 0;
}

// Every file read as the reading queue reads a batch: the files that follow
// are begun, as many as the reader reads at a time, before this one's answer
// is taken; `done` is given each file's index and what its reading came to.
template <typename Done>
void read_as_the_queue_does(int count, char** files, Done&& done) {
  quill::PdfReaderProcess reader;
  std::deque<quill::BegunPdfReading> ahead;
  int begun_count = 0;
  for (int i = 0; i < count; ++i) {
    while (begun_count < count && ahead.size() < quill::kReadingsAtOnce + 1)
      ahead.push_back(quill::begin_pdf_reading(files[begun_count++], std::nullopt, reader));
    quill::BegunPdfReading begun = std::move(ahead.front());
    ahead.pop_front();
    done(i, quill::finish_pdf_reading(begun, reader));
  }
}

// Every file read as the reading queue reads a batch, each printed as one
// line of JSON as soon as it is proved.
int each(bool tamper, int count, char** files) {
  read_as_the_queue_does(count, files, [&](int i, const auto& r) {
    nlohmann::json line = r ? verdict_json(*r) : nlohmann::json{{"error", r.error()}};
    if (r && tamper) {
      const quill::StatementVerdict v = quill::read_statement(r->items);
      if (quill::kept_reading(v)) line["tampered"] = tampered_json(r->items, v);
    }
    line["file"] = files[i];
    std::cout << line.dump() << "\n" << std::flush;
  });
  return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int series(bool in_process, int count, char** files) {
  const char* kVerdicts[] = {"proven",   "adds_up_to_pair", "adds_up_day_by_day", "figures_disagree", "not_understood",
                             "no_table", "failed"};
  std::map<std::string, int> verdicts;
  uint32_t pages = 0;
  auto prove = [&](const std::vector<quill::TextItem>& items) {
    ++verdicts[quill::testing::verdict_name(quill::read_statement(items))];
    pages += items.empty() ? 0 : items.back().page;
  };
  auto start = std::chrono::steady_clock::now();
  if (in_process) {
    // As the reader program does before its first document: poppler's
    // globals are built once, not once per file.
    quill::prepare_reader_library();
    for (int i = 0; i < count; ++i) {
      std::ifstream in(files[i], std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto e = quill::extract_pdf(bytes, std::nullopt);
      if (e.outcome != quill::ExtractOutcome::Ok) {
        std::fprintf(stderr, "%s: %s\n", files[i], e.error.c_str());
        ++verdicts["failed"];
        continue;
      }
      prove(e.items);
    }
  } else {
    read_as_the_queue_does(count, files, [&](int, const auto& r) {
      if (!r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        ++verdicts["failed"];
        return;
      }
      prove(r->items);
    });
  }
  const double seconds = seconds_since(start);
  // The reader and its children have ended (the reader waited for each
  // child): the largest peak among them is the largest reading process.
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  std::printf("%d %u %.6f", count, pages, seconds);
  for (const char* v : kVerdicts) std::printf(" %s=%d", v, verdicts[v]);
  std::printf(" peak_kb=%ld\n", usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The same reading as the application's, with the reader program of this build.
  ::setenv(quill::kPdfReaderVariable, QUILLOMERE_PDF_READER_BUILT, 0);
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: read_pdf FILE [--password TEXT] [--repeat N] | read_pdf --series [--in-process] FILE... | read_pdf "
        "--each [--tamper] FILE... | read_pdf --tables FILE\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--tables") == 0 && argc == 3) return tables(argv[2]);
  if (std::strcmp(argv[1], "--each") == 0) {
    const bool tamper = argc > 2 && std::strcmp(argv[2], "--tamper") == 0;
    return tamper ? each(true, argc - 3, argv + 3) : each(false, argc - 2, argv + 2);
  }
  if (std::strcmp(argv[1], "--series") == 0) {
    const bool in_process = argc > 2 && std::strcmp(argv[2], "--in-process") == 0;
    return in_process ? series(true, argc - 3, argv + 3) : series(false, argc - 2, argv + 2);
  }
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
  std::cout << verdict_json(*reading).dump(2) << "\n";
  return 0;
}
