// Statements that print no balance beside every transaction, made as PDFs and
// read through the PDF reader program: a current account whose balance comes
// once per day (after the day's last row, with rows wrapping onto a second
// line that carries the amount and carried and brought forward balances at
// page breaks), and a card statement that marks its credits CR among bare
// charges. Genuine ones wait for the person to confirm; a changed figure
// still does not add up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "banking/check.h"
#include "banking/verdict.h"
#include "documents/filing.h"
#include "documents/pdf_reading.h"
#include "documents_fixture.h"
#include "statement_pdf.h"
#include "support/verdicts.h"

namespace quill {
namespace {

using testing::CardRow;
using testing::day_balance_pdf;
using testing::day_rows;
using testing::DayRow;
using testing::PdfBuilder;
namespace fs = std::filesystem;

enum class Outcome { DayByDay, Pair, Held };

// "09 May 19" as 2019-05-09.
std::string iso_of(const std::string& printed) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (printed.substr(3, 3) == kMonths[i])
      return "20" + printed.substr(7, 2) + "-" + (i < 9 ? "0" : "") + std::to_string(i + 1) + "-" +
             printed.substr(0, 2);
  return "";
}

// The rows as the reading must give them: each day's printed date carried to
// the rows after it, whole descriptions, directions as printed, and the
// balance counted from the brought-forward opening.
std::vector<StatementRow> expected_day_rows(const std::vector<DayRow>& rows) {
  std::vector<StatementRow> out;
  std::string date;
  int64_t balance = testing::kDayOpening;
  for (const auto& r : rows) {
    if (!r.date.empty()) date = iso_of(r.date);
    balance += r.cents;
    out.push_back(StatementRow{date, r.description(), r.cents < 0 ? -r.cents : r.cents, balance,
                               r.cents < 0 ? Direction::Out : Direction::In});
  }
  return out;
}

// Every row a wrapped two-line row: more second lines than one-line rows, so
// the table reads with its amounts below the dated line.
std::vector<DayRow> all_wrapped() {
  auto rows = day_rows();
  for (auto& r : rows)
    if (r.more.empty()) r.more = "LEEDS";
  return rows;
}

template <class Change>
std::vector<DayRow> changed(Change change) {
  auto rows = day_rows();
  change(rows);
  return rows;
}

const std::vector<CardRow> kCardRows = {
    {"03 May", "TESCO STORES", "120.00"},
    {"07 May", "AMAZON UK", "380.00"},
    {"10 May", "PAYMENT RECEIVED - THANK YOU", "300.00CR"},
    {"12 May", "RAIL TICKETS", "500.00"},
};
// Paid in full: the payment equals the previous balance and the charges the new one.
const std::vector<CardRow> kPaidInFull = {
    {"02 May", "PAYMENT RECEIVED - THANK YOU", "500.00 CR"},
    {"04 May", "HOTEL LISBON", "700.00"},
    {"09 May", "AIRLINE", "500.00"},
};

class DayBalances : public testing::DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    char tmpl[] = "/tmp/quill-days-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    fs::remove_all(dir_);
    DocumentsTest::TearDown();
  }

  // The reading of a made PDF through the reader program.
  PdfReading read(const PdfBuilder& b) {
    const std::string p = (dir_ / ("statement" + std::to_string(++made_) + ".pdf")).string();
    b.write(p);
    auto r = read_pdf(p, std::nullopt);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : PdfReading{};
  }

  fs::path dir_;
  int made_ = 0;
};

TEST_F(DayBalances, EachLayoutGivesTheOutcomeItMust) {
  struct Case {
    const char* name;
    PdfBuilder pdf;
    Outcome outcome;
    const char* held = nullptr;  // the verdict of a statement held back
    const char* says = nullptr;  // words one of its reasons holds
  } cases[] = {
      {"balance once per day", day_balance_pdf(), Outcome::DayByDay},
      {"every row on two lines", day_balance_pdf(all_wrapped()), Outcome::DayByDay},
      {"no day of one row on the first page", day_balance_pdf(changed([](auto& r) {
         r[2].balance = false;
         r.insert(r.begin() + 3, DayRow{"", "VIS", "NEWSAGENT", "", -150, true, false, 0, 0});
       })),
       Outcome::DayByDay},
      {"a day's balance changed", day_balance_pdf(changed([](auto& r) { r[1].balance_off = 100; })), Outcome::Held,
       "not_understood", "lead from the balance before"},
      {"an amount in a day's run changed", day_balance_pdf(changed([](auto& r) { r[4].printed_off = 1; })),
       Outcome::Held, "not_understood", "a line has an amount but no balance"},
      {"the balance carried forward in the middle of a day changed",
       day_balance_pdf(changed([](auto& r) { r[6].balance_off = -100; })), Outcome::Held, "not_understood",
       "do not lead from the balance before them"},
      {"a one-row day's balance changed", day_balance_pdf(changed([](auto& r) { r[2].balance_off = 1000; })),
       Outcome::Held, "not_understood", "lead from the balance before"},
      {"the last day's run closed by no balance",
       day_balance_pdf(changed([](auto& r) { r.back().balance = false; }), false), Outcome::Held, "not_understood",
       "a line has an amount but no balance"},
      {"card with a credit marked CR", testing::card_statement_pdf("500.00", "1,200.00", kCardRows), Outcome::Pair},
      // Its named balances equal its totals; the rows still lead from one to
      // the other.
      {"card paid in full", testing::card_statement_pdf("500.00", "1,200.00", kPaidInFull), Outcome::Pair},
      {"card whose new balance was changed", testing::card_statement_pdf("500.00", "1,250.00", kCardRows),
       Outcome::Held, "figures_disagree", "but its rows lead from the one to"},
      {"card whose charge was changed",
       testing::card_statement_pdf("500.00", "1,200.00",
                                   {kCardRows[0], kCardRows[1], kCardRows[2], {"12 May", "RAIL TICKETS", "510.00"}}),
       Outcome::Held, "figures_disagree", "but its rows lead from the one to"},
  };
  for (const auto& c : cases) {
    const StatementVerdict v = read_statement(read(c.pdf).items);
    std::string why;
    for (const auto& r : testing::held_reasons(v)) why += "\n  " + r;
    switch (c.outcome) {
      case Outcome::DayByDay:
        EXPECT_TRUE(std::holds_alternative<AddsUpDayByDay>(v)) << c.name << " gave " << v.index() << why;
        break;
      case Outcome::Pair:
        EXPECT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << c.name << " gave " << v.index() << why;
        break;
      case Outcome::Held: {
        EXPECT_EQ(testing::verdict_kind(v), c.held) << c.name << why;
        const auto reasons = testing::held_reasons(v);
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                                [&](const std::string& r) { return r.find(c.says) != std::string::npos; }))
            << c.name << " should say: " << c.says << "\nbut said:" << why;
        break;
      }
    }
  }
}

TEST_F(DayBalances, DaysThatAddUpKeepEveryRowWithItsDateAndTheStatementDate) {
  for (const auto& rows : {day_rows(), all_wrapped()}) {
    const StatementVerdict v = read_statement(read(day_balance_pdf(rows)).items);
    ASSERT_TRUE(std::holds_alternative<AddsUpDayByDay>(v)) << v.index();
    const StatementReading& reading = std::get<AddsUpDayByDay>(v).reading;
    EXPECT_EQ(reading.rows, expected_day_rows(rows));
    EXPECT_EQ(reading.doc_date, "2019-06-07");
    EXPECT_EQ(reading.opening_balance, testing::kDayOpening);
    EXPECT_EQ(reading.closing_balance, reading.rows.back().balance_after);
    EXPECT_EQ(reading.closing_text, "1614.06");
    EXPECT_EQ(reading.total_credits, 120000);
  }
}

TEST_F(DayBalances, ACardsCreditGoesTheOtherWayFromItsCharges) {
  const StatementVerdict v = read_statement(read(testing::card_statement_pdf("500.00", "1,200.00", kCardRows)).items);
  ASSERT_TRUE(std::holds_alternative<AddsUpToPair>(v)) << v.index();
  const StatementReading& r = std::get<AddsUpToPair>(v).reading;
  EXPECT_EQ(r.opening_balance, -50000);
  EXPECT_EQ(r.closing_balance, -120000);
  EXPECT_EQ(r.doc_date, "2019-05-15");
  // The balance a card prints is what is owed: charges raise it and are
  // money spent, the credit lowers it and is money in.
  EXPECT_EQ(r.rows, (std::vector<StatementRow>{
                        {"2019-05-03", "TESCO STORES", 12000, -62000, Direction::Out},
                        {"2019-05-07", "AMAZON UK", 38000, -100000, Direction::Out},
                        {"2019-05-10", "PAYMENT RECEIVED - THANK YOU", 30000, -70000, Direction::In},
                        {"2019-05-12", "RAIL TICKETS", 50000, -120000, Direction::Out},
                    }));
  EXPECT_EQ(r.total_debits, 100000);
  EXPECT_EQ(r.total_credits, 30000);
}

TEST_F(DayBalances, ADayByDayStatementIsStoredForThePersonToConfirm) {
  PdfReading pdf = read(day_balance_pdf());
  auto filed = [&] {
    auto guard = with_database(*db);
    return file_document(guard->connection(), app().state<Neighbours>(), "bank/may.pdf", std::move(pdf));
  }();
  ASSERT_TRUE(filed.ok()) << filed.error();
  EXPECT_FALSE(filed->verified);
  EXPECT_EQ(filed->transactions, day_rows().size());
  EXPECT_EQ(filed->problems, (std::vector<std::string>{kBalanceOncePerDay}));
  EXPECT_EQ(text("SELECT review || '|' || verified || '|' || doc_date || '|' || account_number FROM documents"),
            "unchecked|0|2019-06-07|41234567");
  const auto checks = nlohmann::ordered_json::parse(*text("SELECT checks FROM documents"));
  std::vector<std::string> keys;
  for (auto it = checks.begin(); it != checks.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"closing_balance", "total_debits", "total_credits", "doc_date",
                                            "account_number", "transactions", "document", "opening_balance"}));
  EXPECT_EQ(checks["transactions"]["status"], "unchecked");
  EXPECT_EQ(checks["document"]["status"], "unchecked");
  EXPECT_EQ(checks["document"]["reasons"], nlohmann::ordered_json::array({kBalanceOncePerDay}));
  EXPECT_EQ(checks["document"]["outcome"], "day_by_day");
  EXPECT_EQ(checks["opening_balance"]["value"], "640.00");
  EXPECT_EQ(text("SELECT detail FROM action_log"),
            "read a bank statement with its balance printed once per day: 11 rows checked day by day, waiting to be "
            "confirmed");
  EXPECT_EQ(text("SELECT GROUP_CONCAT(occurred_on || ' ' || description, ' | ') FROM "
                 "(SELECT * FROM transactions ORDER BY position LIMIT 3)"),
            "2019-05-09 VIS CAFE ROMA LEEDS | 2019-05-09 ))) TRAIN TICKET OFFICE | 2019-05-10 DD TV LICENCE MBP");

  EXPECT_EQ(run_ok("documents_confirm", {{"relative", "bank/may.pdf"}}), nullptr);
  EXPECT_EQ(text("SELECT review || '|' || verified FROM documents"), "confirmed|1");
  EXPECT_EQ(number("SELECT COUNT(*) FROM transactions"), static_cast<int64_t>(day_rows().size()));
}

// The page and the review list tell the person how a waiting statement's rows
// were checked, and still do once they are confirmed.
TEST_F(DayBalances, ThePageAndTheListSayWhetherTheRowsWereCheckedDayByDay) {
  struct Case {
    const char* path;
    PdfBuilder pdf;
    bool day_by_day;
  } cases[] = {
      {"bank/may.pdf", day_balance_pdf(), true},
      {"card/may.pdf", testing::card_statement_pdf("500.00", "1,200.00", kCardRows), false},
  };
  for (auto& c : cases) {
    PdfReading pdf = read(c.pdf);
    auto guard = with_database(*db);
    ASSERT_TRUE(file_document(guard->connection(), app().state<Neighbours>(), c.path, std::move(pdf)).ok()) << c.path;
  }
  for (const char* review : {"unchecked", "confirmed"}) {
    const auto list = run_ok("documents_list");
    ASSERT_EQ(list.size(), 2u);
    for (const auto& c : cases) {
      const auto detail = run_ok("documents_detail", {{"relative", c.path}});
      EXPECT_EQ(detail["review"], review) << c.path;
      EXPECT_EQ(detail["checked_day_by_day"], c.day_by_day) << c.path << " " << review;
      for (const auto& row : list)
        if (row["path"] == c.path) EXPECT_EQ(row["checked_day_by_day"], c.day_by_day) << c.path << " " << review;
      if (std::string(review) == "unchecked") EXPECT_EQ(run_ok("documents_confirm", {{"relative", c.path}}), nullptr);
    }
  }
  // A pair statement's confirmation keeps no reasons, as before.
  const auto card = nlohmann::json::parse(*text("SELECT checks FROM documents WHERE path = 'card/may.pdf'"));
  EXPECT_EQ(card["document"], nlohmann::json({{"status", "confirmed"}, {"reasons", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace quill
