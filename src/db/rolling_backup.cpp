// Forgetting a document in the pre-upgrade copy too; see rolling_backup.h. Its own file, since it works on an
// attached copy and not on the live database.
#include "db/rolling_backup.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "db/compat.h"
#include "db/open.h"
#include "db/side_files.h"
#include "db/tidy_hook.h"

namespace quill {
namespace {

Status forget_in_attached(Connection& conn, const TidyHook& tidy, std::string_view relative) {
  const std::string path(relative);
  auto present = table_exists(conn, "rolling_backup", "documents");
  if (!present.ok()) return fail("could not read the backup: " + present.error(), present.code());
  if (!*present) return Status::Ok();
  if (Status s = conn.exec("PRAGMA rolling_backup.secure_delete = ON"); !s.ok()) return s;
  {
    // A reminder about the document would block the delete (its reference does
    // not cascade) and leave the forgotten document in the copy; the reminder
    // stays, about no document, as it does in the live database.
    auto removed = [&](const Failure& e) { return wrapped("could not remove " + path + " from the backup", e); };
    auto tx = Transaction::begin(conn);
    if (!tx.ok()) return removed(tx.failure());
    auto has_reminders = table_exists(conn, "rolling_backup", "reminders");
    if (!has_reminders.ok()) return removed(has_reminders.failure());
    if (*has_reminders) {
      auto r = conn.execute(
          "UPDATE rolling_backup.reminders SET document_id = NULL WHERE document_id IN "
          "(SELECT id FROM rolling_backup.documents WHERE path = ?1)",
          {path});
      if (!r.ok()) return removed(r.failure());
    }
    if (auto r = conn.execute("DELETE FROM rolling_backup.documents WHERE path = ?1", {path}); !r.ok())
      return removed(r.failure());
    // Committed before the detach: the engine cannot detach inside a transaction.
    if (Status c = tx->commit(); !c.ok()) return removed(c.failure());
  }
  if (auto t = tidy(conn, "rolling_backup"); !t.ok())
    return fail("could not remove " + path + "'s names from the backup: " + t.error(), t.code());
  return Status::Ok();
}

}  // namespace

void forget_in_rolling_backup(App& app, Connection& conn, std::string_view relative) {
  auto report = [&](const std::string& e) {
    std::fprintf(stderr, "could not forget %.*s in the backup: %s\n", static_cast<int>(relative.size()),
                 relative.data(), e.c_str());
  };
  auto db_path = database_path(app);
  if (!db_path.ok()) return report(db_path.error());
  const std::filesystem::path copy = pre_upgrade_copy_path(*db_path);
  std::error_code ec;
  if (!std::filesystem::exists(copy, ec)) return;
  // Without a KEY clause the copy opens with the live database's key.
  if (auto a = conn.execute("ATTACH DATABASE ?1 AS rolling_backup", {copy.string()}); !a.ok())
    return report("could not open the backup: " + a.error());
  Status s = forget_in_attached(conn, app.state<TidyHook>(), relative);
  Status detached = conn.exec("DETACH DATABASE rolling_backup");
  if (!s.ok()) return report(s.error());
  if (!detached.ok()) return report("could not close the backup: " + detached.error());
}

}  // namespace quill
