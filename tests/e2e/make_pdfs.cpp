// Writes the statement PDFs the end-to-end tests import, with the tests' own
// PDF builder, into the folder given as the first argument:
//   march.pdf    account 1234 5678 9012, March 2024, proven by its balances
//   april.pdf    the same account, April 2024, proven
//   savings.pdf  account 9876 5432 1000, March 2024, proven
//   locked.pdf   march.pdf locked with the password "secret" (needs qpdf)
//   scan.pdf     one page holding only an image, no text
// and, with --with-letter, a page of text that is no statement:
//   letter.pdf   a letter with a date and an amount in it, but no table of
//                transactions
// and, with --with-review, the two that wait for the person's check:
//   unchecked.pdf  account 5555 6666 7777, May 2024: signed amounts and no
//                running balance, adding up from the printed opening to the
//                printed closing balance, so it waits for confirmation
//   held.pdf     account 2222 3333 4444, June 2024: a running balance that
//                is wrong on its second row, so it is held unproven
// and, with --with-layouts, a statement laid out the way a UK bank prints one:
//   wrapped.pdf  account 41234567, 11 June to 10 July 2019: letter-spaced
//                labels, a brought-forward opening of 366.39, and rows whose
//                details wrap onto the line that carries the amount
// and, with --with-days, two statements that print no balance beside each row:
//   days.pdf     account 41234567, 8 May to 7 June 2019: the balance only after
//                each day's last row, rows wrapping onto a second line that
//                carries the amount, and a page break inside a day
//   card.pdf     a credit card, 16 April to 15 May 2019: previous balance
//                500.00, new balance 1,200.00 (what is owed), charges bare and
//                the payment marked CR: the charges are money spent (negative
//                cents), the payment money in
// and, with --with-facts, statements whose figures a reading could keep wrongly:
//   typed.pdf     account 73001234, June 2024: a balance once per day and a
//                 payment type before the details of every dated line
//   plain.pdf     money out and money in columns and no balance: 500.00 to
//                 620.00, its money-in figures differing by its money out
//   newfirst.pdf  a card printing its new balance 1,250.00 before its previous
//                 balance 400.00, one payment marked CR
//   unlabelled.pdf newfirst.pdf with its balances labelled in words the
//                 reader does not know, so that only their order tells: not kept
//   subtotals.pdf deposits and withdrawals without signs in one column and
//                 no titles telling them apart, the summary printing
//                 "Withdrawals -60.00": not kept
//   cutday.pdf    days.pdf with a last page whose table has no balance
//                 column: not kept
// (only typed, plain and newfirst print their rows),
// and, with --with-twins, a statement that is march.pdf's twin by its date:
//   corrected.pdf account 1234 5678 9012, March 2024 like march.pdf, proven,
//                 but with other rows: the same date twice
// and, with --with-verdicts, statements whose verdict could be told wrongly:
//   twostatements.pdf a February 2025 statement (2,410.55 to 4,755.46) then a
//                 March 2025 one (to 7,673.61) of the same account: not kept
//   owedcard.pdf  a card, 16 April to 15 May 2019: 500.00 owed before,
//                 1,200.00 after, purchases bare and the payment marked CR
//                 (its rows print with the cents of money out and in, as owed)
//   neuersaldo.pdf, barecents.pdf, wrappedcents.pdf, cutpieces.pdf,
//   marker.pdf, exchange.pdf, twoaccounts.pdf, nilsavings.pdf,
//   currencynote.pdf  genuine layouts the reader may fail to read: a closing
//                 line in unknown words in the money-out column, amounts
//                 without a leading zero, cents wrapped onto the next line, a
//                 table cut into one-line pieces, a "CR" after the summary's
//                 balances, a row printing money out and in without a balance
//                 column, two accounts that each add up, a savings account
//                 with no transactions, a card's currency note reading 0.00.
// Every statement's rows are printed on standard output as JSON lines
// {"file", "date", "description", "cents"}, so a test knows what to expect.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/statement_facts_pdf.h"
#include "documents/statement_pdf.h"
#include "documents/statement_verdicts_pdf.h"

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

// A statement without a running balance: one signed amount per row, and the
// opening and closing balances printed above the table.
PdfBuilder unchecked_pdf() {
  PdfBuilder b;
  b.page().text(50, 800, "Statement period 01/05/2024 to 31/05/2024");
  b.text(50, 786, "Account number: 5555 6666 7777");
  b.text(50, 772, "Opening balance").right_text(300, 772, "1,000.00");
  b.text(50, 758, "Closing balance").right_text(300, 758, "1,050.00");
  b.text(50, 744, "Money in").right_text(300, 744, "100.00");
  b.text(50, 730, "Transactions");
  b.text(50, 716, "02/05/2024").text(110, 716, "Corner Bakery").right_text(530, 716, "-20.00");
  b.text(50, 702, "01/05/2024").text(110, 702, "Tea House").right_text(530, 702, "-30.00");
  b.text(50, 688, "03/05/2024").text(110, 688, "Salary May").right_text(530, 688, "100.00");
  return b;
}

// A statement whose second row's printed balance is 10.00 short.
PdfBuilder held_pdf() {
  PdfBuilder b;
  b.page().text(50, 800, "Statement period 01/06/2024 to 30/06/2024");
  b.text(50, 786, "Account number: 2222 3333 4444");
  b.text(50, 760, "Date").text(110, 760, "Description").text(340, 760, "Debit").text(415, 760, "Credit");
  b.text(490, 760, "Balance");
  b.text(50, 744, "01/06").text(110, 744, "Balance brought forward").right_text(530, 744, "500.00");
  b.text(50, 730, "04/06")
      .text(110, 730, "Hardware Store")
      .right_text(380, 730, "40.00")
      .right_text(530, 730, "460.00");
  b.text(50, 716, "09/06").text(110, 716, "Garden Centre").right_text(380, 716, "25.00").right_text(530, 716, "425.00");
  b.text(50, 702, "15/06").text(110, 702, "Refund").right_text(450, 702, "15.00").right_text(530, 702, "440.00");
  return b;
}

// "25 Jun 19" as 2019-06-25.
std::string iso_of_printed(const std::string& printed) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string month = "00";
  for (int i = 0; i < 12; ++i)
    if (printed.substr(3, 3) == kMonths[i]) month = (i < 9 ? "0" : "") + std::to_string(i + 1);
  return "20" + printed.substr(7, 2) + "-" + month + "-" + printed.substr(0, 2);
}

// The card statement's rows, with the signed cents each must be read with:
// a charge is money spent, the payment money in.
struct CardLine {
  quill::testing::CardRow row;
  const char* date;
  int64_t cents;
};
const std::vector<CardLine> kCard = {
    {{"03 May", "TESCO STORES", "120.00"}, "2019-05-03", -12000},
    {{"07 May", "AMAZON UK", "380.00"}, "2019-05-07", -38000},
    {{"10 May", "PAYMENT RECEIVED - THANK YOU", "300.00CR"}, "2019-05-10", 30000},
    {{"12 May", "RAIL TICKETS", "500.00"}, "2019-05-12", -50000},
};

void print_row(const char* file, const std::string& date, const std::string& description, int64_t cents) {
  std::printf("{\"file\":\"%s\",\"date\":\"%s\",\"description\":\"%s\",\"cents\":%lld}\n", file, date.c_str(),
              description.c_str(), static_cast<long long>(cents));
}

void write_facts(const std::filesystem::path& out) {
  using namespace quill::testing;
  typed_day_pdf().write((out / "typed.pdf").string());
  std::string date;
  for (const auto& r : typed_rows()) {
    if (!r.date.empty()) date = iso_of_printed(r.date);
    print_row("typed.pdf", date, r.type + " " + r.details + (r.more.empty() ? "" : " " + r.more), r.cents);
  }
  const std::vector<PlainRowPrinted> plain = {
      {"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  plain_columns_pdf("500.00", "620.00", plain, "150.00", "30.00").write((out / "plain.pdf").string());
  for (const auto& r : plain) print_row("plain.pdf", "2024-02-" + r.date.substr(0, 2), r.description, r.cents);
  const std::vector<std::pair<CardRow, int64_t>> card = {{{"03 May", "FURNITURE STORE", "900.00"}, -90000},
                                                         {{"06 May", "GARAGE", "250.00"}, -25000},
                                                         {{"11 May", "PAYMENT RECEIVED", "300.00CR"}, 30000}};
  std::vector<CardRow> rows;
  for (const auto& [row, cents] : card) {
    rows.push_back(row);
    print_row("newfirst.pdf", "2019-05-" + row.date.substr(0, 2), row.description, cents);
  }
  card_summary_pdf({{"New balance", "1,250.00"}, {"Previous balance", "400.00"}}, rows)
      .write((out / "newfirst.pdf").string());
  card_summary_pdf({{"Stand neu", "1,250.00"}, {"Stand alt", "400.00"}}, rows).write((out / "unlabelled.pdf").string());
  PdfBuilder sub;
  sub.page().text(50, 800, "Statement period 01/03/2024 to 31/03/2024");
  sub.text(50, 786, "Account number: 6600 4400 2211");
  sub.text(50, 766, "Beginning balance").right_text(300, 766, "2,000.00");
  sub.text(50, 752, "Deposits").right_text(300, 752, "450.00");
  sub.text(50, 738, "Withdrawals").right_text(300, 738, "-60.00");
  sub.text(50, 724, "Ending balance").right_text(300, 724, "2,390.00");
  sub.text(50, 686, "01/03").text(110, 686, "DEPOSIT").right_text(530, 686, "150.00");
  sub.text(50, 672, "10/03").text(110, 672, "DEPOSIT").right_text(530, 672, "300.00");
  sub.text(50, 634, "05/03").text(110, 634, "CASH WITHDRAWAL").right_text(530, 634, "60.00");
  sub.write((out / "subtotals.pdf").string());
  PdfBuilder cut = day_balance_pdf();
  cut.page().text(50, 800, "23 May 19").text(110, 800, "VIS").text(140, 800, "SHOP").right_text(380, 800, "10.00");
  cut.text(50, 786, "24 May 19").text(110, 786, "CR").text(140, 786, "REFUND").right_text(450, 786, "5.00");
  cut.write((out / "cutday.pdf").string());
}

void write_verdicts(const std::filesystem::path& out) {
  using namespace quill::testing;
  two_statements({}).write((out / "twostatements.pdf").string());
  const std::vector<CardMove> card = {{"03 May", "TESCO STORES", 12000},
                                      {"07 May", "AMAZON UK", 38000},
                                      {"10 May", "PAYMENT RECEIVED - THANK YOU", -30000},
                                      {"12 May", "RAIL TICKETS", 50000}};
  card_pdf(50000, card, {}, false).write((out / "owedcard.pdf").string());
  // What is owed rises with a purchase: money out.
  for (const auto& m : card) print_row("owedcard.pdf", "2019-05-" + m.date.substr(0, 2), m.description, -m.cents);
  neuer_saldo_pdf({}, kRunOutR).write((out / "neuersaldo.pdf").string());
  bare_cents_pdf({}).write((out / "barecents.pdf").string());
  wrapped_cents_pdf({}).write((out / "wrappedcents.pdf").string());
  cut_into_pieces_pdf({}).write((out / "cutpieces.pdf").string());
  summary_marker_pdf(" CR", {}).write((out / "marker.pdf").string());
  exchange_row_pdf({}).write((out / "exchange.pdf").string());
  two_accounts({}).write((out / "twoaccounts.pdf").string());
  savings_pdf({}).write((out / "nilsavings.pdf").string());
  card_pdf(25000,
           {{"03 May", "GROCER", 8410},
            {"07 May", "HOTEL NEW YORK", 16520, currency_note("0.00", kRunBalanceR)},
            {"12 May", "PAYMENT RECEIVED", -20000}},
           {}, false)
      .write((out / "currencynote.pdf").string());
}

// A letter from the bank: text with a date and an amount, set as prose, so
// that nothing on it makes a table of transactions.
PdfBuilder letter_pdf() {
  PdfBuilder b;
  b.page().text(50, 800, "Dear customer,");
  b.text(50, 780, "From 15 May 2024 our fees change. The monthly account fee");
  b.text(50, 766, "will be 4.50 instead of 3.00, taken on the first day of each month.");
  b.text(50, 746, "Nothing changes for you until then. Thank you for banking with us.");
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  bool with_review = false, with_layouts = false, with_days = false, with_facts = false, with_letter = false,
       with_verdicts = false, with_overdrawn = false, with_twins = false;
  bool usage = argc < 2;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--with-review")
      with_review = true;
    else if (flag == "--with-layouts")
      with_layouts = true;
    else if (flag == "--with-days")
      with_days = true;
    else if (flag == "--with-facts")
      with_facts = true;
    else if (flag == "--with-letter")
      with_letter = true;
    else if (flag == "--with-verdicts")
      with_verdicts = true;
    else if (flag == "--with-overdrawn")
      with_overdrawn = true;
    else if (flag == "--with-twins")
      with_twins = true;
    else
      usage = true;
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: %s FOLDER [--with-review] [--with-layouts] [--with-days] [--with-facts] [--with-letter] "
                 "[--with-verdicts] [--with-overdrawn] [--with-twins]\n",
                 argv[0]);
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
  if (with_review) {
    unchecked_pdf().write((out / "unchecked.pdf").string());
    held_pdf().write((out / "held.pdf").string());
  }
  if (with_layouts) {
    quill::testing::wrapped_statement_pdf().write((out / "wrapped.pdf").string());
    for (const auto& r : quill::testing::wrapped_rows()) {
      const std::string description = r.type + " " + r.details + (r.more.empty() ? "" : " " + r.more);
      std::printf("{\"file\":\"wrapped.pdf\",\"date\":\"%s\",\"description\":\"%s\",\"cents\":%lld}\n",
                  iso_of_printed(r.date).c_str(), description.c_str(), static_cast<long long>(r.cents));
    }
  }
  if (with_days) {
    quill::testing::day_balance_pdf().write((out / "days.pdf").string());
    std::string date;
    for (const auto& r : quill::testing::day_rows()) {
      if (!r.date.empty()) date = iso_of_printed(r.date);
      std::printf("{\"file\":\"days.pdf\",\"date\":\"%s\",\"description\":\"%s\",\"cents\":%lld}\n", date.c_str(),
                  r.description().c_str(), static_cast<long long>(r.cents));
    }
    std::vector<quill::testing::CardRow> card;
    for (const auto& c : kCard) card.push_back(c.row);
    quill::testing::card_statement_pdf("500.00", "1,200.00", card).write((out / "card.pdf").string());
    for (const auto& c : kCard)
      std::printf("{\"file\":\"card.pdf\",\"date\":\"%s\",\"description\":\"%s\",\"cents\":%lld}\n", c.date,
                  c.row.description.c_str(), static_cast<long long>(c.cents));
  }
  if (with_twins) {
    const std::vector<PdfRow> corrected = {{"02/03", "Coffee Shop Lisbon", -450}, {"05/03", "Salary March", 250000}};
    statement_pdf(100000, corrected, "1234 5678 9012", "03").write((out / "corrected.pdf").string());
    for (const auto& r : corrected)
      std::printf("{\"file\":\"corrected.pdf\",\"date\":\"2024-03-%s\",\"description\":\"%s\",\"cents\":%lld}\n",
                  r.date.substr(0, 2).c_str(), r.description.c_str(), static_cast<long long>(r.cents));
  }
  if (with_facts) write_facts(out);
  if (with_verdicts) write_verdicts(out);
  // A current account that goes overdrawn: every row proven against its
  // running balance, the closing balance below zero (-1679.59).
  if (with_overdrawn)
    statement_pdf(20000, {{"04/05", "Rent May", -150000}, {"19/05", "Card repayment", -37959}}, "5555 6666 7777", "05")
        .write((out / "overdrawn.pdf").string());
  PdfBuilder scan;
  scan.page().image();
  scan.write((out / "scan.pdf").string());
  if (with_letter) letter_pdf().write((out / "letter.pdf").string());
  if (!quill::testing::encrypt_with_qpdf((out / "march.pdf").string(), (out / "locked.pdf").string(), "secret")) {
    std::fprintf(stderr, "could not lock a PDF with qpdf\n");
    return 1;
  }
  return 0;
}
