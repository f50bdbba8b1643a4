// Writes the statement PDFs the end-to-end tests import, with the tests' own
// PDF builder, into the folder given as the only argument:
//   march.pdf    account 1234 5678 9012, March 2024, proven by its balances
//   april.pdf    the same account, April 2024, proven
//   savings.pdf  account 9876 5432 1000, March 2024, proven
//   locked.pdf   march.pdf locked with the password "secret" (needs qpdf)
//   scan.pdf     one page holding only an image, no text
// Every statement's rows are printed on standard output as JSON lines
// {"file", "date", "description", "cents"}, so a test knows what to expect.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/statement_pdf.h"

using quill::testing::PdfBuilder;
using quill::testing::PdfRow;
using quill::testing::statement_pdf;

namespace {

struct Statement {
  std::string file;
  std::string account;
  std::string month;
  int64_t opening;
  std::vector<PdfRow> rows;
};

const std::vector<Statement> kStatements = {
    {"march.pdf",
     "1234 5678 9012",
     "03",
     100000,
     {{"02/03", "Coffee Shop Lisbon", -450},
      {"05/03", "Salary March", 250000},
      {"09/03", "Grocer Fresh Market", -6230},
      {"15/03", "Coffee Shop Lisbon", -380},
      {"21/03", "Electric Company", -8900}}},
    {"april.pdf",
     "1234 5678 9012",
     "04",
     334040,
     {{"03/04", "Coffee Shop Lisbon", -520},
      {"05/04", "Salary April", 250000},
      {"12/04", "Grocer Fresh Market", -7110},
      {"28/04", "Book Store", -2599}}},
    {"savings.pdf",
     "9876 5432 1000",
     "03",
     500000,
     {{"01/03", "Interest", 1250}, {"10/03", "Transfer from current", 20000}}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  for (const auto& s : kStatements) {
    statement_pdf(s.opening, s.rows, s.account, s.month).write((out / s.file).string());
    for (const auto& r : s.rows) {
      // Descriptions here hold no character that JSON must escape.
      std::printf("{\"file\":\"%s\",\"date\":\"2024-%s-%s\",\"description\":\"%s\",\"cents\":%lld}\n", s.file.c_str(),
                  r.date.substr(3, 2).c_str(), r.date.substr(0, 2).c_str(), r.description.c_str(),
                  static_cast<long long>(r.cents));
    }
  }
  PdfBuilder scan;
  scan.page().image();
  scan.write((out / "scan.pdf").string());
  if (!quill::testing::encrypt_with_qpdf((out / "march.pdf").string(), (out / "locked.pdf").string(), "secret")) {
    std::fprintf(stderr, "could not lock a PDF with qpdf\n");
    return 1;
  }
  return 0;
}
