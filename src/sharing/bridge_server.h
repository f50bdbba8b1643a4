// The bridge server: the desktop application's side of the local socket. On a
// thread of its own it accepts connections as they come and reads from every
// one that waits at once, then answers them one at a time, in the order their
// request lines were complete: one Ask line read, one Reply line written. A
// connection that stays silent cannot hold up the others: it is dropped when
// it has not sent its whole line within kBridgeRequestTimeout of being
// accepted, and at most kBridgeWaitingLimit wait (the longest waiting makes
// room for a new one). While one request is answered, the consent wait
// included, nothing else is read, so at most one question is open. For each request it counts as activity, records the
// AI client and its program, then greets, says what the client may see, or
// answers a fact request: the client's grant is looked up, the person is asked
// on screen when the grant says so, the producer runs behind the gate, and the
// disclosure row is written before any text goes out. Every handled request
// ends with data://changed (topic sharing).
//
// The reply's write has a deadline of its own (10 s), outside the consent
// wait, which is bounded by the request's budget (40 s from its sent_at). A
// request line is capped at 1 MiB; a longer line, a line that is not UTF-8, a
// peer of another user and a read that fails or times out are closed without
// a reply.
//
// Locks: the database lock is held while the client is looked up and again
// while the answer is produced and recorded, never during the consent wait. No
// two of Database, Asking, Activity and BridgeHealth are held at once.
//
// Thread safety: bridge_server_thread and bridge_serve run on the bridge thread
// only (one per process; tests may run their own with a stop wake); the other
// functions are plain and may run on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "base/result.h"
#include "platform/local_listener.h"
#include "sharing/bridge_messages.h"
#include "sharing/consent.h"
#include "sharing/grants.h"

namespace quill {

// The consent wait ends at most this long after the request's sent_at; the
// --mcp side gives up after 45 s, so the refusal still reaches the AI.
inline constexpr std::chrono::milliseconds kConsentBudget{40'000};
// A peer has this long after it was accepted to send its whole line. The
// bridge client writes its line as soon as it connects, so two seconds leave
// room for a loaded machine and still drop a silent peer soon.
inline constexpr std::chrono::milliseconds kBridgeRequestTimeout{2'000};
// A peer has this long to take the reply.
inline constexpr std::chrono::milliseconds kBridgeIoTimeout{10'000};
// Connections waiting to complete their line at one time. Far more than the
// few AI programs of one person; each costs a descriptor and its line so far.
inline constexpr size_t kBridgeWaitingLimit = 64;
// A request is a few hundred bytes; a megabyte is no request.
inline constexpr size_t kBridgeLineCap = size_t{1} << 20;

struct BridgeOptions {
  std::filesystem::path socket;  // empty: local_socket_path()
  std::chrono::milliseconds consent_budget = kConsentBudget;
  std::chrono::milliseconds request_timeout = kBridgeRequestTimeout;
  std::chrono::milliseconds io_timeout = kBridgeIoTimeout;
  size_t line_cap = kBridgeLineCap;
  const LocalWake* stop = nullptr;  // when set and woken, bridge_serve returns
};

inline constexpr const char* kNotUnderstood = "Quillomere did not understand that request.";
inline constexpr const char* kAnotherCopy =
    "Another copy of Quillomere already has the connection. Close the other window and restart this one.";

// The body of the bridge thread: serves until stopped (options.stop, or else
// the App's stop); when the bridge cannot start, reports the problem
// (report_bridge_problem) and returns.
void bridge_server_thread(App& app, const BridgeOptions& options = {});

// Listens, reads every waiting connection and answers one request at a time. Answers the failure when the
// listener cannot be made (code busy: another listener holds the name), and Ok
// only when options.stop was woken.
Status bridge_serve(App& app, const BridgeOptions& options);

// The reply text for one request. The program's name is cleaned and capped
// (plain_program_name) before anything else sees it.
std::string bridge_handle_request(App& app, const Ask& ask, std::chrono::milliseconds consent_budget = kConsentBudget);

// How long the person may be asked: `total` less the time since `sent_at`,
// never below 0; the whole of it when sent_at is missing or in the future.
std::chrono::milliseconds consent_wait_budget(std::optional<uint64_t> sent_at, uint64_t now_ms,
                                              std::chrono::milliseconds total = kConsentBudget);

// The connected client that `program` names, or nothing when none has that name.
Result<std::optional<AiClient>> find_client_grant(Connection& conn, const std::string& session_id,
                                                  const std::optional<std::string>& program);

// "every account, the last 3 months", "2 picked accounts, all dates", …
std::string describe_within(const Grant& grant);

// What a fact request shows the person: "your monthly summaries", …
// REQUIRES: fact_producer(request) is set.
std::string_view request_wants(Request request);

// Prints "the AI bridge could not start: {}" and keeps `problem` for the
// Sharing screen (a broken mutex leaves it unkept).
void report_bridge_problem(BridgeHealth& health, const std::string& problem);

}  // namespace quill
