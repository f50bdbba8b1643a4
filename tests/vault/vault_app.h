// An application with an open plain database, Activity, the real command
// table and a pinned clock, for the vault command and auto-lock tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "base/clock.h"
#include "db/database.h"
#include "db/open.h"
#include "root/area_hooks.h"
#include "support/fake_platform.h"
#include "vault/activity.h"

namespace quill::testing {

inline constexpr const char* kGoodPassphrase = "correct horse battery staple";

class VaultApp : public ::testing::Test {
 protected:
  // The vault's App has no reading queue: what an unlock asks of the
  // documents area is counted in `rereads_` instead. `adjust`, as TestApp
  // takes it, stands in for more.
  explicit VaultApp(const std::function<void(AreaHooks&)>& adjust = [](AreaHooks&) {})
      : t_([this, &adjust](AreaHooks& hooks) {
          hooks.unlock.reread_after_update = {"the re-reading of the library after an unlock",
                                              [this](App&) { ++rereads_; }};
          adjust(hooks);
        }) {}
  void SetUp() override {
    auto conn = open_and_migrate(*t_.app, nullptr);
    ASSERT_TRUE(conn.ok()) << conn.error();
    t_.app->manage<Database>(std::move(*conn));
    t_.app->manage<Activity>();
  }

  App& app() { return *t_.app; }
  Database& db() { return app().state<Database>(); }
  Activity& activity() { return app().state<Activity>(); }
  std::filesystem::path data() const { return t_.data_dir(); }

  // Calls a command through the real table; answers its JSON text or "error: sentence".
  std::string call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    std::string out = "(no answer)";
    dispatch_command(app(), table_, name, std::move(args),
                     [&](Answer a) { out = a.kind == CommandReply::Kind::Error ? "error: " + a.text : a.text; });
    return out;
  }

  // The topic lists of every "data://changed" sent since the last call, then forgets them.
  std::vector<std::string> changes() {
    std::vector<std::string> out;
    for (const auto& e : t_.platform->events())
      if (e.name == "data://changed") out.push_back(e.payload.dump());
    t_.platform->clear_events();
    return out;
  }

  std::string setting(const char* key) {
    auto guard = with_database(db());
    if (!guard.ok()) return "error: " + guard.error();
    auto v = read_setting(guard->connection(), key);
    return v.ok() && v->has_value() ? **v : "(none)";
  }

  void store(const char* key, const char* value) {
    auto guard = with_database(db());
    ASSERT_TRUE(guard.ok());
    ASSERT_TRUE(write_setting(guard->connection(), key, value).ok());
  }

  static constexpr const char* kAllTopics = R"(["lock","files","documents","accounts","reminders","sharing"])";

  int rereads_ = 0;
  TestApp t_;
  CommandTable table_ = build_command_table();
  uint64_t now_ = 1'750'000'000;
  TEST_ScopedClock clock_{[this] { return now_; }};
};

}  // namespace quill::testing
