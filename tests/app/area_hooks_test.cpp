// The calls the lower areas make upward are state the start-up makes once:
// every one is filled, a second install is a fault, and an App that never got
// them faults where a lower area calls upward instead of skipping the call.
#include "root/area_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/setup.h"
#include "db/open.h"
#include "documents/detail.h"
#include "support/fake_platform.h"

namespace quill {
namespace {

TEST(AreaHooks, EveryHookTheCompositionBuildsIsFilled) {
  const AreaHooks hooks = build_area_hooks();
  EXPECT_TRUE(hooks.tidy.installed());
  EXPECT_TRUE(hooks.carry.installed());
  EXPECT_TRUE(hooks.neighbours.apply_category_rules.installed());
  EXPECT_TRUE(hooks.neighbours.apply_contact_rules.installed());
  EXPECT_TRUE(hooks.neighbours.shared_as_names.installed());
}

TEST(AreaHooks, TheStartUpInstallsThemOnceAndASecondInstallIsAFault) {
  testing::TempDir dir;
  App app(std::make_unique<testing::FakePlatform>(dir.path()), std::vector<std::string>{"quillomere"});
  const StartupHooks startup = build_startup_hooks();
  ASSERT_TRUE(startup.manage_area_hooks);
  startup.manage_area_hooks(app);
  EXPECT_NE(app.try_state<TidyHook>(), nullptr);
  EXPECT_NE(app.try_state<RestoreCarry>(), nullptr);
  EXPECT_NE(app.try_state<Neighbours>(), nullptr);
  EXPECT_THROW(manage_area_hooks(app), FatalFault);
}

TEST(AreaHooks, AnAppWithoutThemFaultsWhereALowerAreaCallsUpward) {
  testing::TempDir dir;
  App app(std::make_unique<testing::FakePlatform>(dir.path()), std::vector<std::string>{"quillomere"});
  // Opening tidies the names; without the tidy it must not open untidied.
  EXPECT_THROW((void)open_and_migrate(app, nullptr), FatalFault);

  // A caller handed empty hooks sees the fault too, not an empty answer.
  auto conn = open_and_migrate_at(dir.path() / "q.db", nullptr, build_area_hooks().tidy);
  ASSERT_TRUE(conn.ok()) << conn.error();
  Database db{std::move(*conn)};
  {
    auto guard = with_database(db);
    ASSERT_TRUE(guard.ok());
    ASSERT_TRUE(guard->connection()
                    .exec("INSERT INTO documents (id, path, doc_type, created_at, updated_at) "
                          "VALUES ('d', 'd.pdf', 'statement', 'x', 'x')")
                    .ok());
    ASSERT_TRUE(
        guard->connection()
            .exec("INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, "
                  "description, created_at, updated_at) VALUES ('t', 'd', 0, 100, 'out', 0, 'GRAB KL', 'x', 'x')")
            .ok());
  }
  auto shown = documents_detail(db, build_area_hooks().neighbours, "d.pdf");
  ASSERT_TRUE(shown.ok()) << shown.error();
  EXPECT_TRUE(shown->has_value());
  const Neighbours empty;
  EXPECT_THROW((void)documents_detail(db, empty, "d.pdf"), FatalFault);
  // As any fault under the lock does, it leaves the records refusing work for the run.
  EXPECT_EQ(with_database(db).error(), kDatabaseBusy);
}

}  // namespace
}  // namespace quill
