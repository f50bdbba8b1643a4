// An AI-sharing test: the documents fixture (a real database, the command
// table) with this run's SharingSession, the clock fixed at 2026-06-15 12:00
// UTC, the test-build command that answers a fact request as a client would
// get it, and writers of grants through the real commands.
#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "documents/documents_fixture.h"
#include "sharing/consent.h"
#include "sharing/grants.h"
#include "sharing/sharing_commands.h"

namespace quill::testing {

inline constexpr uint64_t kSharingNow = 1781524800;  // 2026-06-15T12:00:00Z

class SharingTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    session = &app().manage<SharingSession>(SharingSession{"run-1"});
    asking = &app().manage<Asking>();
    health = &app().manage<BridgeHealth>();
    register_sharing_automation_commands(table);
  }

  // The client of `program`, recorded as its first request would record it.
  std::string connect(const std::optional<std::string>& program) {
    auto guard = with_database(*db);
    auto id = note_connecting_client(guard->connection(), program);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : std::string();
  }

  // sharing_set_grant with `args` over a grant that allows everything, for good.
  nlohmann::json grant(const std::string& client, nlohmann::json args = nlohmann::json::object()) {
    nlohmann::json full = {{"clientId", client},     {"tier", "real"},
                           {"allAccounts", true},    {"accountIds", nlohmann::json::array()},
                           {"window", nullptr},      {"duration", "until_off"},
                           {"shareCategories", true}};
    for (auto& [key, value] : args.items()) full[key] = value;
    return run_ok("sharing_set_grant", full);
  }

  // The text a client of `program` receives for `tool`.
  std::string ask(const std::string& tool, const std::string& program = "Claude Desktop") {
    Answer a = run("automation_sharing_answer", {{"program", program}, {"ask", tool}});
    EXPECT_EQ(a.kind, CommandReply::Kind::Json) << a.text;
    return a.kind == CommandReply::Kind::Json ? nlohmann::json::parse(a.text).get<std::string>() : a.text;
  }

  // Every disclosure row's columns joined by "|", oldest first.
  std::vector<std::string> disclosure_rows() {
    std::vector<std::string> out;
    auto guard = with_database(*db);
    Status s = guard->connection().each_row(
        "SELECT outcome || '|' || tier || '|' || summary || '|' || COALESCE(scope, '') FROM disclosures "
        "ORDER BY rowid",
        {}, [&](const Statement& row) { out.push_back(row.column_text(0)); });
    EXPECT_TRUE(s.ok());
    return out;
  }

  TEST_ScopedClock clock{[this] { return now; }};
  uint64_t now = kSharingNow;
  SharingSession* session = nullptr;
  Asking* asking = nullptr;
  BridgeHealth* health = nullptr;
};

}  // namespace quill::testing
