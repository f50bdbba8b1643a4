#include "sharing/consent.h"

#include <cstdint>

#include "app/clock.h"

namespace quill {
namespace {

constexpr const char* kClosed = "that question has already closed";

}  // namespace

bool AnswerChannel::send(ConsentAnswer answer) {
  {
    std::lock_guard lock(mutex_);
    if (receiver_gone_) return false;
    if (!answer_) answer_ = answer;
  }
  arrived_.notify_all();
  return true;
}

std::optional<ConsentAnswer> AnswerChannel::wait_for(std::chrono::milliseconds budget) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, budget, [this] { return answer_.has_value(); });
  return answer_;
}

void AnswerChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_gone_ = true;
}

std::optional<ConsentAnswer> ask_consent(App& app, const AskEvent& event, std::chrono::milliseconds budget) {
  Asking& asking = app.state<Asking>();
  auto channel = std::make_shared<AnswerChannel>();
  std::optional<ConsentAnswer> result;
  bool posted = false;
  if (auto held = asking.pending.try_lock_unbroken()) {
    **held = PendingAsk{event.id, channel};
    posted = true;
  }
  if (posted) {
    const uint64_t deadline_ms = now_seconds() * 1000 + static_cast<uint64_t>(budget.count());
    nlohmann::json payload = {{"id", event.id},
                              {"ai", event.ai},
                              {"program", event.program ? nlohmann::json(*event.program) : nlohmann::json(nullptr)},
                              {"wants", event.wants},
                              {"within", event.within},
                              {"deadline_ms", deadline_ms}};
    app.platform().emit("sharing://asked", payload);
    result = channel->wait_for(budget);
  }
  if (auto held = asking.pending.try_lock_unbroken()) {
    if (**held && (**held)->id == event.id) (**held).reset();
  }
  channel->close_receiver();
  app.platform().emit("sharing://settled", event.id);
  return result;
}

Status sharing_answer(App& app, Asking& asking, const std::string& id, ConsentAnswer answer) {
  {
    auto held = asking.pending.lock("Quillomere is busy");
    if (!held.ok()) return held.failure();
    const std::optional<PendingAsk>& pending = **held;
    if (!pending || pending->id != id) return fail(kClosed, ErrorCode::not_found);
    if (!pending->channel->send(answer)) return fail(kClosed, ErrorCode::not_found);
  }
  app.platform().emit("sharing://settled", id);
  return Status::Ok();
}

std::optional<std::string> sharing_bridge_problem(BridgeHealth& health) {
  auto held = health.problem.try_lock_unbroken();
  if (!held) return std::nullopt;
  return **held;
}

std::optional<std::string> ArgRead<ConsentAnswer>::read(const nlohmann::json& value, ConsentAnswer& out) {
  return read_variant(value, out,
                      {{"once", ConsentAnswer::once},
                       {"for_this_session", ConsentAnswer::for_this_session},
                       {"no", ConsentAnswer::no}});
}

}  // namespace quill
