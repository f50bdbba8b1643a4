// What a statement reading may keep, judged by what it could keep wrongly:
// each layout made as a PDF and read through the reader program, beside its
// tampered copies (one amount, one balance, one row removed, one total or
// closing figure changed). A layout is kept with the figures it prints, or
// not kept; never kept with other figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "banking/check.h"
#include "banking/verdict.h"
#include "documents/pdf_reading.h"
#include "made_statements.h"
#include "statement_facts_pdf.h"
#include "statement_pdf.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::CardRow;
using testing::PdfBuilder;
using testing::Tamper;
namespace fs = std::filesystem;

enum class Kept { DayByDay, Pair, No };

struct Want {
  Kept kept;
  int64_t opening = 0;
  int64_t closing = 0;
  size_t rows = 0;
  std::vector<std::string> descriptions = {};  // checked when given
  std::vector<std::string> reasons = {};       // the whole list, checked when given
};

struct Case {
  const char* name;
  PdfBuilder pdf;
  Want want;
};

class StatementFacts : public testing::MadeStatements {
 protected:
  template <size_t N>
  void check(const Case (&cases)[N]) {
    for (const auto& c : cases) check_one(c);
  }
  void check_one(const Case& c) {
    {
      const StatementVerdict v = verdict(c.pdf);
      std::string said;
      for (const auto& r : testing::held_reasons(v)) said += "\n  " + r;
      const StatementReading* reading = nullptr;
      if (auto* d = std::get_if<AddsUpDayByDay>(&v)) reading = &d->reading;
      if (auto* p = std::get_if<AddsUpToPair>(&v)) reading = &p->reading;
      switch (c.want.kept) {
        case Kept::DayByDay:
          ASSERT_TRUE(std::holds_alternative<AddsUpDayByDay>(v)) << c.name << " gave " << v.index() << said;
          break;
        case Kept::Pair:
          ASSERT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << c.name << " gave " << v.index() << said;
          break;
        case Kept::No:
          ASSERT_TRUE(testing::held(v)) << c.name << " was kept: " << v.index() << " opening "
                                        << (reading ? reading->opening_balance : 0) << " closing "
                                        << (reading ? reading->closing_balance : 0);
          if (!c.want.reasons.empty()) EXPECT_EQ(testing::held_reasons(v), c.want.reasons) << c.name;
          return;
      }
      EXPECT_EQ(reading->opening_balance, c.want.opening) << c.name;
      EXPECT_EQ(reading->closing_balance, c.want.closing) << c.name;
      EXPECT_EQ(reading->rows.size(), c.want.rows) << c.name;
      if (c.want.descriptions.empty()) return;
      std::vector<std::string> got;
      for (const auto& r : reading->rows) got.push_back(r.description.value_or(""));
      EXPECT_EQ(got, c.want.descriptions) << c.name;
    }
  }
};

// Payment types and details that start as many dated lines each: every row
// keeps the words printed for it, none of its neighbour's.
TEST_F(StatementFacts, EachRowKeepsItsOwnDescriptionBesideAPaymentType) {
  const Want genuine{Kept::DayByDay,
                     200000,
                     226980,
                     6,
                     {"DD HILLSIDE WATER", "VIS MARKET HALL EASTBY", "SO HOLIDAY POT REF 12", "CR ACME PAYROLL",
                      "))) BAKERY", "VIS GARDEN CENTRE NORTHGATE"}};
  {
    const Case cases[] = {
        {"as printed", testing::typed_day_pdf(), genuine},
        {"one amount changed", testing::typed_day_pdf(Tamper{.amount_row = 1, .amount_off = 1000}), {Kept::No}},
        {"one day's balance changed", testing::typed_day_pdf(Tamper{.balance_row = 2, .balance_off = 100}), {Kept::No}},
        {"one row removed", testing::typed_day_pdf(Tamper{.removed = 4}), {Kept::No}},
        {"the closing balance changed", testing::typed_day_pdf(Tamper{.closing_off = 500}), {Kept::No}},
    };
    check(cases);
  }
}

// A plain statement with money out and money in columns and no balance: its
// money-in column is no balance however its figures differ, and the rows add
// up to the printed pair.
TEST_F(StatementFacts, AMoneyInColumnIsNoBalance) {
  using testing::plain_columns_pdf;
  using Rows = std::vector<testing::PlainRowPrinted>;
  const Rows rows = {{"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  const Want genuine{Kept::Pair, 50000, 62000, 3, {"DEPOSIT", "WITHDRAWAL", "DEPOSIT"}};
  {
    const Case cases[] = {
        {"as printed", plain_columns_pdf("500.00", "620.00", rows, "150.00", "30.00"), genuine},
        {"one amount changed",
         plain_columns_pdf("500.00", "620.00", {rows[0], rows[1], {"20/02", "DEPOSIT", 9500}}, "150.00", "30.00"),
         {Kept::No}},
        {"the closing balance changed", plain_columns_pdf("500.00", "630.00", rows, "150.00", "30.00"), {Kept::No}},
        {"one row removed", plain_columns_pdf("500.00", "620.00", {rows[0], rows[2]}, "150.00", "30.00"), {Kept::No}},
        // The rows and both balances still agree, but the statement's own
        // total of money in says otherwise: one of its figures is wrong.
        {"one total changed",
         plain_columns_pdf("500.00", "620.00", rows, "160.00", "30.00"),
         {Kept::No,
          0,
          0,
          0,
          {},
          {"As Quillomere read its rows, they bring in 150.00, but it prints its money in as 160.00."}}},
    };
    check(cases);
  }
  // The money-in column alone, with no balance printed anywhere.
  const Rows in_only = {{"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  check_one({"no balances printed", plain_columns_pdf("", "", in_only, "", ""), {Kept::No}});
}

const std::vector<CardRow> kCardRows = {
    {"03 May", "TESCO STORES", "120.00"},
    {"07 May", "AMAZON UK", "380.00"},
    {"10 May", "PAYMENT RECEIVED - THANK YOU", "300.00CR"},
    {"12 May", "RAIL TICKETS", "500.00"},
};

// A printed total is never taken for a balance: a card paid in full, or one
// whose interest is printed only in its summary, is not kept, and says why
// truly.
TEST_F(StatementFacts, PrintedTotalsAreNeverBalances) {
  using testing::card_summary_pdf;
  const std::vector<CardRow> paid_in_full = {
      {"02 May", "PAYMENT RECEIVED - THANK YOU", "500.00 CR"},
      {"04 May", "HOTEL LISBON", "700.00"},
      {"09 May", "AIRLINE", "500.00"},
  };
  const std::vector<std::string> only_totals = {kPairOnlyOfTotals};
  {
    const Case cases[] = {
        // Its previous balance equals its payment and its new balance its
        // charges, but both are named balances: the rows lead from one to
        // the other, which a changed charge breaks.
        {"paid in full",
         testing::card_statement_pdf("500.00", "1,200.00", paid_in_full),
         {Kept::Pair, -50000, -120000, 3}},
        {"paid in full, one charge changed",
         testing::card_statement_pdf("500.00", "1,200.00",
                                     {paid_in_full[0], {"04 May", "HOTEL LISBON", "710.00"}, paid_in_full[2]}),
         {Kept::No}},
        {"paid in full, only its totals printed",
         card_summary_pdf({{"Payments", "500.00"}, {"Purchases", "1,200.00"}}, paid_in_full),
         {Kept::No, 0, 0, 0, {}, only_totals}},
        {"interest only in the summary",
         card_summary_pdf({{"Previous balance", "500.00"},
                           {"Payments", "300.00"},
                           {"Purchases", "1,000.00"},
                           {"Interest", "12.34"},
                           {"New balance", "1,212.34"}},
                          kCardRows),
         {Kept::No, 0, 0, 0, {}, only_totals}},
        {"new balance changed",
         testing::card_statement_pdf("500.00", "1,250.00", kCardRows),
         {Kept::No,
          0,
          0,
          0,
          {},
          {"This statement prints its opening balance as 500.00 and its closing balance as "
           "1,250.00, but its rows lead from the one to -200.00 or 1,200.00."}}},
        {"as printed", testing::card_statement_pdf("500.00", "1,200.00", kCardRows), {Kept::Pair, -50000, -120000, 4}},
    };
    check(cases);
  }
}

// A card that prints its new balance at the top before the summary's previous
// balance: the labels tell which is which; where nothing does and the two
// figures are printed in both orders, it is not kept.
TEST_F(StatementFacts, ANewBalancePrintedFirstIsStillTheClosing) {
  using testing::card_summary_pdf;
  auto summary = [](const std::string& previous, const std::string& new_balance) {
    return std::vector<std::pair<std::string, std::string>>{{"New balance", new_balance},
                                                            {"Minimum payment", "25.00"},
                                                            {"Previous balance", previous},
                                                            {"New balance", new_balance}};
  };
  const std::vector<CardRow> rows = {
      {"03 May", "FURNITURE STORE", "900.00"},
      {"06 May", "GARAGE", "250.00"},
      {"11 May", "PAYMENT RECEIVED", "300.00CR"},
  };
  {
    const Case cases[] = {
        {"as printed", card_summary_pdf(summary("400.00", "1,250.00"), rows), {Kept::Pair, -40000, -125000, 3}},
        {"new balance only at the top",
         card_summary_pdf({{"New balance", "1,250.00"}, {"Previous balance", "400.00"}}, rows),
         {Kept::Pair, -40000, -125000, 3}},
        {"one amount changed",
         card_summary_pdf(summary("400.00", "1,250.00"), {rows[0], {"06 May", "GARAGE", "260.00"}, rows[2]}),
         {Kept::No}},
        {"the new balance changed", card_summary_pdf(summary("400.00", "1,260.00"), rows), {Kept::No}},
        {"the previous balance changed", card_summary_pdf(summary("410.00", "1,250.00"), rows), {Kept::No}},
        {"one row removed", card_summary_pdf(summary("400.00", "1,250.00"), {rows[0], rows[1]}), {Kept::No}},
        {"no labels, both orders",
         card_summary_pdf({{"Statement", "1,250.00"}, {"From", "400.00"}, {"To", "1,250.00"}}, rows),
         {Kept::No, 0, 0, 0, {}, {kPairEitherWay}}},
        // Print order alone never tells the opening: read by it, a new
        // balance printed first would be kept as the opening with every
        // direction reversed.
        {"no labels, new balance first",
         card_summary_pdf({{"Stand neu", "1,250.00"}, {"Stand alt", "400.00"}}, rows),
         {Kept::No, 0, 0, 0, {}, {kPairEitherWay}}},
        {"no labels, previous balance first",
         card_summary_pdf({{"Stand alt", "400.00"}, {"Stand neu", "1,250.00"}}, rows),
         {Kept::No, 0, 0, 0, {}, {kPairEitherWay}}},
    };
    check(cases);
  }
  // The kept reading counts the charges up from the previous balance, as
  // what is owed: the charges are money out, the credit money in.
  const StatementVerdict v = verdict(card_summary_pdf(summary("400.00", "1,250.00"), rows));
  ASSERT_TRUE(std::holds_alternative<AddsUpToPair>(v));
  const auto& kept = std::get<AddsUpToPair>(v).reading.rows;
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].direction, Direction::Out);
  EXPECT_EQ(kept[2].direction, Direction::In);
  EXPECT_EQ(kept[2].balance_after, -125000);
}

// One money column, deposits and withdrawals printed without signs in
// sections of their own, and a summary printing its sub-totals beside its
// balances: each section's title tells which way its rows went, the
// sub-totals are never the pair, and a sub-total the rows do not reach
// stops the statement. Where the titles are in words the reader does not
// know, which way each went cannot be told.
TEST_F(StatementFacts, SubTotalsAreNeverThePair) {
  auto statement = [](const std::string& beginning, const std::string& ending, const std::string& deposits,
                      const std::vector<std::pair<std::string, std::string>>& in,
                      const std::vector<std::pair<std::string, std::string>>& out, bool titled = true) {
    PdfBuilder b;
    b.page().text(50, 800, "Statement period 01/03/2024 to 31/03/2024");
    b.text(50, 786, "Account number: 6600 4400 2211");
    b.text(50, 766, "Beginning balance").right_text(300, 766, beginning);
    b.text(50, 752, "Deposits").right_text(300, 752, deposits);
    b.text(50, 738, "Withdrawals").right_text(300, 738, "-60.00");
    b.text(50, 724, "Ending balance").right_text(300, 724, ending);
    float y = 700;
    for (const auto* section : {&in, &out}) {
      if (titled) b.text(50, y, section == &in ? "Deposits" : "Withdrawals");
      for (const auto& [date, amount] : *section) {
        y -= 14;
        b.text(50, y, date).text(110, y, section == &in ? "DEPOSIT" : "CASH WITHDRAWAL").right_text(530, y, amount);
      }
      y -= 24;
    }
    return b;
  };
  const std::vector<std::pair<std::string, std::string>> in = {{"01/03", "150.00"}, {"10/03", "300.00"}};
  const std::vector<std::pair<std::string, std::string>> out = {{"05/03", "60.00"}};
  {
    const Case cases[] = {
        {"as printed",
         statement("2,000.00", "2,390.00", "450.00", in, out),
         {Kept::Pair, 200000, 239000, 3, {"DEPOSIT", "CASH WITHDRAWAL", "DEPOSIT"}}},
        {"the ending balance changed", statement("2,000.00", "2,400.00", "450.00", in, out), {Kept::No}},
        {"the beginning balance changed", statement("1,990.00", "2,390.00", "450.00", in, out), {Kept::No}},
        {"one row removed", statement("2,000.00", "2,390.00", "450.00", {in[0]}, out), {Kept::No}},
        {"one deposit changed",
         statement("2,000.00", "2,390.00", "450.00", {in[0], {"10/03", "310.00"}}, out),
         {Kept::No}},
        {"the deposits total changed",
         statement("2,000.00", "2,390.00", "460.00", in, out),
         {Kept::No,
          0,
          0,
          0,
          {},
          {"As Quillomere read its rows, they bring in 450.00, but it prints its money in as 460.00."}}},
        // Each section read as money in: the withdrawal's title is what says
        // it went out.
        {"no titles", statement("2,000.00", "2,390.00", "450.00", in, out, false), {Kept::No}},
    };
    check(cases);
  }
  // The same in words the reader does not know: the sub-totals are no more
  // a pair for that.
  auto foreign = [&](const std::string& ending, const std::string& deposits,
                     const std::vector<std::pair<std::string, std::string>>& deposited) {
    PdfBuilder b;
    b.page().text(50, 800, "Extracto 01/03/2024 - 31/03/2024");
    b.text(50, 786, "Cuenta: 6600 4400 2211");
    b.text(50, 766, "Inicio").right_text(300, 766, "2,000.00");
    b.text(50, 752, "Ingresos").right_text(300, 752, deposits);
    b.text(50, 738, "Reintegros").right_text(300, 738, "-60.00");
    b.text(50, 724, "Cierre").right_text(300, 724, ending);
    float y = 700;
    for (const auto& [date, amount] : deposited) {
      y -= 14;
      b.text(50, y, date).text(110, y, "INGRESO").right_text(530, y, amount);
    }
    y -= 14;
    b.text(50, y, "05/03").text(110, y, "REINTEGRO CAJERO").right_text(530, y, "60.00");
    return b;
  };
  const std::vector<std::string> unsigned_reasons = {kPairOfUnsignedAmounts};
  {
    const Case cases[] = {
        {"unknown words, as printed", foreign("2,390.00", "450.00", in), {Kept::No, 0, 0, 0, {}, unsigned_reasons}},
        {"unknown words, the ending balance changed",
         foreign("2,400.00", "450.00", in),
         {Kept::No, 0, 0, 0, {}, unsigned_reasons}},
        {"unknown words, one deposit changed", foreign("2,390.00", "450.00", {in[0], {"10/03", "310.00"}}), {Kept::No}},
        {"unknown words, one row removed", foreign("2,390.00", "450.00", {in[0]}), {Kept::No}},
        {"unknown words, the deposits total changed", foreign("2,390.00", "460.00", in), {Kept::No}},
    };
    check(cases);
  }
}

// A day-balance statement whose page comes out without a balance column
// (its day cut by the page break, an amount on that page changed) is not
// kept without that page's rows.
TEST_F(StatementFacts, APageReadWithoutItsBalanceStopsTheStatement) {
  auto rows = testing::day_rows();
  const size_t total = rows.size();
  auto changed = [&](size_t row, int64_t off) {
    auto r = rows;
    r[row].printed_off = off;
    return testing::day_balance_pdf(r);
  };
  check_one({"as printed", testing::day_balance_pdf(), {Kept::DayByDay, testing::kDayOpening, 161406, total}});
  for (size_t row = 7; row < total; ++row)
    check_one({"an amount on the second page changed", changed(row, 100), {Kept::No}});
  // A last page whose table holds money out and money in but no balance, or
  // money out alone (its one column then stands for its balance): its rows
  // were checked against nothing.
  PdfBuilder cut = testing::day_balance_pdf();
  cut.page().text(50, 800, "23 May 19").text(110, 800, "VIS").text(140, 800, "SHOP").right_text(380, 800, "10.00");
  cut.text(50, 786, "24 May 19").text(110, 786, "CR").text(140, 786, "REFUND").right_text(450, 786, "5.00");
  check_one({"a last page without a balance column", std::move(cut), {Kept::No}});
  PdfBuilder out_only = testing::day_balance_pdf();
  out_only.page().text(50, 800, "23 May 19").text(110, 800, "VIS").text(140, 800, "SHOP");
  out_only.right_text(380, 800, "10.00");
  out_only.text(50, 786, "24 May 19").text(110, 786, "DD").text(140, 786, "GAS").right_text(380, 786, "5.00");
  check_one({"a last page of money out alone", std::move(out_only), {Kept::No}});
}

// A marker printed after right-aligned digits ("300.00CR" whose digits end
// where the bare amounts end): the amount belongs to the column where its
// digits end.
TEST_F(StatementFacts, AMarkerStickingOutKeepsItsAmountInItsColumn) {
  auto card_overhang_pdf = [](const std::string& previous, const std::string& new_balance,
                              const std::vector<CardRow>& rows) {
    return testing::card_summary_pdf({{"Previous Balance", previous}, {"New Balance", new_balance}}, rows, true);
  };
  const Case cases[] = {
      {"as printed", card_overhang_pdf("500.00", "1,200.00", kCardRows), {Kept::Pair, -50000, -120000, 4}},
      {"one amount changed",
       card_overhang_pdf("500.00", "1,200.00",
                         {kCardRows[0], kCardRows[1], {"10 May", "PAYMENT", "310.00CR"}, kCardRows[3]}),
       {Kept::No}},
      {"the new balance changed", card_overhang_pdf("500.00", "1,210.00", kCardRows), {Kept::No}},
      {"one row removed",
       card_overhang_pdf("500.00", "1,200.00", {kCardRows[0], kCardRows[1], kCardRows[3]}),
       {Kept::No}},
      {"the previous balance changed", card_overhang_pdf("510.00", "1,200.00", kCardRows), {Kept::No}},
  };
  check(cases);
}

// The same in a statement with money out and money in columns: the marked
// money in opens no third column.
TEST_F(StatementFacts, AMarkerStickingOutOpensNoColumnOfItsOwn) {
  using testing::plain_columns_pdf;
  using Rows = std::vector<testing::PlainRowPrinted>;
  const Rows rows = {{"03/02", "DEPOSIT", 6000, "CR"}, {"10/02", "WITHDRAWAL", -3000}, {"20/02", "DEPOSIT", 9000}};
  const Case cases[] = {
      {"as printed", plain_columns_pdf("500.00", "620.00", rows, "150.00", "30.00"), {Kept::Pair, 50000, 62000, 3}},
      {"one amount changed",
       plain_columns_pdf("500.00", "620.00", {{"03/02", "DEPOSIT", 6500, "CR"}, rows[1], rows[2]}, "150.00", "30.00"),
       {Kept::No}},
      {"the closing balance changed", plain_columns_pdf("500.00", "625.00", rows, "150.00", "30.00"), {Kept::No}},
      {"one row removed", plain_columns_pdf("500.00", "620.00", {rows[0], rows[1]}, "150.00", "30.00"), {Kept::No}},
  };
  check(cases);
}

// An overdrawn balance printed "85.20 D" is a negative balance, as "85.20DR"
// is, whether the extractor reads the D into the figure's item or apart.
TEST_F(StatementFacts, ABalanceMarkedDIsOverdrawn) {
  using testing::overdrawn_pdf;
  using testing::OverdrawnRow;
  const std::vector<OverdrawnRow> rows = {{"01/03", "Balance brought forward", "", 10000, false},
                                          {"04/03", "Rent", "185.20", -8520, false},
                                          {"09/03", "Card payment", "20.00", -10520, false},
                                          {"15/03", "Salary", "200.00", 9480, true}};
  auto changed = [&](size_t row, const std::string& amount, int64_t balance) {
    auto r = rows;
    if (!amount.empty()) r[row].amount = amount;
    if (balance) r[row].balance = balance;
    return r;
  };
  for (float gap : {3.0f, 7.0f}) {
    const std::string g = gap < 5 ? " (D in the figure's item)" : " (D apart)";
    const Case cases[] = {
        {"one amount changed", overdrawn_pdf(changed(2, "21.00", 0), gap), {Kept::No}},
        {"one balance changed", overdrawn_pdf(changed(2, "", -10530), gap), {Kept::No}},
        {"a D left out", overdrawn_pdf(changed(1, "", 8520), gap), {Kept::No}},
        {"one row removed", overdrawn_pdf({rows[0], rows[1], rows[3]}, gap), {Kept::No}},
    };
    // The statement as printed is proven with the balances going below zero.
    const StatementVerdict v = verdict(overdrawn_pdf(rows, gap));
    ASSERT_TRUE(std::holds_alternative<Proven>(v)) << v.index() << g;
    const StatementReading& r = std::get<Proven>(v).reading;
    ASSERT_EQ(r.rows.size(), 3u) << g;
    EXPECT_EQ(r.rows[0].balance_after, -8520) << g;
    EXPECT_EQ(r.rows[1].balance_after, -10520) << g;
    EXPECT_EQ(r.opening_balance, 10000) << g;
    EXPECT_EQ(r.closing_balance, 9480) << g;
    check(cases);
  }
}

// A day-balance statement whose money-in amount stands several undated rows
// below the day's only dated line: rows that start at their payment type
// count as the dated ones do when the money columns are looked for.
TEST_F(StatementFacts, AnAmountFarBelowTheDatedLineKeepsItsColumn) {
  using testing::TypedRow;
  const std::vector<TypedRow> rows = {
      {"04 Jun 24", "DD", "HILLSIDE WATER", "", -3500, false},
      {"", "VIS", "MARKET HALL", "EASTBY", -1840, false},
      {"", "SO", "HOLIDAY POT", "REF 12", -15000, false},
      {"", "VIS", "BAKERY", "", -420, false},
      {"", "CR", "ACME PAYROLL", "", 50000, true},
  };
  const Want genuine{
      Kept::DayByDay,
      200000,
      229240,
      5,
      {"DD HILLSIDE WATER", "VIS MARKET HALL EASTBY", "SO HOLIDAY POT REF 12", "VIS BAKERY", "CR ACME PAYROLL"}};
  const Case cases[] = {
      {"as printed", testing::typed_day_pdf({}, rows), genuine},
      {"the money in changed", testing::typed_day_pdf(Tamper{.amount_row = 4, .amount_off = 100}, rows), {Kept::No}},
      {"the balance changed", testing::typed_day_pdf(Tamper{.balance_row = 4, .balance_off = 100}, rows), {Kept::No}},
      {"one row removed", testing::typed_day_pdf(Tamper{.removed = 3}, rows), {Kept::No}},
      {"the closing balance changed", testing::typed_day_pdf(Tamper{.closing_off = 100}, rows), {Kept::No}},
  };
  check(cases);
}

// The same with the money in printed above a page's first dated line: the
// day goes on from the page before, its later rows starting at their payment
// type.
TEST_F(StatementFacts, AnAmountAboveThePagesFirstDatedLineKeepsItsColumn) {
  using testing::kFactBalanceR;
  using testing::kFactDateX;
  using testing::kFactDetailsX;
  using testing::kFactInR;
  using testing::kFactOutR;
  using testing::kFactTypeX;
  using testing::pdf_money;
  // `in_off` on the money in, `balance_off` on the day's balance, `removed`
  // leaves the bakery out, `closing_off` on the last carried-forward figure.
  auto statement = [&](int64_t in_off, int64_t balance_off, bool removed, int64_t closing_off) {
    PdfBuilder b;
    b.page().text(kFactDateX, 800, "Your Statement");
    b.text(kFactDateX, 786, "1 June to 30 June 2024");
    b.text(kFactDateX, 746, "Date").text(kFactTypeX, 746, "Type").text(kFactDetailsX, 746, "Details");
    b.text(335, 746, "Paid out").text(415, 746, "Paid in").text(490, 746, "Balance");
    testing::print_lines(b, 730,
                         {{{kFactDetailsX, "BALANCE BROUGHT FORWARD"}, {kFactBalanceR, pdf_money(200000), true}},
                          {{kFactDateX, "04 Jun 24"},
                           {kFactTypeX, "DD"},
                           {kFactDetailsX, "HILLSIDE WATER"},
                           {kFactOutR, pdf_money(3500), true},
                           {kFactBalanceR, pdf_money(196500), true}},
                          {{kFactDateX, "06 Jun 24"},
                           {kFactTypeX, "VIS"},
                           {kFactDetailsX, "MARKET HALL"},
                           {kFactOutR, pdf_money(1840), true}},
                          {{kFactDetailsX, "BALANCE CARRIED FORWARD"}, {kFactBalanceR, pdf_money(194660), true}}});
    b.page().text(kFactDateX, 800, "Date").text(kFactTypeX, 800, "Type").text(kFactDetailsX, 800, "Details");
    b.text(335, 800, "Paid out").text(415, 800, "Paid in").text(490, 800, "Balance");
    std::vector<testing::PrintedLine> lines = {
        {{kFactTypeX, "CR"}, {kFactDetailsX, "ACME PAYROLL"}, {kFactInR, pdf_money(50000 + in_off), true}}};
    if (!removed) lines.push_back({{kFactTypeX, ")))"}, {kFactDetailsX, "BAKERY"}, {kFactOutR, pdf_money(420), true}});
    lines.push_back({{kFactTypeX, "VIS"},
                     {kFactDetailsX, "GARDEN CENTRE"},
                     {kFactOutR, pdf_money(2260), true},
                     {kFactBalanceR, pdf_money(241980 + balance_off), true}});
    lines.push_back({{kFactDateX, "08 Jun 24"},
                     {kFactTypeX, "SO"},
                     {kFactDetailsX, "HOLIDAY POT"},
                     {kFactOutR, pdf_money(15000), true},
                     {kFactBalanceR, pdf_money(226980), true}});
    lines.push_back(
        {{kFactDetailsX, "BALANCE CARRIED FORWARD"}, {kFactBalanceR, pdf_money(226980 + closing_off), true}});
    testing::print_lines(b, 786, lines);
    return b;
  };
  const Want genuine{
      Kept::DayByDay,
      200000,
      226980,
      6,
      {"DD HILLSIDE WATER", "VIS MARKET HALL", "CR ACME PAYROLL", "))) BAKERY", "VIS GARDEN CENTRE", "SO HOLIDAY POT"}};
  const Case cases[] = {
      {"as printed", statement(0, 0, false, 0), genuine},
      {"the money in changed", statement(100, 0, false, 0), {Kept::No}},
      {"the day's balance changed", statement(0, 100, false, 0), {Kept::No}},
      {"one row removed", statement(0, 0, true, 0), {Kept::No}},
      {"the closing balance changed", statement(0, 0, false, 100), {Kept::No}},
  };
  check(cases);
}

// A statement with money out and money in columns and no balance, over two
// pages: the first page's rightmost column (money in) is no balance handed on
// to the second, whose rows then count in the pair with the first page's.
TEST_F(StatementFacts, OnlyATableWithABalanceColumnHandsItToTheNextPage) {
  using Rows = std::vector<testing::PlainRowPrinted>;
  auto two_pages = [](const std::string& closing, const Rows& first, const Rows& second) {
    PdfBuilder b = testing::plain_columns_pdf("500.00", closing, first, "240.00", "120.00");
    b.page().text(testing::kFactDateX, 800, "Date").text(testing::kFactTypeX, 800, "Description");
    b.text(335, 800, "Money out").text(415, 800, "Money in");
    std::vector<testing::PrintedLine> lines;
    for (const auto& r : second)
      lines.push_back({{testing::kFactDateX, r.date},
                       {testing::kFactTypeX, r.description},
                       {r.cents < 0 ? testing::kFactOutR : testing::kFactInR,
                        testing::pdf_money(r.cents < 0 ? -r.cents : r.cents), true}});
    testing::print_lines(b, 786, lines, 14);
    return b;
  };
  const Rows first = {{"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}};
  const Rows second = {{"20/02", "DEPOSIT", 9000}, {"21/02", "DEPOSIT", 9000}, {"22/02", "RENT", -9000}};
  const Want genuine{Kept::Pair, 50000, 62000, 5, {"DEPOSIT", "WITHDRAWAL", "DEPOSIT", "DEPOSIT", "RENT"}};
  const Case cases[] = {
      {"as printed", two_pages("620.00", first, second), genuine},
      {"one amount on the second page changed",
       two_pages("620.00", first, {second[0], {"21/02", "DEPOSIT", 9500}, second[2]}),
       {Kept::No}},
      {"the closing balance changed", two_pages("630.00", first, second), {Kept::No}},
      {"one row of the second page removed", two_pages("620.00", first, {second[0], second[2]}), {Kept::No}},
  };
  check(cases);
}

// The same two-column statement with a second page whose one row prints
// money out and money in: that table cannot be read into rows, and the pair
// is never tried on the first page's rows alone, however its row was changed.
TEST_F(StatementFacts, ATableThatCannotBeReadStopsThePair) {
  using Rows = std::vector<testing::PlainRowPrinted>;
  auto with_page = [](const std::string& out, const std::string& in) {
    const Rows first = {{"03/02", "DEPOSIT", 6000}, {"10/02", "WITHDRAWAL", -3000}};
    PdfBuilder b = testing::plain_columns_pdf("500.00", "530.00", first, "60.00", "30.00");
    b.page().text(testing::kFactDateX, 800, "Date").text(testing::kFactTypeX, 800, "Description");
    b.text(335, 800, "Money out").text(415, 800, "Money in");
    b.text(testing::kFactDateX, 786, "15/02").text(testing::kFactTypeX, 786, "CURRENCY EXCHANGE");
    b.right_text(testing::kFactOutR, 786, out).right_text(testing::kFactInR, 786, in);
    return b;
  };
  // The refusal names the table by its first row's line, as printed.
  const std::vector<std::string> reasons = {
      "This statement has no running balance beside its transactions, and Quillomere could not read the lines from "
      "\u201cCURRENCY EXCHANGE\u201d (15/02) on page 2 into rows, so its rows cannot be checked against its "
      "balances."};
  const Case cases[] = {
      {"as printed", with_page("10.00", "10.00"), {Kept::No, 0, 0, 0, {}, reasons}},
      {"its money in changed", with_page("10.00", "20.00"), {Kept::No, 0, 0, 0, {}, reasons}},
  };
  check(cases);
}

// Day dates written with ordinals ("12th Feb") in the rows of a
// running-balance statement whose period is written the same way.
TEST_F(StatementFacts, OrdinalDaysAreDates) {
  struct Row {
    const char* date;
    const char* description;
    int64_t cents;
  };
  const std::vector<Row> rows = {{"1st Feb", "CAFE", -450},
                                 {"2nd Feb", "SALARY", 250000},
                                 {"3rd Feb", "GROCER", -6230},
                                 {"12th Feb", "RENT", -90000}};
  // `tamper` changes, on row `at`, the printed amount (0), the printed
  // balance (1), or leaves the row out (2), by `off` cents.
  auto statement = [&](int tamper = -1, size_t at = 0, int64_t off = 0) {
    PdfBuilder b;
    b.page().text(50, 800, "Statement period 1st February to 29th February 2024");
    b.text(50, 786, "Account number: 5500 1100 3344");
    b.text(50, 760, "Date").text(110, 760, "Description").text(340, 760, "Debit").text(415, 760, "Credit");
    b.text(490, 760, "Balance");
    b.text(50, 744, "1st Feb")
        .text(110, 744, "Balance brought forward")
        .right_text(530, 744, testing::pdf_money(100000));
    int64_t balance = 100000;
    float y = 744;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      balance += r.cents;
      if (tamper == 2 && i == at) continue;
      y -= 14;
      const int64_t amount = (r.cents >= 0 ? r.cents : -r.cents) + (tamper == 0 && i == at ? off : 0);
      b.text(50, y, r.date).text(110, y, r.description);
      b.right_text(r.cents >= 0 ? 450 : 380, y, testing::pdf_money(amount));
      b.right_text(530, y, testing::pdf_money(balance + (tamper == 1 && i == at ? off : 0)));
    }
    return b;
  };
  const StatementVerdict v = verdict(statement());
  ASSERT_TRUE(std::holds_alternative<Proven>(v)) << v.index();
  const StatementReading& r = std::get<Proven>(v).reading;
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.rows[0].occurred_on, "2024-02-01");
  EXPECT_EQ(r.rows[3].occurred_on, "2024-02-12");
  EXPECT_EQ(r.doc_date, "2024-02-29");
  EXPECT_EQ(r.opening_balance, 100000);
  EXPECT_EQ(r.closing_balance, 253320);
  const Case cases[] = {
      {"one amount changed", statement(0, 1, 1000), {Kept::No}},
      {"one balance changed", statement(1, 2, 100), {Kept::No}},
      {"one row removed", statement(2, 1), {Kept::No}},
      {"the closing balance changed", statement(1, 3, -100), {Kept::No}},
  };
  check(cases);
}

}  // namespace
}  // namespace quill
