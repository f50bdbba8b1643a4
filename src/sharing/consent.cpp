// The consent question and its answer; see consent.h. Apart from the grants, since the question lives in memory
// for one run while a grant is stored.
#include "sharing/consent.h"

#include <cstdint>
#include <stop_token>

#include "base/clock.h"
#include "sharing/bridge_messages.h"

namespace quill {
namespace {

constexpr const char* kClosed = "that question has already closed";

}  // namespace

bool AnswerChannel::send(ConsentAnswer answer) {
  {
    MutexLock lock(mutex_);
    if (closed_ || std::chrono::steady_clock::now() >= deadline_) return false;
    answer_ = answer;
    closed_ = true;
  }
  arrived_.notify_all();
  return true;
}

std::optional<ConsentAnswer> AnswerChannel::wait() {
  MutexLock lock(mutex_);
  while (!answer_.has_value()) {
    if (lock.wait_until(arrived_, deadline_) == std::cv_status::timeout) break;
  }
  closed_ = true;
  return answer_;
}

void AnswerChannel::close_receiver() {
  MutexLock lock(mutex_);
  closed_ = true;
}

bool AnswerChannel::open() {
  MutexLock lock(mutex_);
  return !closed_ && std::chrono::steady_clock::now() < deadline_;
}

bool AnswerChannel::claim_settled() {
  MutexLock lock(mutex_);
  return !std::exchange(settled_, true);
}

std::string_view consent_answer_name(ConsentAnswer answer) {
  switch (answer) {
    case ConsentAnswer::once:
      return "once";
    case ConsentAnswer::for_this_session:
      return "for_this_session";
    case ConsentAnswer::no:
      return "no";
    case ConsentAnswer::window_closed:
      return "window_closed";
  }
  return "no";
}

std::optional<ConsentAnswer> ask_consent(App& app, const AskEvent& event, std::chrono::milliseconds budget) {
  if (budget.count() < 0) budget = std::chrono::milliseconds(0);
  Asking& asking = app.state<Asking>();
  auto channel = std::make_shared<AnswerChannel>(std::chrono::steady_clock::now() + budget);
  const uint64_t deadline_ms = unix_millis_now() + static_cast<uint64_t>(budget.count());
  std::optional<ConsentAnswer> result;
  // The page receives the question's fields in this order.
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["id"] = event.id;
  payload["ai"] = event.ai;
  payload["program"] = event.program ? nlohmann::ordered_json(*event.program) : nlohmann::ordered_json(nullptr);
  payload["wants"] = event.wants;
  payload["within"] = event.within;
  payload["deadline_ms"] = deadline_ms;
  bool posted = false;
  if (auto held = asking.pending.try_lock_unbroken()) {
    **held = PendingAsk{event.id, channel, payload};
    posted = true;
  }
  if (posted) {
    app.platform().emit("sharing://asked", payload);
    app.platform().request_attention(true);
    // Once the window has closed nobody can answer: the AI is told so at
    // once rather than that nobody answered in time.
    std::stop_callback on_close(app.stop_token(), [&channel] { (void)channel->send(ConsentAnswer::window_closed); });
    result = channel->wait();
  }
  channel->close_receiver();
  if (auto held = asking.pending.try_lock_unbroken()) {
    if (**held && (**held)->id == event.id) (**held).reset();
  }
  if (posted) app.platform().request_attention(false);
  if (channel->claim_settled()) app.platform().emit("sharing://settled", event.id);
  return result;
}

Status sharing_answer(App& app, Asking& asking, const std::string& id, ConsentAnswer answer) {
  std::shared_ptr<AnswerChannel> channel;
  {
    auto held = asking.pending.lock("Quillomere is busy");
    if (!held.ok()) return held.failure();
    const std::optional<PendingAsk>& pending = **held;
    if (!pending || pending->id != id) return fail(kClosed, ErrorCode::not_found);
    if (!pending->channel->send(answer)) return fail(kClosed, ErrorCode::not_found);
    channel = pending->channel;
  }
  if (channel->claim_settled()) app.platform().emit("sharing://settled", id);
  return Status::Ok();
}

Status save_session_grant(Database& db, const std::string& session_id, const AiClient& client) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  // The grant as stored now, not as it stood when the question was posted:
  // the person may have changed it on the Sharing screen while it was open,
  // and this answer changes only how long it lasts.
  auto stored = read_grant(guard->connection(), client.id, session_id);
  if (!stored.ok()) return stored.failure();
  const Grant& grant = *stored;
  // Saving rewrites the window whole: a half-written one would come back as
  // "all dates", wider than anything the person chose.
  if (grant.window_incomplete) return fail("its limit on dates is incomplete");
  auto saved = set_grant(guard->connection(), session_id, client.id,
                         GrantChange{grant.tier, grant.all_accounts, grant.account_ids, grant.window, Duration::session,
                                     grant.share_categories});
  if (!saved.ok()) return saved.failure();
  return Status::Ok();
}

std::optional<std::string> sharing_bridge_problem(BridgeHealth& health) {
  auto held = health.problem.try_lock_unbroken();
  if (!held) return std::nullopt;
  return **held;
}

Result<ReplyJson> sharing_open_question(Asking& asking) {
  auto held = asking.pending.lock("Quillomere is busy");
  if (!held.ok()) return held.failure();
  const std::optional<PendingAsk>& pending = **held;
  if (!pending || !pending->channel->open()) return ReplyJson(nullptr);
  return pending->question;
}

std::optional<std::string> ArgRead<ConsentAnswer>::read(const nlohmann::json& value, ConsentAnswer& out) {
  return read_variant(value, out,
                      {{"once", ConsentAnswer::once},
                       {"for_this_session", ConsentAnswer::for_this_session},
                       {"no", ConsentAnswer::no}});
}

}  // namespace quill
