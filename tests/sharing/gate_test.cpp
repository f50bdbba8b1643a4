// The permission gate and the recorders: the gate's own rules, every refusal a
// client can meet on a real ledger with the history row it leaves, and the
// history keeping scope but never contents.
#include "sharing/gate.h"

#include <gtest/gtest.h>

#include "sharing/answer.h"
#include "sharing/history.h"
#include "sharing_fixture.h"

namespace quill::testing {
namespace {

// Calls the gate directly, without a database. It returns an answer when it refuses and an empty
// result when the request may go on.
TEST(Gate, StatusComesBeforeTierAndTierComparesOnTheLadder) {
  // The tier real is more than summaries needs, so this refusal can come from the status alone.
  auto expired = gate(GrantStatus::expired, Tier::real, "monthly_summaries", Tier::summaries);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->text,
            "Nothing was shared, because the permission has expired. They can renew it on Quillomere's Sharing "
            "screen.");
  EXPECT_EQ(expired->summary, "Refused: the permission has expired");

  // Here the status is fine and the tier falls short, so the sentence names both the level held
  // and the level needed.
  auto low = gate(GrantStatus::in_effect, Tier::nothing, "monthly_summaries", Tier::summaries);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->text,
            "Nothing was shared. The user has not allowed this. They currently allow nothing, and this needs at least "
            "monthly summaries. They can change it on Quillomere's Sharing screen.");
  EXPECT_EQ(low->summary, "Refused: the permission does not reach this level");
  // The whole text is compared, so the order of the keys counts too: tool comes before reason,
  // which a JSON object that sorts its keys would turn round.
  EXPECT_EQ(low->scope.dump(), R"({"tool":"monthly_summaries","reason":"the permission does not reach this level"})");
  EXPECT_EQ(low->outcome, "refused");

  // At the tier "nothing" nothing was granted, so nothing has expired or
  // ended: the AI is told it may see nothing, not to renew anything.
  for (GrantStatus status : {GrantStatus::expired, GrantStatus::asks_each_time, GrantStatus::ended_on_close}) {
    // The same tier gets another sentence than the in_effect case above, yet the history summary
    // is the same in both.
    auto never = gate(status, Tier::nothing, "monthly_summaries", Tier::summaries);
    ASSERT_TRUE(never);
    EXPECT_EQ(never->text,
              "Nothing. Permission is set to share nothing at all: I can say bank statements exist, and nothing "
              "inside them. The user changes this on Quillomere's Sharing screen.");
    EXPECT_EQ(never->summary, "Refused: the permission does not reach this level");
  }

  // A tier equal to the one needed is enough: alias passes for alias, and is refused for real.
  EXPECT_FALSE(gate(GrantStatus::in_effect, Tier::alias, "transactions_with_aliases", Tier::alias));
  EXPECT_TRUE(gate(GrantStatus::in_effect, Tier::alias, "transactions_with_real_names", Tier::real));
}

// A ledger with one statement for acc-1 and none for acc-2, so a grant for acc-2 alone has nothing
// to send. The client is connected but holds no permission until a test calls grant().
class GateLedgerTest : public SharingTest {
 protected:
  void SetUp() override {
    SharingTest::SetUp();
    add_account("acc-1", "Current");
    add_account("acc-2", "Savings");
    add_document({.id = "d1", .path = "d1.pdf", .doc_date = "2026-03-31", .account_id = "acc-1"});
    // Amounts are whole hundredths: 4200 appears as 42.00 in an answer. The row is dated in March,
    // three months before the fixture's clock in June 2026, which the window cases rely on.
    add_row("d1", 0, 4200, "out", 95800, "2026-03-04", "CORNER SHOP 77");
    client = connect("Claude Desktop");
  }
  std::string client;
};

// One way to be refused: the grant is saved first, then the event in "then" happens, and after
// that the client asks for real names.
struct RefusalCase {
  const char* name;
  // An empty object is not the same as null: it saves the full grant unchanged, as the
  // disconnected case needs, whereas null leaves the client with the grant it got on connecting.
  nlohmann::json grant;  // over "everything, for good"; null: no grant change
  enum class Then { nothing, a_week_passes, the_app_restarts, disconnected } then;
  const char* expected_text_start;
  const char* reason;
};

// The ledger comes from the fixture and the case from the parameter, so each case starts with its
// own database and an empty history.
class GateRefusals : public GateLedgerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(GateRefusals, RefusesWithItsOwnSentenceAndRecordsIt) {
  const RefusalCase& c = GetParam();
  if (!c.grant.is_null()) grant(client, c.grant);
  switch (c.then) {
    case RefusalCase::Then::nothing:
      break;
    case RefusalCase::Then::a_week_passes:
      // Exactly seven days, the full length of a days_7 grant. The moment of expiry already counts
      // as expired, so no extra second is needed.
      now += 7 * 86'400;
      break;
    case RefusalCase::Then::the_app_restarts:
      // A grant for the session is tied to the run it was given in, so a new run id is enough to
      // stand for a restart.
      session->id = "run-2";
      break;
    case RefusalCase::Then::disconnected:
      // Disconnecting goes through the command, and the same client id then asks again. It must be
      // answered like a client that was never allowed anything.
      run_ok("sharing_disconnect", {{"clientId", client}});
      break;
  }
  const std::string reply = ask("transactions_with_real_names");
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. The
  // cases need to give no more than the opening of the sentence.
  EXPECT_EQ(reply.rfind(c.expected_text_start, 0), 0u) << reply;
  EXPECT_EQ(reply.find("CORNER"), std::string::npos);
  const auto rows = disclosure_rows();
  // Saving a grant or disconnecting leaves no history row, so the single row is the refusal. The
  // assertion also guards the use of rows[0] below.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("refused|", 0), 0u) << rows[0];
  // Both quotes are part of the search, so the recorded reason has to match as a whole, not just
  // contain the expected words.
  EXPECT_NE(rows[0].find(std::string("\"reason\":\"") + c.reason + "\""), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("\"tool\":\"transactions_with_real_names\""), std::string::npos) << rows[0];
}

// The window case counts back from June 2026: one month reaches to 2026-05, which leaves the March
// row outside. A missing match is recorded as a refusal too, with the reason "nothing matched".
// NeverGranted has an expired default grant at the tier nothing, and so gets the sentence about
// the tier instead of the one about expiry.
INSTANTIATE_TEST_SUITE_P(
    Gate, GateRefusals,
    ::testing::Values(
        RefusalCase{"TierBelowTheRung",
                    {{"tier", "alias"}},
                    RefusalCase::Then::nothing,
                    "Nothing was shared. The user has not allowed this. They currently allow transactions, names "
                    "replaced, and this needs at least transactions, real names.",
                    "the permission does not reach this level"},
        RefusalCase{"AccountNotGranted",
                    {{"allAccounts", false}, {"accountIds", {"acc-2"}}},
                    RefusalCase::Then::nothing,
                    "Nothing to send. Quillomere has verified statements, but none for the accounts the user chose to "
                    "share.",
                    "nothing matched"},
        RefusalCase{"WindowOutside",
                    {{"window", {{"count", 1}, {"unit", "month"}}}},
                    RefusalCase::Then::nothing,
                    "Nothing to send. Quillomere has verified statements, but none from 2026-05 onwards, which is as "
                    "far back as the user allowed.",
                    "nothing matched"},
        RefusalCase{"GrantExpired",
                    {{"duration", "days_7"}},
                    RefusalCase::Then::a_week_passes,
                    "Nothing was shared, because the permission has expired.",
                    "the permission has expired"},
        RefusalCase{"GrantForAnEarlierRun",
                    {{"duration", "session"}},
                    RefusalCase::Then::the_app_restarts,
                    "Nothing was shared, because the user allowed this for an earlier session of Quillomere",
                    "the user allowed this for an earlier session of Quillomere, and has not said yes to this request "
                    "in this one"},
        RefusalCase{"AsksEachTime",
                    {{"duration", "ask"}},
                    RefusalCase::Then::nothing,
                    "Nothing was shared, because the user asks to be consulted each time",
                    "the user asks to be consulted each time, and has not said yes to this request"},
        RefusalCase{"NeverGranted", nullptr, RefusalCase::Then::nothing,
                    "Nothing. Permission is set to share nothing at all", "the permission does not reach this level"},
        RefusalCase{"ClientDisconnected", nlohmann::json::object(), RefusalCase::Then::disconnected,
                    "Nothing. Permission is set to share nothing at all", "the permission does not reach this level"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GateLedgerTest, HistoryKeepsScopeButNeverContents) {
  grant(client);
  const std::string reply = ask("transactions_with_real_names");
  // The reply must hold the description and the amount first. Otherwise their absence from the
  // history below would prove nothing.
  ASSERT_NE(reply.find("CORNER SHOP 77"), std::string::npos) << reply;
  ASSERT_NE(reply.find("42.00"), std::string::npos) << reply;
  auto guard = with_database(*db);
  std::string everything;
  // Every column but the random ids, which may hold any run of digits.
  const char* readable = "SELECT at, outcome, tier, summary, scope FROM disclosures";
  Status s = guard->connection().each_row(readable, {}, [&](const Statement& row) {
    // Columns are joined with a bar and a null becomes empty text, so one search can span outcome,
    // tier and summary in the order of the SELECT.
    for (int i = 0; i < row.column_count(); ++i) everything += row.column_optional_text(i).value_or("") + "|";
  });
  ASSERT_TRUE(s.ok());
  EXPECT_NE(everything.find("shared|real|Transactions, real names · Current · 2026-03 · 1 transaction|"),
            std::string::npos)
      << everything;
  EXPECT_EQ(everything.find("CORNER"), std::string::npos) << everything;
  EXPECT_EQ(everything.find("42.00"), std::string::npos) << everything;
  // The first digits of the balance 95800, which catches it written either as 95800 or as 958.00.
  EXPECT_EQ(everything.find("958"), std::string::npos) << everything;
}

// An answer goes out only once its history row is written. With the tier at summaries, the first
// question would be shared and the second refused, so both paths meet the failing insert and both
// give the same reply.
TEST_F(GateLedgerTest, AnUnwritableHistoryWithholdsShareAndRefusalAlike) {
  grant(client, {{"tier", "summaries"}});
  // The trigger makes inserts into disclosures fail while the rest of the database keeps working,
  // so the grant can still be read and the answer still made.
  exec("CREATE TRIGGER no_history BEFORE INSERT ON disclosures BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  EXPECT_EQ(ask("monthly_summaries"), kHistoryFailureReply);
  EXPECT_EQ(ask("transactions_with_real_names"), kHistoryFailureReply);
}

// A grant that was read earlier must not decide a later answer, since the user can change it in
// between.
TEST_F(GateLedgerTest, TheGrantIsReadAgainWhenTheAnswerIsMade) {
  grant(client);
  Grant before;
  {
    // The block gives the database back before grant() saves the change.
    auto guard = with_database(*db);
    before = *read_grant(guard->connection(), client, session->id);
  }
  ASSERT_EQ(before.tier, Tier::real);
  // Revoked while the question was on screen: the stored grant counts.
  grant(client, {{"tier", "nothing"}});
  auto guard = with_database(*db);
  // No Grant is passed in, just the client and session ids, so the function has to read the stored
  // one itself. Even the word "once", the user's yes to this question, cannot lift a tier of
  // nothing.
  const std::string reply = answer_fact_request(guard->connection(), client, session->id, "Claude Desktop",
                                                Request::TransactionsWithRealNames, "once");
  EXPECT_EQ(reply.find("CORNER"), std::string::npos) << reply;
  EXPECT_NE(reply.find("They currently allow nothing"), std::string::npos) << reply;
}

// The duration "ask" refuses by itself, and passing "once" gets past that. The tier still applies:
// summaries is enough for the first question but not for real names, so the second row says
// refused instead of allowed_once.
TEST_F(GateLedgerTest, AllowedOnceMarksOnlyShares) {
  grant(client, {{"duration", "ask"}, {"tier", "summaries"}});
  {
    auto guard = with_database(*db);
    const std::string shared = answer_fact_request(guard->connection(), client, session->id, "Claude Desktop",
                                                   Request::MonthlySummaries, "once");
    EXPECT_EQ(shared.rfind("Monthly summaries, from statements", 0), 0u) << shared;
    const std::string refused = answer_fact_request(guard->connection(), client, session->id, "Claude Desktop",
                                                    Request::TransactionsWithRealNames, "once");
    EXPECT_EQ(refused.rfind("Nothing was shared. The user has not allowed this.", 0), 0u) << refused;
  }
  const auto rows = disclosure_rows();
  // The rows come in the order the questions were asked, the share first and the refusal second.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("allowed_once|summaries|Monthly summaries", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("refused|summaries|Refused: the permission does not reach this level", 0), 0u) << rows[1];
}

// record_refusal returns the text to send. That is the refusal's own text when the row could be
// written, and the locked sentence when the database is locked, so the caller can pass on whatever
// comes back.
TEST_F(GateLedgerTest, RecordRefusalOnALockedDatabaseRecordsNothing) {
  const FactAnswer refusal = refused_answer("monthly_summaries", "busy elsewhere", "Nothing was shared.");
  EXPECT_EQ(record_refusal(*db, client, std::nullopt, Tier::nothing, refusal), "Nothing was shared.");
  lock_database();
  EXPECT_EQ(record_refusal(*db, client, std::nullopt, Tier::nothing, refusal), kLockedSentence);
}

// Adds two statements that must not count, d2 unverified and d3 discarded, next to the verified
// d1. Their descriptions and amounts are unlike those of d1, so a leak can be traced to its row.
TEST_F(GateLedgerTest, OnlyVerifiedStatementsReachAnAnswer) {
  add_document({.id = "d2", .path = "d2.pdf", .doc_date = "2026-04-30", .account_id = "acc-1", .verified = 0});
  add_row("d2", 0, 777, "out", 1, "2026-04-04", "NOT PROVEN");
  add_document({.id = "d3", .path = "d3.pdf", .doc_date = "2026-04-30", .account_id = "acc-1", .review = "discarded"});
  // With this d3 is both discarded and unverified.
  exec("UPDATE documents SET verified = 0 WHERE id = 'd3'");
  add_row("d3", 0, 888, "out", 1, "2026-04-05", "DISCARDED ONE");
  grant(client);
  for (const char* tool : {"monthly_summaries", "transactions_with_real_names", "spending_by_category"}) {
    const std::string reply = ask(tool);
    EXPECT_EQ(reply.find("NOT PROVEN"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("DISCARDED"), std::string::npos) << reply;
    // The amounts are searched for as well as the names, because a monthly summary would leak a
    // row as a sum and not by its description. 777 would read as 7.77.
    EXPECT_EQ(reply.find("7.77"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("8.88"), std::string::npos) << reply;
    // The two left out are d2 and d3, so a discarded statement is counted in this note as well.
    // The spending answer is not held to the note here.
    if (std::string(tool) != "spending_by_category") {
      EXPECT_NE(reply.find("2 bank statement(s) were left out"), std::string::npos) << reply;
    }
  }
}

// Each amount fits in 64 bits, but the sum does not: the maximum less 10, plus the 4200 already in
// the ledger, is 4190 too many. The answer is refused as a whole, with no partial or wrapped
// total.
TEST_F(GateLedgerTest, SumsThatLeaveTheRangeRefuseTheWholeAnswer) {
  add_row("d1", 1, std::numeric_limits<int64_t>::max() - 10, "out", 0, "2026-03-05", "HUGE");
  // Without a category both rows land in the same group, so the spending sum overflows as the
  // monthly one does.
  exec("UPDATE transactions SET category_id = NULL");
  grant(client);
  const std::string summaries = ask("monthly_summaries");
  EXPECT_EQ(summaries.rfind("Nothing was shared. The amounts in range add up to more", 0), 0u) << summaries;
  const std::string spending = ask("spending_by_category");
  EXPECT_EQ(spending.rfind("Nothing was shared. The amounts in range add up to more", 0), 0u) << spending;
}

// A missing window means no limit in time, so reading a half set one as missing would share more
// than the user chose. The refusal has to come from all three producers tried here.
TEST_F(GateLedgerTest, AHalfSetWindowRefuses) {
  grant(client);
  // Written straight into the table, past the checks of the command that saves grants.
  exec("UPDATE grants SET window_count = 3, window_unit = NULL");
  for (const char* tool : {"monthly_summaries", "transactions_without_descriptions", "spending_by_category"}) {
    const std::string reply = ask(tool);
    EXPECT_EQ(reply.rfind("Nothing was shared. The time window the user set for this AI is incomplete", 0), 0u)
        << reply;
  }
  // The Sharing screen still lists the client, its window shown as none.
  auto clients = run_ok("sharing_clients");
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_TRUE(clients[0]["grant"]["window"].is_null());
}

// The largest count times seven days does not fit in 64 bits. The start has to stop at 1970-01,
// since a wrapped value could land on any date. The end is the month of the fixture's clock.
TEST_F(GateLedgerTest, AHugeWindowSaturatesInsteadOfWrapping) {
  grant(client, {{"window", {{"count", std::numeric_limits<int64_t>::max()}, {"unit", "week"}}}});
  EXPECT_NE(ask("monthly_summaries").find("Allowed range: 1970-01 to 2026-06, whole months."), std::string::npos);
  grant(client, {{"window", {{"count", std::numeric_limits<int64_t>::max()}, {"unit", "month"}}}});
  // Months are tried apart from weeks as they are counted differently. The March line shows that
  // the clamped range really selects rows and is not just printed well.
  const std::string months = ask("monthly_summaries");
  EXPECT_NE(months.find("Allowed range: 1970-01 to 2026-06, whole months."), std::string::npos) << months;
  EXPECT_NE(months.find("2026-03  in 0.00  out 42.00"), std::string::npos) << months;
}

}  // namespace
}  // namespace quill::testing
