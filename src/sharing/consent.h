// The consent question: the one open question held in `Asking` with the
// channel its waiting bridge thread listens on, the person's answer arriving
// through `sharing_answer`, the grant kept for the rest of the run after the
// answer "for_this_session", and the bridge's start-up problem kept in
// `BridgeHealth` for `sharing_bridge_problem`.
//
// One question's life:
//
//   posted --first answer before the deadline--> answered --> taken out
//     |--the window closed first: answered window_closed ----> taken out
//     \--deadline passed, or nobody could post it------------> taken out
//
// Invariants:
//  (1) A question is settled exactly once: the first answer closes it, and a
//      later answer (the same id again, or after the deadline) is refused with
//      "that question has already closed" and changes nothing.
//  (2) "sharing://settled" is sent once per question, by whichever side
//      closed it first.
//  (3) An answer counts only for the id of the question that is open.
//  (4) While a question is open, `sharing_open_question` answers it as it was
//      posted, so a page loaded again (after a reload or a crash of the page's
//      process) shows the same question and can answer it; a question the
//      page never answers closes at its deadline like any other.
//
// Thread safety: the states are mutex-guarded; ask_consent runs on the bridge
// thread without the database lock, sharing_answer on the commands worker; they
// meet only briefly under the Asking mutex and the channel's own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/dispatcher.h"
#include "base/guarded.h"
#include "base/result.h"
#include "base/thread_annotations.h"
#include "db/database.h"
#include "sharing/grants.h"

namespace quill {

// `window_closed` is never the person's: it settles a question whose window
// closed before anyone answered it.
enum class ConsentAnswer { once, for_this_session, no, window_closed };

// A channel carrying the first answer to the one waiting thread, open until
// its deadline. Sending never blocks.
class AnswerChannel {
 public:
  explicit AnswerChannel(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}

  // True iff this is the first answer and it arrived before the deadline while
  // the waiting side still listens; only then does it count.
  [[nodiscard]] bool send(ConsentAnswer answer);
  // Waits until an answer arrived or the deadline passed, then closes the
  // channel in the same step, so an answer either counts or is refused.
  std::optional<ConsentAnswer> wait();
  void close_receiver();
  // True the first time only: the caller sends "sharing://settled".
  [[nodiscard]] bool claim_settled();
  // True iff an answer would still count.
  bool open();

 private:
  const std::chrono::steady_clock::time_point deadline_;
  Mutex mutex_;
  std::condition_variable arrived_;
  std::optional<ConsentAnswer> answer_ GUARDED_BY(mutex_);
  bool closed_ GUARDED_BY(mutex_) = false;
  bool settled_ GUARDED_BY(mutex_) = false;
};

struct PendingAsk {
  std::string id;
  std::shared_ptr<AnswerChannel> channel;
  nlohmann::ordered_json question;  // the "sharing://asked" payload, as sent
};

struct Asking {
  Guarded<std::optional<PendingAsk>> pending;
};

struct BridgeHealth {
  Guarded<std::optional<std::string>> problem;
};

struct AskEvent {
  std::string id;
  std::string ai;
  std::optional<std::string> program;
  std::string wants;
  std::string within;
};

std::string_view consent_answer_name(ConsentAnswer answer);

// Posts the question ("sharing://asked", and the window asks for attention),
// waits at most `budget`, takes the question out, withdraws the attention
// request and settles it; nothing when nobody answered in time or the question
// could not be posted, and `window_closed` when the window closed first (the
// App's stop was requested). Called by the bridge thread only, holding no lock.
std::optional<ConsentAnswer> ask_consent(App& app, const AskEvent& event, std::chrono::milliseconds budget);

// The person's answer to the open question `id`. Refused with "that question
// has already closed" when `id` is not the open question, it was answered
// already, or its deadline has passed.
Status sharing_answer(App& app, Asking& asking, const std::string& id, ConsentAnswer answer);

// Keeps `client`'s grant, as it is stored at this moment, for this run only
// (duration session): nothing but the duration changes. Takes the database
// lock itself.
Status save_session_grant(Database& db, const std::string& session_id, const AiClient& client);

std::optional<std::string> sharing_bridge_problem(BridgeHealth& health);

// The open question as "sharing://asked" carried it (its deadline included),
// or null when none is open. "Quillomere is busy" when the lock is broken.
Result<ReplyJson> sharing_open_question(Asking& asking);

template <>
struct ArgRead<ConsentAnswer> {
  static std::optional<std::string> read(const nlohmann::json& value, ConsentAnswer& out);
};

}  // namespace quill
