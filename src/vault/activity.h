// Activity and the idle auto-lock. `Activity` holds two Unix-second stamps:
// the last activity of any kind (the person's touches, the unlocks, requests
// from AI assistants at the bridge) and the last activity of the person alone.
// The auto-lock thread looks every 30 seconds and locks a protected, unlocked
// vault (through lock_once_page_saved) when `lock_after_minutes` have passed
// without activity, or eight hours without the person's own activity even
// though AI requests kept coming. 0 minutes or below never locks on idle time.
//
// Thread safety: each stamp sits behind its own mutex, held only to read or
// write that number; no code holds both. A stamp whose mutex was left broken
// keeps its value and reads as nothing. The functions may be called from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/app.h"
#include "base/guarded.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

inline constexpr int64_t kDefaultLockAfterMinutes = 15;
inline constexpr int64_t kAutoLockPeriodSeconds = 30;
// Eight hours without the person's own touch locks even while AI requests come.
inline constexpr int64_t kAwayLimitSeconds = 28'800;

class Activity {
 public:
  // Both stamps start at now.
  Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  // Last activity becomes now (every touch; AI bridge requests call only this).
  void touch_activity();
  // Last user activity becomes now.
  void touch_user_activity();

  // The stamps; nothing when the stamp's mutex is broken.
  std::optional<int64_t> last_activity();
  std::optional<int64_t> last_user_activity();

  Guarded<int64_t>& TEST_last_activity() { return last_activity_; }
  Guarded<int64_t>& TEST_last_user_activity() { return last_user_activity_; }

 private:
  Guarded<int64_t> last_activity_;
  Guarded<int64_t> last_user_activity_;
};

struct IdleSetting {
  int64_t minutes = kDefaultLockAfterMinutes;
};
void to_json(nlohmann::ordered_json& j, const IdleSetting& setting);

// The person's touch: last user activity, then last activity, become now.
void idle_touch(Activity& activity);

// `lock_after_minutes`, or 15 when the database is not managed, busy or locked,
// or the setting is missing or not a signed decimal number. Never fails.
IdleSetting idle_setting(App& app);

// Stores `minutes` (below 1 stored as 0) and announces the topic lock.
Status idle_set(App& app, Database& db, int64_t minutes);

// One look of the auto-lock thread; true when it locked.
bool auto_lock_look(App& app);

// The auto-lock thread's body: sleeps 30 seconds, looks, until the App's stop
// is asked, which ends it at once.
void auto_lock_loop(App& app);
// The same loop with its wait supplied: `wait_for_next_look` returns when the
// next look is due and answers false to end the loop (tests drive time with it).
void auto_lock_loop(App& app, const std::function<bool()>& wait_for_next_look);

}  // namespace quill
