// The application core's own commands; see core_commands.h. They belong to no single area, so they live with the
// composition.
#include "root/core_commands.h"

#include <sys/utsname.h>

#include <fstream>

#include "app/build_config.h"
#include "db/action_log.h"
#include "db/migrations.h"
#include "db/open.h"

namespace quill {
namespace {

// Only the fixed names "documents" and "transactions" are ever passed.
std::string count_live_rows(Connection& conn, const char* table) {
  // A table name cannot be a bound parameter in SQL, so it is joined into the text; that is why it
  // must stay one of the fixed names.
  auto n = conn.query_int64(std::string("SELECT COUNT(*) FROM ") + table + " WHERE deleted_at IS NULL");
  // A failed count becomes words, so support_details can go on, and a real 0 still reads as "0".
  return n.ok() ? std::to_string(*n) : "not available";
}

// Finds the first line that begins with the key and an equals sign. The match is anchored at the
// line's start, so "NAME" does not pick up PRETTY_NAME=. An absent key gives an empty string, the
// same as an empty value.
std::string os_release_field(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // For a last line without a newline this lands one past the end, which ends the loop.
    at = end + 1;
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    // Quotes come off only as a matching pair: "12" in quotes gives 12, while a single stray quote
    // stays. The size check keeps a lone quote character from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

}  // namespace

// The documents key is present even without a count, as null, so a reader can tell "unknown" from
// 0.
void to_json(nlohmann::ordered_json& j, const DbInfo& info) {
  j = nlohmann::ordered_json{{"path", info.path}, {"schema_version", info.schema_version}, {"documents", nullptr}};
  if (info.documents) j["documents"] = *info.documents;
}

std::string os_text() {
  std::ifstream in("/etc/os-release");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name = os_release_field(text, "NAME");
  std::string version = os_release_field(text, "VERSION_ID");
  // An unreadable file leaves the text empty and so ends up here too. When uname answers, it
  // replaces the version along with the name, so a kernel name is not paired with a distribution's
  // version.
  if (name.empty()) {
    utsname u{};
    if (uname(&u) == 0) {
      name = u.sysname;
      version = u.release;
    } else {
      name = "Linux";
    }
  }
  // Without a version the name stands alone, with no trailing space.
  return version.empty() ? name : name + " " + version;
}

std::string support_details(Database& db) {
  std::string text = std::string("Quillomere ") + kAppVersion + "\nOS: " + os_text() + "\n";
  auto guard = with_database(db);
  // The version and system lines are already in the text, so they are still reported when the
  // database cannot be had.
  if (!guard.ok()) return text + "Documents: not available (locked)\nTransactions: not available (locked)";
  return text + "Documents: " + count_live_rows(guard->connection(), "documents") +
         "\nTransactions: " + count_live_rows(guard->connection(), "transactions");
}

Result<DbInfo> db_info(App& app, Database& db) {
  auto guard = with_database(db);
  if (!guard.ok()) return guard.failure();
  auto path = database_path(app);
  if (!path.ok()) return path.failure();
  auto version = read_schema_version(guard->connection());
  if (!version.ok()) return version.failure();
  auto documents = guard->connection().query_int64("SELECT COUNT(*) FROM documents WHERE deleted_at IS NULL");
  // Only the count may fail without failing the whole answer: it becomes nullopt, while a missing
  // path or schema version has already returned a failure.
  return DbInfo{path->string(), *version, documents.ok() ? std::optional<int64_t>(*documents) : std::nullopt};
}

Result<bool> autostart_state(App& app) {
  auto enabled = app.platform().autostart_enabled();
  if (!enabled.ok())
    return fail("could not read whether Quillomere starts with the computer: " + enabled.error(), enabled.code());
  return enabled;
}

Result<bool> autostart_set(App& app, bool enabled) {
  if (enabled) {
    if (Status s = app.platform().autostart_enable(); !s.ok())
      return fail("could not set Quillomere to start with the computer: " + s.error(), s.code());
  } else {
    if (Status s = app.platform().autostart_disable(); !s.ok())
      return fail("could not stop Quillomere starting with the computer: " + s.error(), s.code());
  }
  // The state is read back from the platform rather than echoed from the argument, so a failed
  // read is reported as a failure even though the change itself went through.
  return autostart_state(app);
}

void register_core_commands(CommandTable& table) {
  table.add("activity_recent", [](Invocation& in) {
    std::optional<uint64_t> limit;
    if (Status s = in.args("limit", limit); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(activity_recent(in.app().state<Database>(), limit));
  });
  table.add("app_about", [](Invocation&) { return CommandReply::ok(ReplyJson{{"version", kAppVersion}}); });
  table.add("autostart_set", [](Invocation& in) {
    bool enabled = false;
    // Arguments that cannot be read are rejected before the platform is touched, so the false
    // above is never applied as a default.
    if (Status s = in.args("enabled", enabled); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(autostart_set(in.app(), enabled));
  });
  table.add("autostart_state", [](Invocation& in) { return reply_with(autostart_state(in.app())); });
  table.add("db_info", [](Invocation& in) { return reply_with(db_info(in.app(), in.app().state<Database>())); });
  // support_details answers a plain string and not a Result, so it is wrapped as ok directly
  // instead of through reply_with.
  table.add("support_details",
            [](Invocation& in) { return CommandReply::ok(support_details(in.app().state<Database>())); });
  table.add("support_forgot_passphrase", [](Invocation& in) {
    return reply_with(in.app().platform().open_url(std::string(kMakerWebsite) + "/forgot-passphrase"));
  });
}

}  // namespace quill
