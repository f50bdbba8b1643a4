// The bridge server on a real Unix socket in a temporary folder, driven by the
// real bridge client: each request kind, the consent question answered through
// the real command, the wait behind an open question, and a table of abusive
// peers after each of which the server still serves and stops cleanly.
#include "sharing/bridge_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "mcp/bridge_client.h"
#include "sharing/gate.h"
#include "sharing_fixture.h"
#include "support/temp_dir.h"

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

// Compared in full by the tests, so a change of wording in the bridge has to be repeated here.
constexpr const char* kNobodyAnswered =
    "Nothing was shared. Quillomere asked the user on screen and nobody answered in time; they may be away from the "
    "computer. Ask them in the conversation before trying again.";
// Differs from the sentence above in what it tells the AI: a plain no must not be asked again,
// while silence may be followed up in the conversation.
constexpr const char* kSaidNo =
    "Nothing was shared. The user was asked in Quillomere and said no to this request. Do not ask again unless they "
    "tell you to.";
// Only the opening of the answer, since what follows depends on the statement data.
constexpr const char* kSummariesStart = "Monthly summaries, from statements";

// The socket's address, for the peers this test plays by hand.
sockaddr_un address_of(const std::filesystem::path& path) {
  // Zeroing the whole address and copying at most one byte less than the array leaves a
  // terminating zero after the path.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A connection made as any local program could make it, without the
// client's own checks; not connected (fd -1) when nobody accepts.
LocalStream dial(const std::filesystem::path& path) {
  LocalStream stream(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un addr = address_of(path);
  // A refused connection is an ordinary result here: start_server calls this again and again until
  // the bridge listens, so nothing is reported as a failure.
  if (::connect(stream.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return LocalStream();
  return stream;
}

// Runs the real server on a second thread while the test thread plays both the AI, through the
// socket, and the person, through the sharing commands. The two sides meet in the platform's
// recorded events: a test waits for the question event, takes its id and answers with it.
class BridgeServerTest : public SharingTest {
 protected:
  // The base set-up runs first because the helpers below work on what it prepares. The single row
  // matters for its text: "CORNER" shows up in an answer only when real names are shared. The id
  // kept in `client` is what grant and the sharing commands take.
  void SetUp() override {
    SharingTest::SetUp();
    add_account("acc-1", "Current");
    add_document({.id = "d1", .path = "d1.pdf", .doc_date = "2026-05-31", .account_id = "acc-1"});
    add_row("d1", 0, 4200, "out", 95800, "2026-05-04", "CORNER SHOP 77");
    client = connect("Claude Desktop");
    socket = run_dir.path() / "quillomere.sock";
  }

  // The server thread works on the App, so it must have ended before the base class takes that
  // apart.
  void TearDown() override {
    stop_server();
    SharingTest::TearDown();
  }

  // Starts bridge_serve on its own thread and waits (at most ten seconds)
  // until it answers a connection. The probe connection says nothing; the
  // bridge answers it as a line it does not understand, with no event.
  void start_server(std::chrono::milliseconds io_timeout = 2s, std::chrono::milliseconds budget = kConsentBudget) {
    BridgeOptions options;
    options.socket = socket;
    options.io_timeout = io_timeout;
    // A shorter io_timeout shortens this limit as well. With 300 ms passed in, the request limit
    // is at most 300 ms, so a test about silent peers ends quickly.
    options.request_timeout = std::min(io_timeout, kBridgeRequestTimeout);
    options.consent_budget = budget;
    // The server keeps this pointer for its whole run, so the wake has to be a member and not a
    // local of this method.
    options.stop = &stop;
    // Drops the events caused by setting up, so the counts in the tests start at zero. Grants made
    // before the start are therefore not counted, and those made after it are.
    t.platform->clear_events();
    // The options are captured by copy because this method returns while the server is still
    // running.
    served = std::async(std::launch::async, [this, options] { return bridge_serve(app(), options); });
    const auto until = std::chrono::steady_clock::now() + 10s;
    bool listening = false;
    while (!listening && std::chrono::steady_clock::now() < until) {
      // The probe stream is a temporary, gone by the end of this statement, so the server does not
      // have to wait for a line from it.
      listening = dial(socket).fd() >= 0;
      if (!listening) std::this_thread::sleep_for(5ms);
    }
    // A fatal assertion leaves only this helper; the calling test goes on and then fails at its
    // own first request.
    ASSERT_TRUE(listening) << "the bridge never listened on " << socket;
  }

  // Wakes the server and checks that its thread ended (within ten seconds)
  // having served without failing.
  void stop_server() {
    // The future is not valid when no server was started or when its result was already taken.
    // That lets a test stop the server by hand and TearDown call this again.
    if (!served.valid()) return;
    stop.wake();
    // Checked before get(), which would otherwise wait without a limit for a thread that does not
    // end.
    ASSERT_EQ(served.wait_for(10s), std::future_status::ready) << "the bridge thread did not end when stopped";
    // Taking the result also makes the future invalid, which marks the server as stopped.
    Status s = served.get();
    EXPECT_TRUE(s.ok()) << s.error();
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the bridge left its socket behind";
  }

  std::optional<std::string> send(Request request, std::optional<uint64_t> sent_at = std::nullopt,
                                  const std::string& program = "Claude Desktop") {
    // Without a given time the request is stamped with the current one, so requests sent this way
    // carry a sent_at. Tests that need it missing write their line by hand.
    Ask ask{program, request, sent_at ? sent_at : unix_millis_now()};
    // The client's deadline of 45 seconds lies beyond the 40 second budget for a question, so the
    // bridge's refusal can arrive before the client gives up.
    return bridge_send_to(socket, ask, std::chrono::steady_clock::now() + 45s);
  }

  // Runs the client on another thread, because a request that raises a question blocks until the
  // test itself answers it. Keep the returned future: one made by std::async waits in its
  // destructor, so dropping it would turn this into a blocking call.
  std::future<std::optional<std::string>> send_async(Request request, std::optional<uint64_t> sent_at = std::nullopt) {
    return std::async(std::launch::async, [this, request, sent_at] { return send(request, sent_at); });
  }

  // The payload of the `n`th (from 0) "sharing://asked" event, once it has
  // been sent; fails the test after ten seconds.
  nlohmann::json asked(size_t n) {
    // Polls because the event is recorded on the server's thread, some time after the request was
    // sent.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      size_t seen = 0;
      for (const auto& e : t.platform->events()) {
        // The counter moves only for events with the right name, since && skips the second half
        // otherwise. With n = 1, the first question makes 0 == 1 false and the second makes 1 == 1
        // true.
        if (e.name == "sharing://asked" && seen++ == n) return e.payload;
      }
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "question " << n << " was never asked";
    // A null value keeps the method usable in an expression. Callers that read fields from it can
    // check is_object() first to stop cleanly.
    return nullptr;
  }

  // A null payload stands for "whatever the payload", so this cannot count events whose payload
  // must be null.
  size_t count_events(const std::string& name, const nlohmann::json& payload = nullptr) {
    size_t n = 0;
    // Each comparison adds 0 or 1. The payload is compared as a whole, not searched.
    for (const auto& e : t.platform->events()) n += e.name == name && (payload.is_null() || e.payload == payload);
    return n;
  }

  // A raw connection to the bridge, for the peers the real client never is.
  LocalStream raw() {
    LocalStream stream = dial(socket);
    // A check that does not stop, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_GE(stream.fd(), 0) << "nobody accepted on " << socket;
    return stream;
  }

  // The rest of the stream, until the server closes it (at most ten seconds).
  static std::string read_to_end(LocalStream& stream) {
    std::string all;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      // Does not block, so the deadline is looked at between reads even when the server sends
      // nothing and keeps the connection open.
      ssize_t n = ::recv(stream.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      // Zero bytes mean the server closed its side, the normal end. An empty result therefore says
      // it closed without answering.
      if (n == 0) return all;
      if (n > 0) {
        all.append(buffer, static_cast<size_t>(n));
      } else if (errno != EAGAIN && errno != EINTR) {
        // Another error, such as a reset connection, also counts as closed. What had arrived
        // before it is still returned, so a test can tell an answer from none.
        return all;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    ADD_FAILURE() << "the bridge never closed the connection";
    return all;
  }

  // Members are destroyed in reverse order, and the future `served` waits for its thread when
  // destroyed. Keeping it last means the folder and the wake outlive a server that is still
  // running.
  TempDir run_dir;
  std::filesystem::path socket;
  std::string client;
  LocalWake stop;
  std::future<Status> served;
};

// Goes through the seven kinds under one grant that needs no question. They differ in three ways:
// whether real names appear, whether a history row is written, and how the text begins.
TEST_F(BridgeServerTest, AnswersEveryKindAtTheGrantSetThroughTheSharingCommands) {
  grant(client);
  start_server();
  EXPECT_EQ(send(Request::Hello), "Quillomere is here.");
  EXPECT_EQ(send(Request::WhatCanYouSee),
            "transactions, real names, every account, all dates. Category names: shared, for the ones the user "
            "allowed. Nothing else: no documents, notes or files.");
  struct Case {
    Request request;
    const char* start;
  };
  for (const Case& c : {Case{Request::MonthlySummaries, kSummariesStart},
                        Case{Request::TransactionsWithoutDescriptions, "Transactions, from statements"},
                        Case{Request::TransactionsWithAliases, "Transactions, from statements"},
                        Case{Request::TransactionsWithRealNames, "Transactions, from statements"},
                        Case{Request::SpendingByCategory, "Money out by category, from statements"}}) {
    auto text = send(c.request);
    // Stops before the text is dereferenced, and names the kind that got no reply.
    ASSERT_TRUE(text) << request_text(c.request) << " got no answer";
    EXPECT_EQ(text->rfind(c.start, 0), 0u) << request_text(c.request) << ":\n" << *text;
    // Checks both directions in one line: the shop's name must be present for the kind with real
    // names and absent for the other four.
    EXPECT_EQ(text->find("CORNER") != std::string::npos, c.request == Request::TransactionsWithRealNames) << *text;
  }
  EXPECT_EQ(disclosure_rows().size(), 5u) << "one history row per fact answer, none for the rest";
  // Two greetings-type requests and five fact requests make 7, though only the five leave a
  // history row. The event for the grant is not among them, because starting the server cleared
  // it.
  EXPECT_EQ(count_events("data://changed"), 7u) << "one sharing change per request handled";
  EXPECT_EQ(count_events("sharing://asked"), 0u);
}

TEST_F(BridgeServerTest, AnUnknownProgramIsRecordedAndToldNothingIsAllowed) {
  start_server();
  // Never granted anything, so nothing has expired either.
  EXPECT_EQ(send(Request::MonthlySummaries, std::nullopt, "Some New Assistant"), kNothingAtAll);
  // An absent reply becomes an empty string, which fails the comparison instead of throwing. Here
  // and below, rfind(text, 0) == 0 means "starts with", as the search may only match at position
  // 0.
  EXPECT_EQ(send(Request::WhatCanYouSee, std::nullopt, "Some New Assistant").value_or("").rfind("Nothing.", 0), 0u);
}

TEST_F(BridgeServerTest, ALineThatIsNotAnAskIsNotUnderstoodAndChangesNothing) {
  start_server();
  LocalStream stream = raw();
  // Written by hand, since the real client can only send a well-formed ask.
  ASSERT_TRUE(stream.write_all("not json\n"));
  // The complete stream is compared, so this also shows that one line is sent and the connection
  // is then closed.
  EXPECT_EQ(read_to_end(stream), "{\"text\":\"Quillomere did not understand that request.\"}\n");
  EXPECT_EQ(count_events("data://changed"), 0u);
}

TEST_F(BridgeServerTest, ALockedDatabaseStillGreetsButSharesNothing) {
  start_server();
  // Locked after the start, so the bridge has to notice the state at each request and not just
  // once. The greeting needs nothing from the database; the description of the grant does.
  lock_database();
  EXPECT_EQ(send(Request::Hello), "Quillomere is here.");
  EXPECT_EQ(send(Request::MonthlySummaries), kLockedSentence);
  EXPECT_EQ(send(Request::WhatCanYouSee), kLockedSentence);
}

TEST_F(BridgeServerTest, WhatCanYouSeeDescribesTheGrantWithoutRecordingIt) {
  // Calls the handler directly, with no server or socket, so each grant can be checked right after
  // it is set. The program name is what ties the ask to the client that was granted.
  const auto see = [&] { return bridge_handle_request(app(), Ask{"Claude Desktop", Request::WhatCanYouSee, {}}); };
  grant(client, {{"tier", "nothing"}, {"duration", "ask"}});
  EXPECT_EQ(see(),
            "Nothing. Permission is set to share nothing at all: I can say bank statements exist, and nothing inside "
            "them. The user changes this on Quillomere's Sharing screen.");
  // The tier would allow something here, but a duration of "ask" means nothing is open until the
  // person agrees, and the description has to say so without raising a question.
  grant(client, {{"tier", "alias"}, {"duration", "ask"}});
  EXPECT_EQ(see(),
            "Nothing, because the user asks to be consulted each time, and has not said yes to this request. "
            "Quillomere asks them on screen when a request arrives, and they can choose a different duration on "
            "its Sharing screen.");
  // Each limit shows up in the sentence: one account of the list, three months, and categories
  // switched off.
  grant(client, {{"tier", "alias"},
                 {"allAccounts", false},
                 {"accountIds", {"acc-1"}},
                 {"window", {{"count", 3}, {"unit", "month"}}},
                 {"shareCategories", false}});
  EXPECT_EQ(see(),
            "transactions, names replaced, 1 picked accounts, the last 3 months. Category names: not shared, on a "
            "separate switch. Nothing else: no documents, notes or files.");
  EXPECT_EQ(bridge_handle_request(app(), Ask{"Another Helper", Request::WhatCanYouSee, {}}).rfind("Nothing.", 0), 0u);
  // Describing a permission discloses no statement data, so none of these calls may leave a
  // history row.
  EXPECT_TRUE(disclosure_rows().empty());
}

TEST_F(BridgeServerTest, ASessionGrantThatCannotBeSavedSharesNothing) {
  grant(client, {{"duration", "ask"}});
  start_server();
  auto reply = send_async(Request::MonthlySummaries);
  const nlohmann::json question = asked(0);
  // Disconnected on the Sharing screen while the question was open.
  EXPECT_TRUE(run_ok("sharing_disconnect", {{"clientId", client}}).is_null());
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", question["id"]}, {"answer", "for_this_session"}}).is_null());
  ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
  // The reason in brackets at the end is the error from saving. Even though the person said yes,
  // no data goes out, since the permission they chose could not be kept.
  EXPECT_EQ(reply.get(),
            "Nothing was shared. The user allowed this for the session, but Quillomere could not save that "
            "permission. Ask them to check Quillomere's Sharing screen. (no such AI)");
  const auto rows = disclosure_rows();
  // The failed save is recorded once, as a refusal, with the tier the grant had.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind("refused|real|Refused: the permission could not be saved", 0), 0u) << rows[0];
}

// The grant is changed between question and answer. If the bridge stored the copy it had when it
// asked, the answer would bring back the old tier and undo the narrower accounts, window and
// category choice.
TEST_F(BridgeServerTest, ForThisSessionChangesOnlyTheDurationOfTheGrantAsItStandsNow) {
  grant(client, {{"duration", "ask"}, {"tier", "summaries"}});
  start_server();
  auto reply = send_async(Request::MonthlySummaries);
  const nlohmann::json question = asked(0);
  // Changed on the Sharing screen while the question is open.
  grant(client, {{"duration", "ask"},
                 {"tier", "amounts"},
                 {"allAccounts", false},
                 {"accountIds", {"acc-1"}},
                 {"window", {{"count", 2}, {"unit", "week"}}},
                 {"shareCategories", false}});
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", question["id"]}, {"answer", "for_this_session"}}).is_null());
  ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
  (void)reply.get();
  // Reads the stored grant back through the command. The keys come out in snake_case though they
  // are given in camelCase above.
  const nlohmann::json kept = run_ok("sharing_clients")[0]["grant"];
  // Compares the whole object, so any field other than the duration that slipped back to its
  // earlier value fails the test.
  EXPECT_EQ(kept,
            nlohmann::json::parse(
                R"({"tier":"amounts","all_accounts":false,"account_ids":["acc-1"],"window":{"count":2,"unit":"week"},)"
                R"("duration":"session","expires_at":null,"status":"in_effect","share_categories":false})"));
}

TEST_F(BridgeServerTest, TheQuestionShowsTheProgramNameCleanedAndCapped) {
  grant(client, {{"duration", "ask"}});
  // A second AI connected without a name. A request whose program is blank is matched to it, so it
  // needs its own asking grant for the third case to raise a question.
  grant(connect(std::nullopt), {{"duration", "ask"}});
  // A megabyte's name is read in whole under a sanitizer on a loaded machine
  // too: the read has room, the question still goes unanswered after 300 ms.
  start_server(20s, 300ms);
  // "Claude Deskpot" has 14 characters and 86 more make the cap of 100. The hidden characters are
  // removed before counting; otherwise they would use up places and fewer x would remain.
  const std::string claude = "Claude Deskpot" + std::string(86, 'x');
  // Each entry holds the name as sent, the AI the question must name, and the program it must
  // show, where null means none is shown.
  const std::vector<std::tuple<std::string, std::string, nlohmann::json>> cases = {
      // Bidirectional override, a bell and an escape, then a megabyte's worth: 100 characters, none of them hidden.
      {"Claude Desk\u202Epot\x07\x1b" + std::string(1'000'000, 'x'), "Claude", claude},
      // A line break parts the words; blanks only are no name, so the question names the AI alone.
      {"Claude\nDesktop", "Claude", "Claude Desktop"},
      {" \t\n ", "Unnamed AI", nullptr},
  };
  // The index serves two purposes: it picks the case and the question. Each case raises exactly
  // one question, and it is settled before the next begins.
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [program, ai, shown] = cases[i];
    LocalStream stream = raw();
    // Built as JSON so that the line break inside a name is escaped and does not end the line.
    // There is no sent_at, so the full 300 ms budget applies.
    const nlohmann::json line = {{"program", program}, {"request", {{"ask", "monthly_summaries"}}}};
    ASSERT_TRUE(stream.write_all(line.dump() + "\n"));
    const nlohmann::json question = asked(i);
    EXPECT_EQ(question["ai"], ai) << i;
    EXPECT_EQ(question["program"], shown) << i;
    // Reading to the end also waits for the unanswered question to close, so the next case does
    // not queue behind it.
    EXPECT_EQ(nlohmann::json::parse(read_to_end(stream))["text"], kNobodyAnswered) << i;
  }
}

TEST_F(BridgeServerTest, IdleConnectionsDoNotHoldUpARealRequest) {
  start_server(kBridgeIoTimeout);
  // A few silent peers, then more than may wait at once.
  for (size_t count : {size_t{20}, kBridgeWaitingLimit + 16}) {
    // Lives for one round only, so the silent connections of the first round are gone before the
    // second opens its own.
    std::vector<LocalStream> idle;
    // The connections are made before the real request, so it arrives last. A server that served
    // strictly in order would spend a timeout on each of them first.
    for (size_t i = 0; i < count; ++i) idle.push_back(raw());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(send(Request::Hello), "Quillomere is here.") << count << " idle";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the request waited behind " << count << " idle";
    // Each silent connection is closed unanswered once its time is up.
    for (LocalStream& stream : idle) EXPECT_EQ(read_to_end(stream), "");
  }
}

// One answer on screen and what the AI and the history get for it.
struct ConsentCase {
  // Used as the test's name, so it has to be letters, digits and underscores.
  const char* name;
  const char* answer;  // null: nobody answers
  // What the reply must begin with; the refusals give their full sentence here.
  const char* text_start;
  // Start of the history row, whose parts are separated by bars: the outcome, the tier, and for a
  // refusal its reason.
  const char* outcome;
  const char* scope_end;  // how the disclosure's scope ends
};

// The fixture already brings in the base test class, so the parameter comes from
// WithParamInterface. TestWithParam would add that base a second time and make it ambiguous.
class BridgeConsent : public BridgeServerTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(BridgeConsent, TheAnswerOnScreenDecidesAndIsRecorded) {
  const ConsentCase& c = GetParam();
  grant(client, {{"duration", "ask"}, {"tier", "summaries"}, {"window", {{"count", 3}, {"unit", "month"}}}});
  // Only the case in which nobody answers has to sit out the budget, so it gets 300 ms. The others
  // keep the normal one, so a slow machine does not turn an answer into a timeout.
  start_server(2s, c.answer != nullptr ? kConsentBudget : 300ms);
  auto reply = send_async(Request::MonthlySummaries);
  const nlohmann::json question = asked(0);
  // A question that did not come is a null value; stopping here avoids a row of misleading
  // failures below.
  ASSERT_TRUE(question.is_object());
  EXPECT_EQ(question["ai"], "Claude");
  EXPECT_EQ(question["program"], "Claude Desktop");
  EXPECT_EQ(question["wants"], "your monthly summaries");
  // Comes from the grant set above: no account limit, and a window of 3 months.
  EXPECT_EQ(question["within"], "every account, the last 3 months");
  if (c.answer != nullptr) {
    EXPECT_TRUE(run_ok("sharing_answer", {{"id", question["id"]}, {"answer", c.answer}}).is_null());
  }
  ASSERT_EQ(reply.wait_for(20s), std::future_status::ready) << "the AI never got its answer";
  const std::string text = reply.get().value_or("(no answer)");
  EXPECT_EQ(text.rfind(c.text_start, 0), 0u) << text;
  // The payload of this event is the bare id, which lets the count be limited to this question. A
  // timeout and an answer must not both report the end.
  EXPECT_EQ(count_events("sharing://settled", question["id"]), 1u) << "settled exactly once";
  const auto rows = disclosure_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].rfind(c.outcome, 0), 0u) << rows[0];
  const std::string end = c.scope_end;
  // An "ends with" check. For a row of 100 characters and an ending of 16 it compares from
  // position 84. The min keeps the subtraction from going below zero when the row is shorter than
  // the ending.
  EXPECT_EQ(rows[0].substr(rows[0].size() - std::min(end.size(), rows[0].size())), end) << rows[0];
}

// Both forms of yes give the same text but different history: "once" is recorded as allowed_once,
// the session as shared. Both refusals are recorded as refused, and only the reason tells them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Answers, BridgeConsent,
    ::testing::Values(ConsentCase{"once", "once", kSummariesStart, "allowed_once|summaries|", ",\"asked\":\"once\"}"},
                      ConsentCase{"for_this_session", "for_this_session", kSummariesStart, "shared|summaries|",
                                  ",\"asked\":\"for_this_session\"}"},
                      ConsentCase{"no", "no", kSaidNo, "refused|summaries|Refused: the user said no when asked",
                                  "\"reason\":\"the user said no when asked\"}"},
                      ConsentCase{"nobody", nullptr, kNobodyAnswered,
                                  "refused|summaries|Refused: nobody answered when asked",
                                  "\"reason\":\"nobody answered when asked\"}"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(BridgeServerTest, ForThisSessionKeepsTheGrantForTheRunSoTheNextRequestIsNotAsked) {
  grant(client, {{"duration", "ask"}});
  start_server();
  auto reply = send_async(Request::MonthlySummaries);
  // The id is fetched inside the call, which waits for the question to appear before answering it.
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", asked(0)["id"]}, {"answer", "for_this_session"}}).is_null());
  ASSERT_EQ(reply.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(reply.get().value_or("").rfind(kSummariesStart, 0), 0u);
  // The answer changes the stored grant itself, so its duration reads "session" and no longer
  // "ask".
  const nlohmann::json clients = run_ok("sharing_clients");
  EXPECT_EQ(clients[0]["grant"]["duration"], "session");
  EXPECT_EQ(clients[0]["grant"]["status"], "in_effect");
  // A different kind than the one the person was asked about. It goes through because the session
  // permission covers the grant's whole tier, not only the kind that raised the question.
  EXPECT_EQ(send(Request::TransactionsWithRealNames).value_or("").rfind("Transactions, from statements", 0), 0u);
  // Still one after two requests, so the second was served without a question.
  EXPECT_EQ(count_events("sharing://asked"), 1u);
}

TEST_F(BridgeServerTest, AQuestionOlderThanTheBudgetIsSettledAtOnceAndRefused) {
  grant(client, {{"duration", "ask"}});
  start_server();
  // 41,000 ms have passed and the budget is 40,000, so no time is left to wait and the refusal
  // comes without a pause.
  EXPECT_EQ(send(Request::MonthlySummaries, unix_millis_now() - 41'000), kNobodyAnswered);
  // The question is still announced, then settled at once, so the screen sees the pair of events
  // it expects for any other question.
  const nlohmann::json question = asked(0);
  EXPECT_EQ(count_events("sharing://settled", question["id"]), 1u);
  // A person who answers after that must get an error, as the AI has already been told that nobody
  // answered.
  EXPECT_EQ(run_error("sharing_answer", {{"id", question["id"]}, {"answer", "once"}}),
            "that question has already closed");
}

// A yes could not help here, because it would not raise the tier. The tier is therefore checked
// before asking, and the person is not disturbed for nothing.
TEST_F(BridgeServerTest, AGrantThatAsksButIsTooLowIsRefusedForItsTierWithoutAQuestion) {
  grant(client, {{"duration", "ask"}, {"tier", "amounts"}});
  start_server();
  const std::string text = send(Request::TransactionsWithRealNames).value_or("");
  EXPECT_NE(text.find("They currently allow transactions, no descriptions, and this needs at least transactions, "
                      "real names."),
            std::string::npos)
      << text;
  // Counted after the reply has arrived, when a question would already have been recorded.
  EXPECT_EQ(count_events("sharing://asked"), 0u);
}

TEST_F(BridgeServerTest, ASecondRequestWaitsBehindTheOpenQuestionAndIsAnsweredAfter) {
  grant(client, {{"duration", "ask"}});
  start_server();
  auto first = send_async(Request::MonthlySummaries);
  const nlohmann::json q1 = asked(0);
  // Taken before sending, so the limit on the second deadline below can be worked out from the
  // same number.
  const uint64_t second_sent = unix_millis_now();
  auto second = send_async(Request::SpendingByCategory, second_sent);
  // While the first question is open, the second is not even read.
  EXPECT_EQ(second.wait_for(500ms), std::future_status::timeout) << "the second request was served in parallel";
  EXPECT_EQ(count_events("sharing://asked"), 1u);
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", q1["id"]}, {"answer", "once"}}).is_null());
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(first.get().value_or("").rfind(kSummariesStart, 0), 0u);
  // Can only appear once the first request is finished, so it is waited for after the first reply.
  const nlohmann::json q2 = asked(1);
  ASSERT_TRUE(q2.is_object());
  EXPECT_NE(q2["id"], q1["id"]);
  // Its budget ran from its own sent_at, so it shrank by the time it waited
  // (give or take the few milliseconds between working it out and asking).
  EXPECT_LE(q2["deadline_ms"].get<uint64_t>(), second_sent + 40'000 + 200);
  // A late answer to the first question must not land on the second, which is open now. Each
  // answer carries an id, and this one is no longer open.
  EXPECT_EQ(run_error("sharing_answer", {{"id", q1["id"]}, {"answer", "no"}}), "that question has already closed");
  EXPECT_TRUE(run_ok("sharing_answer", {{"id", q2["id"]}, {"answer", "no"}}).is_null());
  ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(second.get(), kSaidNo);
}

// A peer the bridge must survive; afterwards it still greets, and stops.
class BridgeAbuse;
struct AbuseCase {
  const char* name;
  // Plays the peer and makes its own checks. It gets the fixture because it runs outside it, as a
  // plain function.
  std::function<void(BridgeAbuse&)> act;
};

// The using lines make protected members public, since the peers are lambdas outside the class and
// could not reach them otherwise.
class BridgeAbuse : public BridgeServerTest, public ::testing::WithParamInterface<AbuseCase> {
 public:
  using BridgeServerTest::asked;
  using BridgeServerTest::client;
  using BridgeServerTest::raw;
  using BridgeServerTest::read_to_end;
  using BridgeServerTest::run_ok;
  using BridgeServerTest::send;
  using BridgeServerTest::send_async;
};

// What the peer does comes between a normal start and a normal request, so damage it leaves behind
// shows in the greeting or in the stop.
TEST_P(BridgeAbuse, TheBridgeSurvivesAndServesTheNext) {
  grant(client, {{"duration", "ask"}});
  // The short time limit makes the bridge give up on a silent peer after 300 ms. The budget for a
  // question stays at its default.
  start_server(300ms);
  GetParam().act(*this);
  EXPECT_EQ(send(Request::Hello), "Quillomere is here.") << "the bridge stopped serving";
  // Stopped by hand so that the clean end belongs to the test itself; TearDown then finds nothing
  // left to stop.
  stop_server();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, BridgeAbuse,
    ::testing::Values(
        AbuseCase{"another_user",
                  [](BridgeAbuse& peer) {
                    // Makes this user look like another to the peer check. It lasts until the
                    // lambda ends, so it still holds while the bridge decides, and the greeting
                    // that follows is sent as the real user.
                    TEST_ScopedPeerUid other([](uint32_t uid) { return uid + 1; });
                    LocalStream stream = peer.raw();
                    // The bridge may turn the peer away before its line goes,
                    // and the write then fails: either way nothing is answered.
                    (void)stream.write_all("{\"request\":{\"ask\":\"hello\"}}\n");
                    EXPECT_EQ(BridgeAbuse::read_to_end(stream), "") << "a peer of another user was answered";
                  }},
        AbuseCase{"a_line_over_the_cap",
                  [](BridgeAbuse& peer) {
                    LocalStream stream = peer.raw();
                    // The server stops reading at the cap; the rest may fail to go.
                    auto writer = std::async(std::launch::async, [fd = stream.fd()] {
                      // Ten bytes past the cap, with the line feed only after them, so the limit
                      // is reached before the line ends.
                      const std::string line(kBridgeLineCap + 10, 'x');
                      // The stream gets a duplicate of the descriptor, so when it goes out of
                      // scope the connection held by the test stays open.
                      LocalStream borrowed(::dup(fd));
                      (void)borrowed.write_all(line + "\n");
                    });
                    // Read while the other thread is still writing. On one thread, a write that
                    // fills the socket's buffer could wait for good.
                    EXPECT_EQ(BridgeAbuse::read_to_end(stream), "");
                    ::shutdown(stream.fd(), SHUT_RDWR);
                    // Shutting down the connection releases a write that is still blocked, so the
                    // thread can be expected to end.
                    EXPECT_EQ(writer.wait_for(10s), std::future_status::ready);
                  }},
        AbuseCase{"a_line_of_100000_bytes_is_read_whole",
                  [](BridgeAbuse& peer) {
                    LocalStream stream = peer.raw();
                    // Far larger than one read is likely to return, so the bridge has to gather
                    // pieces until the line feed. The "pad" key is unknown to it and ignored.
                    const std::string line =
                        "{\"request\":{\"ask\":\"hello\"},\"pad\":\"" + std::string(100'000, 'p') + "\"}\n";
                    ASSERT_TRUE(stream.write_all(line));
                    EXPECT_EQ(BridgeAbuse::read_to_end(stream), "{\"text\":\"Quillomere is here.\"}\n");
                  }},
        AbuseCase{"bytes_that_are_not_utf8",
                  [](BridgeAbuse& peer) {
                    LocalStream stream = peer.raw();
                    // Closed without a word, unlike a line of valid text that is not an ask, which
                    // gets the "did not understand" sentence.
                    ASSERT_TRUE(stream.write_all("{\"request\":{\"ask\":\"hello\"},\"x\":\"\xff\"}\n"));
                    EXPECT_EQ(BridgeAbuse::read_to_end(stream), "");
                  }},
        AbuseCase{"half_a_line_then_silence",
                  [](BridgeAbuse& peer) {
                    LocalStream stream = peer.raw();
                    // Without a line feed the request is incomplete, so the bridge waits for the
                    // rest until its time limit and then closes.
                    ASSERT_TRUE(stream.write_all("{\"request\":"));
                    EXPECT_EQ(BridgeAbuse::read_to_end(stream), "") << "the bridge answered half a line";
                  }},
        AbuseCase{"a_client_that_leaves_while_the_person_is_asked",
                  [](BridgeAbuse& peer) {
                    LocalStream stream = peer.raw();
                    ASSERT_TRUE(stream.write_all(
                        "{\"program\":\"Claude Desktop\",\"request\":{\"ask\":\"monthly_summaries\"}}\n"));
                    // Waiting for the question first makes sure the request was read, so the peer
                    // leaves in the middle of being served and not before.
                    const nlohmann::json question = peer.asked(0);
                    // Replaces the open connection with an unconnected stream, which closes it.
                    stream = LocalStream();
                    // The answer is still accepted, as the question is open whether or not the AI
                    // is. The bridge then has a reply to write and nobody to read it.
                    EXPECT_TRUE(peer.run_ok("sharing_answer", {{"id", question["id"]}, {"answer", "once"}}).is_null());
                  }},
        AbuseCase{"fifty_clients_at_once",
                  [](BridgeAbuse& peer) {
                    std::vector<std::future<std::optional<std::string>>> replies;
                    // Starts all fifty before looking at one reply, so they compete for the server
                    // instead of coming one after another.
                    for (int i = 0; i < 50; ++i) replies.push_back(peer.send_async(Request::Hello));
                    for (auto& reply : replies) {
                      ASSERT_EQ(reply.wait_for(30s), std::future_status::ready);
                      EXPECT_EQ(reply.get(), "Quillomere is here.");
                    }
                  }}),
    [](const auto& test) { return std::string(test.param.name); });

// What stands in the socket's place, and whether the bridge may take it.
TEST_F(BridgeServerTest, AStaleSocketOfOurOwnIsReplaced) {
  // A listener that died without tidying up leaves its file behind.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // The same path the server will use, so the leftover file stands exactly where it wants to
  // listen.
  const sockaddr_un addr = address_of(socket);
  // Binding creates the socket file, and closing the descriptor does not remove it. A connection
  // to it is refused, which is how a stale socket differs from a live one.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // bound, never listened, closed: stale
  start_server();
  EXPECT_EQ(send(Request::Hello), "Quillomere is here.");
}

TEST_F(BridgeServerTest, ALiveListenerIsNeverReplacedAndTheProblemIsKept) {
  start_server();
  BridgeOptions second;
  second.socket = socket;
  // Runs on the test's own thread, with no wake set. It must come back by itself when it finds the
  // place taken; if it served instead, the test would hang here.
  bridge_server_thread(app(), second);
  // The thread function returns no status, so the problem is kept in the App and read through the
  // command the screen uses.
  EXPECT_EQ(run_ok("sharing_bridge_problem"), kAnotherCopy);
  EXPECT_EQ(send(Request::Hello), "Quillomere is here.") << "the first bridge lost its socket";
}

TEST_F(BridgeServerTest, TheThreadEndsWhenTheAppStops) {
  // The bridge thread as the start runs it: no wake of its own, the App's stop ends it.
  BridgeOptions options;
  options.socket = socket;
  // Does not use start_server, which would set a wake of its own. `served` stays empty, so
  // TearDown has no server to stop.
  auto thread = std::async(std::launch::async, [this, options] { bridge_server_thread(app(), options); });
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (dial(socket).fd() < 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(send(Request::Hello), "Quillomere is here.");
  // The only signal the thread gets, so its end shows that it watches the App's stop as well.
  app().request_stop();
  ASSERT_EQ(thread.wait_for(10s), std::future_status::ready) << "the bridge thread did not end at the App's stop";
  EXPECT_FALSE(std::filesystem::exists(socket)) << "the bridge left its socket behind";
  // Null means no problem: an orderly stop must not be reported as one.
  EXPECT_EQ(run_ok("sharing_bridge_problem"), nullptr);
}

TEST_F(BridgeServerTest, APlaceThatIsNotOurSocketIsRefusedAndLeftAlone) {
  const std::filesystem::path target = run_dir / "target";
  write_file(target, "keep me");
  // The link points to a real file, so following it would put that file at risk. The listener must
  // look at the link itself, and the checks below show both link and target unchanged.
  std::filesystem::create_symlink(target, socket);
  auto linked = LocalListener::open(socket);
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error(), socket.string() + " is a symbolic link; Quillomere will not listen there");
  EXPECT_EQ(read_file(target), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(socket));
  // Removes the link and not its target, which frees the path for the second half of the test.
  std::filesystem::remove(socket);
  write_file(socket, "a file");
  // A plain file may belong to someone, so it is refused and not cleared away like a stale socket.
  auto file = LocalListener::open(socket);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), socket.string() + " exists and is not a socket");
  EXPECT_EQ(read_file(socket), "a file");
}

struct BudgetCase {
  std::optional<uint64_t> sent_ago;  // ms before now; none: sent_at missing
  // Turns sent_ago round, so that it counts milliseconds after now, as a sender whose clock runs
  // ahead would give.
  bool future = false;
  int64_t budget;
};

TEST(ConsentWaitBudget, ShrinksByTheTimeSinceSentAt) {
  // A fixed time passed in as an argument, so the results do not depend on the real clock.
  const uint64_t now = 1'781'524'800'000;
  // The budget is 40,000 ms less the age of the request: 1,000 leaves 39,000 and 39,999 leaves 1.
  // At 41,000 it stops at 0 instead of going negative. A time 5,000 ahead gives the full budget
  // and no more, and so does a missing one.
  for (const BudgetCase& c :
       {BudgetCase{std::nullopt, false, 40'000}, BudgetCase{5'000, true, 40'000}, BudgetCase{0, false, 40'000},
        BudgetCase{1'000, false, 39'000}, BudgetCase{39'999, false, 1}, BudgetCase{40'000, false, 0},
        BudgetCase{41'000, false, 0}}) {
    std::optional<uint64_t> sent_at;
    // Added or subtracted here because the values are unsigned and an age cannot be negative.
    if (c.sent_ago) sent_at = c.future ? now + *c.sent_ago : now - *c.sent_ago;
    EXPECT_EQ(consent_wait_budget(sent_at, now).count(), c.budget)
        << (c.sent_ago ? std::to_string(*c.sent_ago) : "none") << (c.future ? " ahead" : " ago");
  }
}

TEST(DescribeWithin, NamesTheAccountsAndTheDates) {
  Grant g;
  EXPECT_EQ(describe_within(g), "every account, all dates");
  // With the switch off and an empty list, no account matches, which the text says outright
  // instead of reporting "0 picked accounts".
  g.all_accounts = false;
  EXPECT_EQ(describe_within(g), "no accounts picked, so nothing in practice, all dates");
  g.account_ids = {"a"};
  g.window = Window{1, WindowUnit::month};
  // The nouns stay in the plural for a count of one as well, so the wording depends only on the
  // number and the unit.
  EXPECT_EQ(describe_within(g), "1 picked accounts, the last 1 months");
  g.account_ids = {"a", "b"};
  g.window = Window{7, WindowUnit::day};
  EXPECT_EQ(describe_within(g), "2 picked accounts, the last 7 days");
}

}  // namespace
}  // namespace quill::testing
