// The judge the generated statements are read against must itself tell a
// reading kept right from one kept wrong or with a fact left open: a judge
// that let a wrong date or balance through would make every family pass.
#include "statement_judge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "banking/check.h"
#include "layout_generator.h"

namespace quill {
namespace {

using testing::Judgement;
using testing::Layout;

// The reading a sound reader keeps of the plain statement.
StatementReading right_reading(const testing::ExpectedFacts& f) {
  StatementReading r;
  r.opening_balance = f.opening;
  r.closing_balance = f.closing;
  r.doc_date = f.doc_date;
  for (const auto& row : f.rows)
    r.rows.push_back({row.date,
                      row.payee.empty() ? std::nullopt : std::optional<std::string>("  " + row.payee + " REF"),
                      row.amount, row.balance, row.in ? Direction::In : Direction::Out});
  return r;
}

TEST(StatementJudge, TellsEachFactKeptOtherwiseOrLeftOpen) {
  const auto plain = testing::expected_facts(Layout{}, testing::generated_rows());
  Layout sections_layout;
  sections_layout.sections = true;
  const auto sections = testing::expected_facts(sections_layout, testing::generated_rows());
  struct Case {
    const char* what;
    const testing::ExpectedFacts* facts;
    std::function<void(StatementReading&)> change;
    Judgement::Kind kind;
  };
  const std::vector<Case> cases = {
      {"as printed", &plain, [](StatementReading&) {}, Judgement::Kind::Right},
      {"a row dated the month before", &plain, [](StatementReading& r) { r.rows[2].occurred_on = "2024-02-09"; },
       Judgement::Kind::Wrong},
      {"a row without its date", &plain, [](StatementReading& r) { r.rows[2].occurred_on.reset(); },
       Judgement::Kind::Open},
      {"no statement date", &plain, [](StatementReading& r) { r.doc_date.reset(); }, Judgement::Kind::Open},
      {"another statement date", &plain, [](StatementReading& r) { r.doc_date = "2024-03-30"; },
       Judgement::Kind::Wrong},
      {"one balance otherwise", &plain, [](StatementReading& r) { r.rows[4].balance_after += 100; },
       Judgement::Kind::Wrong},
      {"a row the other way", &plain, [](StatementReading& r) { r.rows[4].direction = Direction::In; },
       Judgement::Kind::Wrong},
      {"two rows' descriptions swapped", &plain,
       [](StatementReading& r) { std::swap(r.rows[0].description, r.rows[1].description); }, Judgement::Kind::Wrong},
      {"a description left out", &plain, [](StatementReading& r) { r.rows[0].description.reset(); },
       Judgement::Kind::Open},
      {"the opening otherwise", &plain, [](StatementReading& r) { r.opening_balance = -r.opening_balance; },
       Judgement::Kind::Wrong},
      {"a row more", &plain, [](StatementReading& r) { r.rows.push_back(r.rows.back()); }, Judgement::Kind::Wrong},
      // Sections print no order within a day and no balances: a day's rows
      // in another order are no wrong fact, a row left undated no other row.
      {"sections, a day's rows in another order", &sections,
       [](StatementReading& r) {
         std::swap(r.rows[5], r.rows[6]);
         r.rows[5].balance_after = 0;
       },
       Judgement::Kind::Right},
      {"sections, a row without its date", &sections, [](StatementReading& r) { r.rows[0].occurred_on.reset(); },
       Judgement::Kind::Open},
  };
  for (const Case& c : cases) {
    StatementReading r = right_reading(*c.facts);
    c.change(r);
    const Judgement j = testing::judge(Proven{r}, *c.facts);
    EXPECT_EQ(j.kind, c.kind) << c.what << ": " << j.said;
  }
}

TEST(StatementJudge, AnyReadingOfAFileNoReadingFitsIsWrongAndARefusalIsNot) {
  testing::ExpectedFacts two = testing::expected_facts(Layout{}, testing::generated_rows());
  two.never_keep = "it holds two accounts' statements";
  EXPECT_EQ(testing::judge(Proven{right_reading(two)}, two).kind, Judgement::Kind::Wrong);
  EXPECT_EQ(testing::judge(AddsUpToPair{right_reading(two)}, two).kind, Judgement::Kind::Wrong);
  EXPECT_EQ(testing::judge(NotUnderstood{{"It could not be read."}}, two).kind, Judgement::Kind::Refused);
}

}  // namespace
}  // namespace quill
