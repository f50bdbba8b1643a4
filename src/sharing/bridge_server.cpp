// The window's side of the local socket, on a thread of its own; see bridge_server.h. Its own file, since it owns
// the "bridge" thread and every connection it reads.
#include "sharing/bridge_server.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <stop_token>
#include <vector>

#include "app/change_events.h"
#include "base/clock.h"
#include "base/system_error.h"
#include "base/utf8.h"
#include "db/database.h"
#include "sharing/answer.h"
#include "sharing/gate.h"
#include "vault/activity.h"

namespace quill {
namespace {

constexpr const char* kStillStarting = "Quillomere is still starting. Try again shortly.";
constexpr const char* kFactsBusy = "Quillomere is busy. Try again shortly.";
constexpr const char* kNoClient =
    "Nothing was shared. No AI is connected in Quillomere yet; the user connects one on its Sharing screen.";

// A failing accept (out of descriptors, most likely) is retried after a pause
// that doubles from 10 ms up to a second, so the loop never spins.
constexpr std::chrono::milliseconds kFirstBackoff{10};
constexpr std::chrono::milliseconds kLongestBackoff{1000};

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The database for a fact request: the busy sentence the AI relays for a broken lock,
// the locked sentence when no connection is open.
Result<DatabaseLock> hold_for_facts(Database& db) {
  auto guard = with_database(db);
  if (!guard.ok() && guard.code() == ErrorCode::busy) return fail(kFactsBusy, ErrorCode::busy);
  return guard;
}

std::string what_can_you_see(App& app, const Ask& ask) {
  auto* db = app.try_state<Database>();
  auto* session = app.try_state<SharingSession>();
  if (db == nullptr || session == nullptr) return kStillStarting;
  auto guard = with_database(*db);
  if (!guard.ok()) return guard.error();
  auto found = find_client_grant(guard->connection(), session->id, ask.program);
  if (!found.ok()) return "Quillomere could not read its permissions: " + found.error();
  if (!*found) return "Nothing. No AI is connected in Quillomere yet. The user connects one on its Sharing screen.";
  const Grant& grant = (*found)->grant;
  if (grant.tier == Tier::nothing) return kNothingAtAll;
  if (grant.status != GrantStatus::in_effect)
    return "Nothing, because " + std::string(status_reason(grant.status)) + ". " +
           std::string(status_follow_up(grant.status));
  return std::string(tier_label(grant.tier)) + ", " + describe_within(grant) + "." +
         (grant.share_categories ? " Category names: shared, for the ones the user allowed."
                                 : " Category names: not shared, on a separate switch.") +
         " Nothing else: no documents, notes or files.";
}

// Produces the answer under the database lock and records it first.
std::string produce(Database& db, const std::string& session_id, const AiClient& client, const Ask& ask,
                    std::string_view asked) {
  auto guard = hold_for_facts(db);
  if (!guard.ok()) return guard.error();
  return answer_fact_request(guard->connection(), client.id, session_id, ask.program, ask.request, asked);
}

std::string fact_request(App& app, const Ask& ask, std::chrono::milliseconds total_budget) {
  auto* db = app.try_state<Database>();
  auto* session = app.try_state<SharingSession>();
  if (db == nullptr || session == nullptr || app.try_state<Asking>() == nullptr) return kStillStarting;
  const auto budget = consent_wait_budget(ask.sent_at, unix_millis_now(), total_budget);
  const std::string tool(request_text(ask.request));

  AiClient client;
  {
    auto guard = hold_for_facts(*db);
    if (!guard.ok()) return guard.error();
    auto found = find_client_grant(guard->connection(), session->id, ask.program);
    if (!found.ok()) return "Quillomere could not read its permissions: " + found.error();
    if (!*found) return kNoClient;
    client = std::move(**found);
  }

  const Grant& grant = client.grant;
  const bool asks = grant.status == GrantStatus::asks_each_time || grant.status == GrantStatus::ended_on_close;
  if (!asks || grant.tier < required_tier(ask.request)) return produce(*db, session->id, client, ask, "");

  const AskEvent event{uuid_v4(), client.name, ask.program, std::string(request_wants(ask.request)),
                       describe_within(grant)};
  const auto answer = ask_consent(app, event, budget);
  if (!answer) {
    return record_refusal(*db, client.id, ask.program, grant.tier,
                          refused_answer_str(tool, "nobody answered when asked",
                                             "Nothing was shared. Quillomere asked the user on screen and nobody "
                                             "answered in time; they may be away from the computer. Ask them in the "
                                             "conversation before trying again."));
  }
  if (*answer == ConsentAnswer::window_closed) {
    return record_refusal(*db, client.id, ask.program, grant.tier,
                          refused_answer_str(tool, "the window closed before anyone answered",
                                             "Nothing was shared. Quillomere asked the user on screen, but its "
                                             "window closed before they answered. Ask them in the conversation "
                                             "before trying again."));
  }
  if (*answer == ConsentAnswer::no) {
    return record_refusal(*db, client.id, ask.program, grant.tier,
                          refused_answer_str(tool, "the user said no when asked",
                                             "Nothing was shared. The user was asked in Quillomere and said no to "
                                             "this request. Do not ask again unless they tell you to."));
  }
  if (*answer == ConsentAnswer::for_this_session) {
    if (Status saved = save_session_grant(*db, session->id, client); !saved.ok()) {
      return record_refusal(*db, client.id, ask.program, grant.tier,
                            refused_answer(tool, "the permission could not be saved",
                                           "Nothing was shared. The user allowed this for the session, but "
                                           "Quillomere could not save that permission. Ask them to check "
                                           "Quillomere's Sharing screen. (" +
                                               saved.error() + ")"));
    }
    emit_changed(app, {ChangeTopic::Sharing});
  }
  return produce(*db, session->id, client, ask, consent_answer_name(*answer));
}

// Answers one complete request line on `stream` and closes it.
void serve_line(App& app, LocalStream& stream, const std::string& line, const BridgeOptions& options) {
  // Bytes that are not UTF-8 are a failed read, not a request to answer.
  if (!is_valid_utf8(line)) return;
  std::string text;
  if (auto ask = read_ask(line)) {
    text = bridge_handle_request(app, *ask, options.consent_budget);
    emit_changed(app, {ChangeTopic::Sharing});
  } else {
    text = kNotUnderstood;
  }
  std::string reply = write_reply(Reply{std::move(text)});
  reply.push_back('\n');
  // A peer that has gone meanwhile loses its answer; nothing else changes.
  (void)write_all_until(stream.fd(), reply, std::chrono::steady_clock::now() + options.io_timeout, options.stop);
}

// A connection accepted and not yet answered, with what it has sent so far.
struct Waiting {
  LocalStream stream;
  std::string line;
  SocketDeadline read_by;
  bool complete = false;  // its line feed, or the end of its stream, arrived
};

// Takes what `w` has sent; false when it is to be closed unanswered (a read
// that failed, a line over the cap).
bool take_available(Waiting& w, size_t cap) {
  switch (read_line_available(w.stream.fd(), cap, w.line)) {
    case LineProgress::Partial:
      return true;
    case LineProgress::Line:
      w.complete = true;
      return true;
    case LineProgress::TooLong:
    case LineProgress::Failed:
      break;
  }
  return false;
}

// Milliseconds until the first waiting connection runs out of time, for
// poll(); -1 (no limit) when none waits.
int millis_until_first_deadline(const std::deque<Waiting>& waiting) {
  if (waiting.empty()) return -1;
  SocketDeadline first = SocketDeadline::max();
  for (const Waiting& w : waiting) first = std::min(first, w.read_by);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 60'000));
}

}  // namespace

std::chrono::milliseconds consent_wait_budget(std::optional<uint64_t> sent_at, uint64_t now_ms,
                                              std::chrono::milliseconds total) {
  const uint64_t elapsed = sent_at && *sent_at <= now_ms ? now_ms - *sent_at : 0;
  const auto whole = static_cast<uint64_t>(total.count() < 0 ? 0 : total.count());
  if (elapsed >= whole) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<int64_t>(whole - elapsed));
}

Result<std::optional<AiClient>> find_client_grant(Connection& conn, const std::string& session_id,
                                                  const std::optional<std::string>& program) {
  const std::string name = client_name_for_program(program);
  auto clients = list_clients(conn, session_id);
  if (!clients.ok()) return clients.failure();
  for (AiClient& client : *clients) {
    if (client.name == name) return std::optional<AiClient>(std::move(client));
  }
  return std::optional<AiClient>();
}

std::string describe_within(const Grant& grant) {
  std::string accounts;
  if (grant.all_accounts) {
    accounts = "every account";
  } else if (grant.account_ids.empty()) {
    accounts = "no accounts picked, so nothing in practice";
  } else {
    accounts = std::to_string(grant.account_ids.size()) + " picked accounts";
  }
  std::string dates = "all dates";
  if (grant.window) {
    dates = "the last " + std::to_string(grant.window->count) + " " +
            std::string(window_unit_name(grant.window->unit)) + "s";
  }
  return accounts + ", " + dates;
}

std::string_view request_wants(Request request) {
  switch (request) {
    case Request::MonthlySummaries:
      return "your monthly summaries";
    case Request::TransactionsWithoutDescriptions:
      return "your transactions, with no descriptions";
    case Request::TransactionsWithAliases:
      return "your transactions, with names replaced";
    case Request::TransactionsWithRealNames:
      return "your transactions, with real names";
    case Request::SpendingByCategory:
      return "what you spend under each of your own categories";
    case Request::Hello:
    case Request::WhatCanYouSee:
      break;
  }
  throw FatalFault("request_wants for a request without a producer");
}

std::string bridge_handle_request(App& app, const Ask& sent, std::chrono::milliseconds consent_budget) {
  if (auto* activity = app.try_state<Activity>()) activity->touch_activity();
  // The program's name comes from whatever connected: from here on only its
  // plain, capped form is stored, compared or put before the person.
  const Ask ask{plain_program_name(sent.program), sent.request, sent.sent_at};
  auto* db = app.try_state<Database>();
  if (db != nullptr && app.try_state<SharingSession>() != nullptr) {
    if (auto guard = with_database(*db); guard.ok()) {
      auto noted = note_connecting_client(guard->connection(), ask.program);
      if (!noted.ok()) say("could not record the connecting client: " + noted.error());
    }
  }
  switch (ask.request) {
    case Request::Hello:
      return "Quillomere is here.";
    case Request::WhatCanYouSee:
      return what_can_you_see(app, ask);
    case Request::MonthlySummaries:
    case Request::TransactionsWithoutDescriptions:
    case Request::TransactionsWithAliases:
    case Request::TransactionsWithRealNames:
    case Request::SpendingByCategory:
      break;
  }
  return fact_request(app, ask, consent_budget);
}

Status bridge_serve(App& app, const BridgeOptions& options) {
  auto listener = LocalListener::open(options.socket.empty() ? local_socket_path() : options.socket);
  if (!listener.ok()) return listener.failure();
  std::chrono::milliseconds backoff{0};
  std::deque<Waiting> waiting;  // in order of arrival
  std::vector<pollfd> fds;
  for (;;) {
    // The first complete request is served, and nothing else is read while it
    // is (the consent wait included), so one question at most is open.
    auto ready = std::find_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.complete; });
    if (ready != waiting.end()) {
      Waiting served = std::move(*ready);
      waiting.erase(ready);
      serve_line(app, served.stream, served.line, options);
      if (options.stop != nullptr && options.stop->woken()) return Status::Ok();
      continue;
    }

    fds.clear();
    fds.push_back({listener->fd(), POLLIN, 0});
    fds.push_back({options.stop != nullptr ? options.stop->fd() : -1, POLLIN, 0});
    for (const Waiting& w : waiting) fds.push_back({w.stream.fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), millis_until_first_deadline(waiting)) < 0) {
      if (errno == EINTR) continue;
      say("bridge connection failed: " + errno_text(errno));
      if (wait_for_wake(options.stop, std::chrono::steady_clock::now() + kLongestBackoff)) return Status::Ok();
      continue;
    }
    if ((fds[1].revents & POLLIN) != 0) return Status::Ok();

    // Whatever arrived is taken before anyone's time is judged, so a request
    // sent while another was served is read, not dropped.
    std::vector<bool> keep(waiting.size(), true);
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (fds[i + 2].revents != 0) keep[i] = take_available(waiting[i], options.line_cap);
    }
    const auto now = std::chrono::steady_clock::now();
    size_t at = 0;
    std::erase_if(waiting, [&](const Waiting& w) { return !keep[at++] || (!w.complete && w.read_by <= now); });

    if ((fds[0].revents & POLLIN) == 0) continue;
    LocalStream stream;
    std::string error;
    switch (listener->accept(stream, error, options.stop)) {
      case AcceptOutcome::Stopped:
        return Status::Ok();
      case AcceptOutcome::Failed:
        say("bridge connection failed: " + error);
        backoff = backoff.count() == 0 ? kFirstBackoff : std::min(backoff * 2, kLongestBackoff);
        if (wait_for_wake(options.stop, std::chrono::steady_clock::now() + backoff)) return Status::Ok();
        continue;
      case AcceptOutcome::OtherUser:
        say("bridge connection failed: " + error);
        continue;
      case AcceptOutcome::Accepted:
        backoff = std::chrono::milliseconds(0);
        break;
    }
    // The longest waiting without a whole line makes room: a real client
    // writes its line as soon as it connects, so whatever still waits at the
    // cap is idle.
    if (waiting.size() >= kBridgeWaitingLimit) {
      auto idle = std::find_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return !w.complete; });
      waiting.erase(idle != waiting.end() ? idle : waiting.begin());
    }
    Waiting w{std::move(stream), {}, std::chrono::steady_clock::now() + options.request_timeout};
    if (take_available(w, options.line_cap)) waiting.push_back(std::move(w));
  }
}

void report_bridge_problem(BridgeHealth& health, const std::string& problem) {
  say("the AI bridge could not start: " + problem);
  if (auto held = health.problem.try_lock_unbroken()) **held = problem;
}

void bridge_server_thread(App& app, const BridgeOptions& options) {
  Status served = Status::Ok();
  if (options.stop != nullptr) {
    served = bridge_serve(app, options);
  } else {
    // The App's stop ends the serving, a reply being written or read included.
    LocalWake stop;
    std::stop_callback on_stop(app.stop_token(), [&stop] { stop.wake(); });
    BridgeOptions stoppable = options;
    stoppable.stop = &stop;
    served = bridge_serve(app, stoppable);
  }
  if (served.ok()) return;
  const std::string problem = served.code() == ErrorCode::busy ? std::string(kAnotherCopy) : served.error();
  if (auto* health = app.try_state<BridgeHealth>()) {
    report_bridge_problem(*health, problem);
  } else {
    say("the AI bridge could not start: " + problem);
  }
}

}  // namespace quill
