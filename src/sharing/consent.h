// The consent question's commands and states: the one open question held in
// `Asking` with the channel its waiting bridge thread listens on, the
// person's answer arriving through `sharing_answer`, and the bridge's start-up
// problem kept in `BridgeHealth` for `sharing_bridge_problem`. `ask_consent`
// posts a question and waits for its answer for at most the given budget.
//
// Thread safety: the states are mutex-guarded; ask_consent runs on the bridge
// thread without the database lock, sharing_answer on the main thread; they
// meet only briefly under the Asking mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/dispatcher.h"
#include "app/guarded.h"
#include "app/result.h"

namespace quill {

enum class ConsentAnswer { once, for_this_session, no };

// A channel carrying the first answer to the one waiting thread; sending never
// blocks, and fails only when the waiting side has gone.
class AnswerChannel {
 public:
  bool send(ConsentAnswer answer);
  std::optional<ConsentAnswer> wait_for(std::chrono::milliseconds budget);
  void close_receiver();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<ConsentAnswer> answer_;
  bool receiver_gone_ = false;
};

struct PendingAsk {
  std::string id;
  std::shared_ptr<AnswerChannel> channel;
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

// Posts the question ("sharing://asked"), waits at most `budget`, takes the
// question out and sends "sharing://settled"; nothing when nobody answered.
std::optional<ConsentAnswer> ask_consent(App& app, const AskEvent& event, std::chrono::milliseconds budget);

Status sharing_answer(App& app, Asking& asking, const std::string& id, ConsentAnswer answer);
std::optional<std::string> sharing_bridge_problem(BridgeHealth& health);

template <>
struct ArgRead<ConsentAnswer> {
  static std::optional<std::string> read(const nlohmann::json& value, ConsentAnswer& out);
};

}  // namespace quill
