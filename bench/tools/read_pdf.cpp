// Developer tool, not installed with the application: reads one PDF the way
// the reading queue does and prints the reading as JSON: the flags, the
// verdict by its name with its rows or reasons, the printed account number.
//
//   read_pdf FILE [--password TEXT] [--repeat N]
//   read_pdf --series [--in-process] FILE...
//
// With --repeat, the file is read N times, each through a reader program of
// its own as a single reading is, and only the elapsed seconds are printed
// (scripts/bench-pdf-ratio uses this). With --series, the files are read and
// proved one after another as the reading queue reads them (one reader
// program for the batch, each file in a child of its own, the next file
// begun before the last one's answer is taken and proved), or with
// --in-process by poppler in this process, and one line gives the number of
// files and pages, the seconds taken, how many files got each verdict, and
// the largest peak memory of a reading process (with --in-process, of none);
// a file that cannot be read counts as failed and the series goes on
// (scripts/bench-pdf-statements uses this).
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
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
    // As the reading queue reads: the files that follow are begun, as many
    // as the reader reads at a time, before this one's answer is taken and proved.
    quill::PdfReaderProcess reader;
    std::deque<quill::BegunPdfReading> ahead;
    int begun_count = 0;
    for (int i = 0; i < count; ++i) {
      while (begun_count < count && ahead.size() < quill::kReadingsAtOnce + 1)
        ahead.push_back(quill::begin_pdf_reading(files[begun_count++], std::nullopt, reader));
      quill::BegunPdfReading begun = std::move(ahead.front());
      ahead.pop_front();
      auto r = quill::finish_pdf_reading(begun, reader);
      if (!r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        ++verdicts["failed"];
        continue;
      }
      prove(r->items);
    }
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
    std::fprintf(stderr,
                 "usage: read_pdf FILE [--password TEXT] [--repeat N] | read_pdf --series [--in-process] FILE...\n");
    return 2;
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
  nlohmann::json out = {
      {"is_scan", reading->is_scan}, {"is_locked", reading->is_locked}, {"items", reading->items.size()}};
  quill::StatementVerdict v = quill::read_statement(reading->items);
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
  auto facts = quill::read_account_number(reading->text, doc_date);
  out["account_number"] = facts.account_number.value ? nlohmann::json(*facts.account_number.value) : nlohmann::json();
  std::cout << out.dump(2) << "\n";
  return 0;
}
