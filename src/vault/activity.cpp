// Activity and the idle auto-lock; see activity.h. Apart from the vault's operations, since it owns the thread
// that looks at the time and locks.
#include "vault/activity.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stop_token>

#include "app/change_events.h"
#include "base/clock.h"
#include "vault/unlock.h"
#include "vault/vault_ops.h"

namespace quill {
namespace {

void set_now(Guarded<int64_t>& stamp) {
  const int64_t now = unix_now();
  if (auto held = stamp.try_lock_unbroken()) **held = now;
}

std::optional<int64_t> read_stamp(Guarded<int64_t>& stamp) {
  if (auto held = stamp.try_lock_unbroken()) return **held;
  return std::nullopt;
}

// An optional sign and one or more ASCII digits, nothing else, within range.
std::optional<int64_t> parse_minutes(const std::string& text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at == text.size()) return std::nullopt;
  // Accumulated as a negative number so that the minimum value fits.
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace

Activity::Activity() : last_activity_(unix_now()), last_user_activity_(unix_now()) {}

void Activity::touch_activity() {
  set_now(last_activity_);
}
void Activity::touch_user_activity() {
  set_now(last_user_activity_);
}
std::optional<int64_t> Activity::last_activity() {
  return read_stamp(last_activity_);
}
std::optional<int64_t> Activity::last_user_activity() {
  return read_stamp(last_user_activity_);
}

void to_json(nlohmann::ordered_json& j, const IdleSetting& setting) {
  j = nlohmann::ordered_json{{"minutes", setting.minutes}};
}

void idle_touch(Activity& activity) {
  activity.touch_user_activity();
  activity.touch_activity();
}

IdleSetting idle_setting(App& app) {
  Database* db = app.try_state<Database>();
  if (db == nullptr) return {};
  auto guard = with_database(*db);
  if (!guard.ok()) return {};
  auto stored = read_setting(guard->connection(), "lock_after_minutes");
  if (!stored.ok() || !stored->has_value()) return {};
  auto minutes = parse_minutes(**stored);
  if (!minutes) return {};
  return IdleSetting{*minutes};
}

Status idle_set(App& app, Database& db, int64_t minutes) {
  if (minutes < 1) minutes = 0;
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  if (Status s = write_setting(guard->connection(), "lock_after_minutes", std::to_string(minutes)); !s.ok()) return s;
  emit_changed(app, {ChangeTopic::Lock});
  return Status::Ok();
}

bool auto_lock_look(App& app) {
  Database* db = app.try_state<Database>();
  if (db == nullptr || !is_unlocked(*db)) return false;
  Activity* activity = app.try_state<Activity>();
  if (activity == nullptr) return false;
  const int64_t minutes = idle_setting(app).minutes;
  if (minutes <= 0) return false;
  const int64_t now = unix_now();
  const auto last = activity->last_activity();
  const int64_t idle = last.has_value() ? now - *last : 0;
  const auto user = activity->last_user_activity();
  const bool away = user.has_value() && now - *user >= kAwayLimitSeconds;
  // Minutes so large that their seconds leave the 64-bit range never come due.
  const bool idle_due = minutes <= std::numeric_limits<int64_t>::max() / 60 && idle >= minutes * 60;
  if (!idle_due && !away) return false;
  return lock_once_page_saved(app);
}

void auto_lock_loop(App& app, const std::function<bool()>& wait_for_next_look) {
  while (wait_for_next_look()) {
    try {
      (void)auto_lock_look(app);
    } catch (const std::exception&) {
      // A fault in one look (it breaks whatever lock it held) skips that look;
      // the thread keeps watching.
    }
  }
}

void auto_lock_loop(App& app) {
  std::mutex mutex;
  std::condition_variable_any woken;
  auto_lock_loop(app, [&] {
    const std::stop_token stop = app.stop_token();
    std::unique_lock<std::mutex> hold(mutex);
    // Nothing notifies but the App's stop; a wake that is neither passes as a look.
    woken.wait_for(hold, stop, std::chrono::seconds(kAutoLockPeriodSeconds), [] { return false; });
    return !stop.stop_requested();
  });
}

}  // namespace quill
