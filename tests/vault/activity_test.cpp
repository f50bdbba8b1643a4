/*
 * Checks when an idle vault locks itself, on a clock the tests push forward by hand through
 * `now_`, so that hours pass without waiting. Most tests store `lock_after_minutes`, protect the
 * database, and then either let run_until_locked drive auto_lock_loop or take a single
 * auto_lock_look. Two stamps decide the outcome: idle_touch moves both, while touch_activity moves
 * only the general one, so a busy AI client cannot pass for a person. The other tests pin how the
 * setting is read, stored and refused.
 */
#include "vault/activity.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vault_app.h"

namespace quill {
namespace {

using testing::kGoodPassphrase;
using testing::VaultApp;

class AutoLock : public VaultApp {
 protected:
  // Call this while the database is still plain. The answer is JSON text, so the 62-character
  // recovery key counts 64 with its quotes. Reading changes() afterwards drops what protecting
  // announced, so later expectations see only their own announcements.
  void protect() {
    ASSERT_EQ(call("vault_protect", {{"passphrase", kGoodPassphrase}}).size(), 64u);
    changes();
  }
  // Runs the auto-lock loop on a clock that moves 30 seconds before each look,
  // for at most `looks` looks or until the vault is locked; answers the
  // seconds from `from` to the look that locked (-1 when none did).
  int64_t run_until_locked(int looks, uint64_t from, const std::function<void()>& between = nullptr) {
    int64_t locked_after = -1;
    int done = 0;
    auto_lock_loop(app(), [&] {
      // A lock is noticed on the call after the look that made it, before the clock moves again,
      // so `now_` is still the time of that look. `done > 0` keeps a database that was locked from
      // the start from counting.
      if (done > 0 && !is_unlocked(db())) {
        locked_after = static_cast<int64_t>(now_ - from);
        return false;
      }
      // Stands after the lock check so that a lock made by the last allowed look is still
      // reported: with 10 looks, the eleventh call ends the loop.
      if (done++ == looks) return false;
      now_ += kAutoLockPeriodSeconds;
      if (between) between();
      return true;
    });
    return locked_after;
  }
};

TEST_F(AutoLock, ThePageWritesWhatItHoldsBeforeTheRecordsLock) {
  protect();
  store("lock_after_minutes", "1");
  std::vector<bool> unlocked_when_asked;
  t_.platform->page_saver = [&] { unlocked_when_asked.push_back(is_unlocked(db())); };
  ASSERT_NE(run_until_locked(10, now_), -1) << "the records locked";
  // Asked once, for the look that locked, while the records were still open.
  EXPECT_EQ(unlocked_when_asked, std::vector<bool>{true});
}

// The stop may arrive before the thread enters the loop or during its wait; the join has to return
// in both cases.
TEST_F(AutoLock, TheLoopEndsWhenTheAppStops) {
  // The thread's own loop, with its half-minute wait: the stop ends the wait.
  std::thread looking([this] { auto_lock_loop(app()); });
  app().request_stop();
  looking.join();
  EXPECT_TRUE(app().stop_token().stop_requested());
}

// The whole text must be one signed decimal number that fits 64 bits, otherwise 15 is used. A
// trailing space or a value one past the maximum therefore gives 15, while "-3" is read as it
// stands: raising negatives to 0 happens on setting, not on reading.
TEST_F(AutoLock, SettingReadsAsStoredOrFifteen) {
  EXPECT_EQ(call("idle_setting"), R"({"minutes":15})");
  const struct {
    const char* stored;
    int64_t minutes;
  } cases[] = {{"5", 5},
               {"+7", 7},
               {"-3", -3},
               {"0", 0},
               {"5 ", 15},
               {"five", 15},
               {"", 15},
               {"+", 15},
               {"1.5", 15},
               {"9223372036854775807", 9223372036854775807},
               {"9223372036854775808", 15},
               {"-9223372036854775808", std::numeric_limits<int64_t>::min()}};
  for (const auto& c : cases) {
    store("lock_after_minutes", c.stored);
    EXPECT_EQ(idle_setting(app()).minutes, c.minutes) << '"' << c.stored << '"';
  }
}

// Negative minutes are held at 0 before storing, so -3 is kept as "0". A fraction such as 2.5 is
// refused with an error rather than rounded.
TEST_F(AutoLock, SetStoresPlainDecimalAndAnnouncesLock) {
  EXPECT_EQ(call("idle_set", {{"minutes", -3}}), "null");
  EXPECT_EQ(setting("lock_after_minutes"), "0");
  EXPECT_EQ(changes(), std::vector<std::string>{R"(["lock"])"});
  EXPECT_EQ(call("idle_setting"), R"({"minutes":0})");
  EXPECT_EQ(call("idle_set", {{"minutes", 20}}), "null");
  EXPECT_EQ(setting("lock_after_minutes"), "20");
  EXPECT_EQ(call("idle_set", {{"minutes", 2.5}}).rfind("error: ", 0), 0u);
}

// The stored 3 shows that the 15 comes from the records being locked and not from a missing
// setting. It has to be stored before the lock, while the records can still be written.
TEST_F(AutoLock, SettingWhileLockedIsFifteenAndSetIsRefused) {
  store("lock_after_minutes", "3");
  protect();
  ASSERT_EQ(call("vault_lock"), "null");
  EXPECT_EQ(call("idle_setting"), R"({"minutes":15})");
  EXPECT_EQ(call("idle_set", {{"minutes", 4}}), std::string("error: ") + kLockedSentence);
}

TEST_F(AutoLock, TouchSetsBothStamps) {
  now_ += 100;
  EXPECT_EQ(call("idle_touch"), "null");
  EXPECT_EQ(activity().last_activity(), static_cast<int64_t>(now_));
  EXPECT_EQ(activity().last_user_activity(), static_cast<int64_t>(now_));
  now_ += 50;
  activity().touch_activity();  // an AI request: not the person
  EXPECT_EQ(activity().last_activity(), static_cast<int64_t>(now_));
  EXPECT_EQ(activity().last_user_activity(), static_cast<int64_t>(now_ - 50));
}

TEST_F(AutoLock, LocksBetweenTheChosenMinutesAndHalfAMinuteLater) {
  store("lock_after_minutes", "5");
  protect();
  idle_touch(activity());
  const uint64_t touched = now_;
  // Looks fall 30, 60, 90 and so on seconds after the touch, so only 300 fits the range below: the
  // tenth look, exactly when five minutes are up.
  const int64_t after = run_until_locked(100, touched);
  EXPECT_GE(after, 300);
  EXPECT_LT(after, 330);
  EXPECT_EQ(changes(), std::vector<std::string>{kAllTopics});
}

TEST_F(AutoLock, TouchesPutTheLockOff) {
  store("lock_after_minutes", "5");
  protect();
  int look = 0;
  // A touch every four minutes for an hour keeps it open.
  EXPECT_EQ(run_until_locked(120, now_,
                             [&] {
                               // Each touch lands just before a look, so the longest idle time a
                               // look sees is 210 seconds, under the 300 allowed.
                               if (++look % 8 == 0) idle_touch(activity());
                             }),
            -1);
  EXPECT_TRUE(is_unlocked(db()));
}

// Zero switches off the away limit too, not only the idle rule.
TEST_F(AutoLock, ZeroMinutesNeverLocksNotEvenAfterEightHours) {
  store("lock_after_minutes", "0");
  protect();
  EXPECT_EQ(run_until_locked(2000, now_), -1);  // over sixteen hours of looks
  EXPECT_TRUE(is_unlocked(db()));
}

TEST_F(AutoLock, EightHoursWithoutThePersonLocksDespiteAIRequests) {
  store("lock_after_minutes", "600");  // ten hours: the idle rule alone would not lock
  protect();
  idle_touch(activity());
  const uint64_t touched = now_;
  int look = 0;
  const int64_t after = run_until_locked(2000, touched, [&] {
    // The general stamp is renewed every 60 seconds, so only the person's stamp grows old enough
    // to lock.
    if (++look % 2 == 0) activity().touch_activity();
  });
  EXPECT_GE(after, kAwayLimitSeconds);
  EXPECT_LT(after, kAwayLimitSeconds + kAutoLockPeriodSeconds);
}

TEST_F(AutoLock, UnprotectedDatabaseIsNeverClosed) {
  store("lock_after_minutes", "1");
  EXPECT_EQ(run_until_locked(100, now_), -1);
  EXPECT_TRUE(is_unlocked(db()));
  EXPECT_TRUE(changes().empty());
}

// The largest 64-bit count of minutes cannot be turned into seconds without overflowing, and must
// still mean "not yet" rather than wrap round to a time already past.
TEST_F(AutoLock, HugeMinutesNeverComeDue) {
  store("lock_after_minutes", "9223372036854775807");
  protect();
  now_ += 1000;
  idle_touch(activity());
  now_ += 5000;
  EXPECT_FALSE(auto_lock_look(app()));
}

TEST_F(AutoLock, BrokenStampsAreSkipped) {
  store("lock_after_minutes", "1");
  protect();
  activity().TEST_last_activity().TEST_mark_broken();
  activity().TEST_last_user_activity().TEST_mark_broken();
  idle_touch(activity());  // reports nothing, changes nothing
  EXPECT_FALSE(activity().last_activity().has_value());
  // Long enough for both the one-minute idle rule and the eight-hour rule to lock, had the stamps
  // been readable.
  now_ += 100'000;
  EXPECT_FALSE(auto_lock_look(app())) << "idle reads as 0 and away as false";
}

}  // namespace
}  // namespace quill
