// Developer tool, not installed with the application: reads one PDF the way
// the reading queue does and prints the reading as JSON: the flags, the
// verdict with its rows or reasons, the printed account number.
//
//   read_pdf FILE [--password TEXT] [--repeat N]
//
// With --repeat, the file is read N times and only the elapsed seconds are
// printed (scripts/bench-pdf-ratio uses this).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "banking/account.h"
#include "banking/check.h"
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

}  // namespace

int main(int argc, char** argv) {
  // The same reading as the application's, with the reader program of this build.
  ::setenv(quill::kPdfReaderVariable, QUILLOMERE_PDF_READER_BUILT, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_pdf FILE [--password TEXT] [--repeat N]\n");
    return 2;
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
