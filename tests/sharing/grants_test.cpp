// Grants, AI clients, the disclosure history and the Sharing commands, on a
// real database through the real command table.
#include <gtest/gtest.h>

#include "sharing/gate.h"
#include "sharing/history.h"
#include "sharing_fixture.h"

namespace quill::testing {
namespace {

// Several programs can belong to one AI: known names map to it, and an unknown name is kept once
// cleaned. Names with nothing visible left, such as the wide space U+3000 alone, become "Unnamed
// AI". The direction mark U+202E and the control character are dropped, which leaves "Eviloc".
TEST(ClientNames, NameTheAiNotTheProgram) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"Claude Desktop", "Claude"},     {"  codex-cli\t", "ChatGPT"},   {"ChatGPT", "ChatGPT"},
      {"  My Helper ", "My Helper"},    {std::nullopt, "Unnamed AI"},   {"", "Unnamed AI"},
      {" \u3000 ", "Unnamed AI"},       {"Evil\u202Eoc\x01", "Eviloc"}, {"Zed\nSecond line", "Zed Second line"},
      {" \t\r\n\u2028 ", "Unnamed AI"},
  };
  // A missing program is shown as "-" in a failure message, which keeps it apart from an empty
  // name.
  for (const auto& [program, name] : cases) EXPECT_EQ(client_name_for_program(program), name) << program.value_or("-");
}

// Covers the cleaning by itself, where a name with nothing left becomes nullopt and not a
// placeholder.
TEST(ClientNames, ProgramNamesAreKeptAsPlainCappedText) {
  // The line break after these letters turns into a space close to the length limit. The result
  // must be the 99 letters alone, so a blank that ends up last after the cut is removed too.
  const std::string ninety_nine(99, 'x');
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {"a\u2066b\u2069c\u200Fd\x1B[31m", "abcd[31m"},
      {std::string("bad\xFF"), "bad\uFFFD"},
      {std::nullopt, std::nullopt},
      // Blanks only: no name at all, so no line ends with an empty name.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\t\n\u2028\x01", std::nullopt},
      // A line break or tab parts words as one space; other controls go.
      {"Zed\nSecond line", "Zed Second line"},
      {"Zed\r\n\tSecond\x01line", "Zed Secondline"},
      {"\n  Zed \t", "Zed"},
      {std::string(500, 'x'), std::string(kProgramNameLimit, 'x')},
      {ninety_nine + "\nyyy", ninety_nine},
  };
  for (const auto& [raw, plain] : cases) {
    // In the case with \r\n\t the whole run of breaks becomes one space, while \x01 vanishes
    // without one, which gives "Zed Secondline".
    const auto cleaned = plain_program_name(raw);
    EXPECT_EQ(cleaned, plain) << raw.value_or("-");
    // A name may be cleaned when it is stored and again when it is read, so a second pass must not
    // shorten or change it.
    EXPECT_EQ(plain_program_name(cleaned), cleaned) << "cleaning again changes nothing: " << raw.value_or("-");
  }
}

// Both accounts have to exist before a grant can name them, because the account ids of a grant are
// foreign keys.
class GrantsTest : public SharingTest {
 protected:
  void SetUp() override {
    SharingTest::SetUp();
    add_account("acc-1", "Current");
    add_account("acc-2", "Savings");
  }
  // Reads the grant as the app would, with the current clock and session id, so calling it again
  // after moving either one shows the new status. A failed read marks the test as failed and
  // returns an empty Grant, so the caller can go on.
  Grant stored(const std::string& client) {
    auto guard = with_database(*db);
    auto g = read_grant(guard->connection(), client, session->id);
    EXPECT_TRUE(g.ok()) << g.error();
    return g.ok() ? *g : Grant{};
  }
  // Counts all log rows, so a test takes the number before an action and compares it afterwards.
  int64_t log_rows() { return number("SELECT COUNT(*) FROM action_log"); }
};

TEST_F(GrantsTest, ANewClientStartsWithTheDefaultGrantWhichHasExpired) {
  const std::string id = connect("Claude Desktop");
  // Parsed as ordered JSON because the grant is compared as text below, and that depends on the
  // order of the keys.
  auto clients = nlohmann::ordered_json::parse(run("sharing_clients").text);
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(clients[0]["name"], "Claude");
  EXPECT_EQ(clients[0]["grant"].dump(),
            R"({"tier":"nothing","all_accounts":true,"account_ids":[],"window":null,"duration":"days_7",)"
            R"("expires_at":null,"status":"expired","share_categories":false})");
  // Both programs are named "Claude", so the second joins the existing client instead of creating
  // another.
  EXPECT_EQ(connect("Claude Code"), id);
  // Five seconds make Claude Desktop the program seen last, which puts it first in the list.
  // Connecting again updates its entry, so there are still two and not three.
  now += 5;
  EXPECT_EQ(connect("Claude Desktop"), id);
  clients = nlohmann::ordered_json::parse(run("sharing_clients").text);
  ASSERT_EQ(clients[0]["programs"].size(), 2u);
  EXPECT_EQ(clients[0]["programs"][0]["name"], "Claude Desktop");
}

TEST_F(GrantsTest, ABlankOrBrokenProgramNameIsShownTheWayEveryScreenShowsIt) {
  // A client is created even without a usable name, but no program row is kept for it.
  const std::string unnamed = connect(" \t ");
  EXPECT_EQ(number("SELECT COUNT(*) FROM ai_programs"), 0) << "a name of blanks is no name";
  const std::string zed = connect("Zed\nSecond line");
  EXPECT_EQ(text("SELECT name FROM ai_programs WHERE client_id = ?1", {zed}), "Zed Second line");
  // A row kept before names were cleaned reads as the cleaned name, or as none.
  exec(
      "INSERT INTO ai_programs (id, client_id, name, first_seen_at, last_seen_at, created_at, updated_at) "
      "VALUES ('p1', ?1, ' ', 'a', 'a', 'a', 'a')",
      {unnamed});
  {
    auto guard = with_database(*db);
    // The program name is blank here too, and the row is then tied to p1 by hand so that the
    // history has to read that blank name.
    ASSERT_TRUE(insert_disclosure(guard->connection(), unnamed, " ", "refused", Tier::nothing, "Refused", {}).ok());
  }
  exec("UPDATE disclosures SET program_id = 'p1'");
  const auto clients = nlohmann::ordered_json::parse(run("sharing_clients").text);
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(clients[0]["name"], "Unnamed AI");
  // The row p1 is in the table but is not listed, because its name is empty after cleaning.
  EXPECT_EQ(clients[0]["programs"].size(), 0u);
  EXPECT_EQ(clients[1]["name"], "Zed Second line");
  EXPECT_EQ(clients[1]["programs"][0]["name"], "Zed Second line");
  const auto history = run_ok("sharing_history", {{"clientId", unnamed}});
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(history[0]["program"].is_null());
}

// Goes through three grants on one client, each replacing the one before, and moves the clock and
// the session to see when each stops counting.
TEST_F(GrantsTest, SetGrantStoresEverythingLogsOnceAndTellsThePage) {
  const std::string id = connect("Claude Desktop");
  auto client = grant(id, {{"allAccounts", false}, {"accountIds", {"acc-1", "acc-2"}}});
  EXPECT_EQ(client["grant"]["status"], "in_effect");
  EXPECT_EQ(client["grant"]["tier"], "real");
  EXPECT_EQ(client["grant"]["account_ids"].size(), 2u);
  // Reads without a WHERE or an ORDER, as this is the first grant and so the one entry expected in
  // the log.
  EXPECT_EQ(text("SELECT detail FROM action_log"),
            "set what Claude can see to \"transactions, real names\" (until I "
            "turn it off)");
  EXPECT_EQ(event_names(), std::vector<std::string>{"data://changed"});

  // The helper starts again from the full grant, so allAccounts is true here although accountIds
  // is given. The list is then dropped: when all accounts are shared, no single ids are stored.
  grant(id, {{"window", {{"count", 3}, {"unit", "month"}}}, {"duration", "days_7"}, {"accountIds", {"acc-1"}}});
  Grant g = stored(id);
  ASSERT_TRUE(g.window);
  EXPECT_EQ(g.window->count, 3);
  EXPECT_EQ(g.window->unit, WindowUnit::month);
  // The fixture's clock stands at noon on 15 June 2026, and seven days are added to it when the
  // grant is saved.
  EXPECT_EQ(g.expires_at, "2026-06-22T12:00:00Z");
  EXPECT_TRUE(g.all_accounts);
  EXPECT_TRUE(g.account_ids.empty());
  // The end is exclusive: one second before it the grant still holds, and at that very second it
  // has expired.
  now = kSharingNow + 7 * 86'400 - 1;
  EXPECT_EQ(stored(id).status, GrantStatus::in_effect);
  now += 1;
  EXPECT_EQ(stored(id).status, GrantStatus::expired);

  // The window may also come as a pair of count and unit instead of an object. The clock is
  // already past the end of the last grant, so being in effect shows that the new duration
  // replaced it.
  grant(id, {{"window", {3, "week"}}, {"duration", "session"}});
  EXPECT_EQ(stored(id).status, GrantStatus::in_effect);
  EXPECT_EQ(stored(id).window->unit, WindowUnit::week);
  // The grant has no expiry time any more, the one from days_7 having been cleared. It ends
  // because the run id it was given under no longer matches.
  session->id = "run-2";
  EXPECT_EQ(stored(id).status, GrantStatus::ended_on_close);
  EXPECT_EQ(stored(id).expires_at, std::nullopt);
}

// The log is the lasting record of what was allowed: each rung of the ladder
// the page offers (its tier and whether categories go along), and the grants
// off the ladder a client of the command may save, are written as granted.
TEST_F(GrantsTest, TheLogSaysTheWholeLevelEachGrantHolds) {
  // One client is used for all cases, so each grant overwrites the last and adds one log entry.
  const std::string id = connect("Claude Desktop");
  struct Case {
    const char* tier;
    bool share_categories;
    const char* level;
  };
  // The flag changes the words only where they would otherwise mislead: real with categories is
  // the plain level, and without them the log says so. At the tier nothing the flag is still
  // stored, but the text stays "nothing".
  const Case cases[] = {
      {"nothing", false, "nothing"},
      {"summaries", false, "monthly summaries"},
      {"amounts", false, "transactions, no descriptions"},
      {"amounts", true, "transactions, with your categories"},
      {"alias", true, "transactions, names replaced"},
      {"real", true, "transactions, real names"},
      // Off the ladder: the words of the nearest rung would say more or less than the grant holds.
      {"nothing", true, "nothing"},
      {"summaries", true, "monthly summaries, with your categories"},
      {"alias", false, "transactions, names replaced, without your categories"},
      {"real", false, "transactions, real names, without your categories"},
  };
  for (const Case& c : cases) {
    grant(id, {{"tier", c.tier}, {"shareCategories", c.share_categories}, {"duration", "ask"}});
    const Grant held = stored(id);
    EXPECT_EQ(tier_name(held.tier), c.tier);
    EXPECT_EQ(held.share_categories, c.share_categories) << c.tier;
    // Sorted by rowid because the clock is not moved in this loop, so times could not tell the
    // newest entry.
    EXPECT_EQ(text("SELECT detail FROM action_log ORDER BY rowid DESC LIMIT 1"),
              std::string("set what Claude can see to \"") + c.level + "\" (ask me each time)")
        << c.tier << " " << c.share_categories;
  }
}

// Three kinds of refusal are tried: an unknown word, a number out of range and an account that
// does not exist. The checks after them cover all three at once.
TEST_F(GrantsTest, RefusedChangesWriteNothing) {
  const std::string id = connect("Claude Desktop");
  // Taken after connecting, so nothing that connecting may log gets counted as a change.
  const int64_t logged = log_rows();
  // The position found must equal the length of the prefix, so the list of allowed words starts
  // straight after it.
  EXPECT_EQ(run_error("sharing_set_grant", {{"clientId", id},
                                            {"tier", "everything"},
                                            {"allAccounts", true},
                                            {"accountIds", nlohmann::json::array()},
                                            {"duration", "ask"},
                                            {"shareCategories", false}})
                .find("unknown variant `everything`, expected one of `nothing`, `summaries`, `amounts`, `alias`, "
                      "`real`"),
            std::string("invalid args `tier` for command `sharing_set_grant`: ").size());
  // Zero and a negative count stand on either side of the rule that a window reaches back at least
  // one unit.
  for (int64_t count : {0, -2}) {
    Answer a = run("sharing_set_grant", {{"clientId", id},
                                         {"tier", "real"},
                                         {"allAccounts", true},
                                         {"accountIds", nlohmann::json::array()},
                                         {"window", {{"count", count}, {"unit", "day"}}},
                                         {"duration", "until_off"},
                                         {"shareCategories", false}});
    EXPECT_EQ(a.text, "how far back has to be at least one");
  }
  // One good account does not save the change: the unknown one fails the foreign key and the whole
  // grant is given up, including its tier.
  EXPECT_EQ(run_error("sharing_set_grant", {{"clientId", id},
                                            {"tier", "real"},
                                            {"allAccounts", false},
                                            {"accountIds", {"acc-1", "no-such-account"}},
                                            {"duration", "until_off"},
                                            {"shareCategories", false}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(log_rows(), logged);
  // Still the default tier, so no attempt got as far as a stored grant, and the page was not told
  // of any change.
  EXPECT_EQ(stored(id).tier, Tier::nothing);
  EXPECT_TRUE(event_names().empty());
}

// Follows one client through disconnecting twice, a refused change and a return under the same id.
TEST_F(GrantsTest, ADisconnectedClientGetsNoGrantWrittenAndComesBackFresh) {
  const std::string id = connect("Claude Desktop");
  grant(id);
  run_ok("sharing_disconnect", {{"clientId", id}});
  now += 60;
  // A second disconnect is accepted: it moves deleted_at to the later minute and is logged again.
  run_ok("sharing_disconnect", {{"clientId", id}});
  EXPECT_EQ(text("SELECT deleted_at FROM ai_clients"), "2026-06-15T12:01:00Z");
  EXPECT_EQ(number("SELECT COUNT(*) FROM action_log WHERE detail = 'disconnected Claude'"), 2);
  EXPECT_EQ(run_ok("sharing_clients").size(), 0u);

  // Kept so that the check below can show that the grant row was not touched at all.
  const std::string updated = text("SELECT updated_at FROM grants").value_or("");
  const int64_t logged = log_rows();
  // Even a grant that allows nothing is refused, so the answer depends on the client being gone
  // and not on what is asked for.
  EXPECT_EQ(run_error("sharing_set_grant", {{"clientId", id},
                                            {"tier", "nothing"},
                                            {"allAccounts", true},
                                            {"accountIds", nlohmann::json::array()},
                                            {"duration", "ask"},
                                            {"shareCategories", false}}),
            "no such AI");
  // Tier and time are joined into one text, so one comparison covers both. Disconnecting leaves
  // the stored tier at real, so code that needs the permission must take the client's removal into
  // account and not read this row alone.
  EXPECT_EQ(text("SELECT tier || updated_at FROM grants"), "real" + updated);
  EXPECT_EQ(log_rows(), logged);

  // The id is reused, which keeps one client over time, but the old tier real must not come back
  // with it. The user has to grant again.
  EXPECT_EQ(connect("Claude Desktop"), id);
  EXPECT_EQ(stored(id).tier, Tier::nothing);
  EXPECT_EQ(stored(id).status, GrantStatus::expired);
  // An id that was never known is an error, unlike a known client that is already disconnected.
  EXPECT_EQ(run_error("sharing_disconnect", {{"clientId", "never"}}), "no such AI");
}

// A locked database has to give an error, since an empty list would look like no clients or no
// history. The id "x" does not matter: an unknown client otherwise gets an empty history.
TEST_F(GrantsTest, CommandsOnALockedDatabaseSayItIsLocked) {
  lock_database();
  EXPECT_EQ(run_error("sharing_clients"), kLockedSentence);
  EXPECT_EQ(run_error("sharing_history", {{"clientId", "x"}}), kLockedSentence);
}

TEST_F(GrantsTest, HistoryIsNewestFirstAndReadsOnlyToolAndReason) {
  const std::string id = connect("Claude Desktop");
  {
    auto guard = with_database(*db);
    Connection& conn = guard->connection();
    // One second is added per row, so the order by time is clear. With 205 rows there are more
    // than the 200 returned when no limit is given.
    for (int i = 0; i < 205; ++i) {
      now += 1;
      nlohmann::ordered_json scope = {{"tool", "monthly_summaries"}, {"months", 2}};
      // The oldest went with category names, and says how many.
      if (i == 0) scope = {{"tool", "transactions_without_descriptions"}, {"months", 2}, {"categories", 3}};
      ASSERT_TRUE(
          insert_disclosure(conn, id, "Claude Desktop", "shared", Tier::amounts, "s" + std::to_string(i), scope).ok());
    }
    now += 1;
    // "Some Other" never connected, so there is no program to link to and the entry shows its
    // program as null.
    FactAnswer refused = refused_answer("spending_by_category", "nothing matched", "x");
    ASSERT_TRUE(
        insert_disclosure(conn, id, "Some Other", refused.outcome, Tier::real, refused.summary, refused.scope).ok());
  }
  // The scopes are one text that is not JSON and one that is JSON but not an object. Neither may
  // break the list, and their old date puts them at the end.
  exec(
      "INSERT INTO disclosures (id, client_id, at, outcome, tier, summary, scope) VALUES "
      "('b1', ?1, '2000-01-01T00:00:00Z', 'shared', 'gone', 'old', 'not json'), "
      "('b2', ?1, '2000-01-01T00:00:00Z', 'shared', 'gone', 'old', '[1]')",
      {id});
  auto history = nlohmann::ordered_json::parse(run("sharing_history", {{"clientId", id}}).text);
  ASSERT_EQ(history.size(), 200u);
  // Compared from "outcome" onwards, which leaves out the fields before it. The numbers in the
  // scope, such as months, do not appear, so the page gets just tool, reason and categories from
  // it.
  EXPECT_EQ(history[0].dump().substr(history[0].dump().find("\"outcome\"")),
            R"("outcome":"refused","tier":"real","summary":"Refused: nothing matched","program":null,)"
            R"("tool":"spending_by_category","reason":"nothing matched","categories":null})");
  EXPECT_EQ(history[1]["program"], "Claude Desktop");
  EXPECT_TRUE(history[1]["reason"].is_null());
  EXPECT_TRUE(history[1]["categories"].is_null());
  // A limit of zero returns nothing, while a negative one means no limit.
  EXPECT_EQ(run_ok("sharing_history", {{"clientId", id}, {"limit", 0}}).size(), 0u);
  auto all = run_ok("sharing_history", {{"clientId", id}, {"limit", -1}});
  // 205 shares, one refusal and the two odd rows make 208. The refusal is at 0 and the shares run
  // from s204 at 1 to s0 at 205, so 206 and 207 are the rows from the year 2000.
  ASSERT_EQ(all.size(), 208u);
  EXPECT_TRUE(all[207]["tool"].is_null());
  EXPECT_EQ(all[205]["summary"], "s0");
  EXPECT_EQ(all[205]["categories"], 3);
  // A limit has to be a whole number, so 2.5 is turned down and not rounded.
  EXPECT_EQ(run("sharing_history", {{"clientId", id}, {"limit", 2.5}}).kind, CommandReply::Kind::Error);
  EXPECT_EQ(run_ok("sharing_history", {{"clientId", "nobody"}}).size(), 0u);
}

}  // namespace
}  // namespace quill::testing
