// Opening, revealing and renaming: see open_rename.h.
#include "library/open_rename.h"

#include <filesystem>

#include "app/change_events.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "library/file_ops.h"
#include "library/folder_fd.h"
#include "library/library_root.h"
#include "library/names.h"

namespace quill {
namespace fs = std::filesystem;
namespace {

// Hands a library file to the platform's shell, or gives it a new name in its own folder. Opening
// and revealing share one path, which resolves the file inside the library first and differs only
// in the final platform call. A rename builds the new name, resolves both ends, opens their parent
// folders and moves the entry between them. The log row and the change event come only after the
// move has succeeded, so a refused rename leaves neither.
enum class Shell { Open, Reveal };

Status hand_to_shell(App& app, const std::string& relative, Shell shell) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  auto path = resolve_in_folder(*folder, relative);
  if (!path.ok()) return path.failure();
  return shell == Shell::Open ? app.platform().open_path(*path) : app.platform().reveal_path(*path);
}

}  // namespace

Status library_open(App& app, const std::string& relative) {
  return hand_to_shell(app, relative, Shell::Open);
}
Status library_reveal(App& app, const std::string& relative) {
  return hand_to_shell(app, relative, Shell::Reveal);
}

Result<std::string> library_rename(App& app, Database& db, const std::string& relative, const std::string& new_stem) {
  auto folder = library_folder(app);
  if (!folder.ok()) return folder.failure();
  // The entry itself: renaming a link renames the link, not the file it points to.
  auto current = resolve_entry_in_folder(*folder, relative);
  if (!current.ok()) return current.failure();
  const std::string stem = trim_white_space(new_stem);
  if (stem.empty()) return fail("a file needs a name");
  const auto ext = file_extension(current->filename().string());
  // The caller gives only the stem and the old extension is kept: "plan.md" with the new stem "
  // Budget " becomes "Budget.md".
  const std::string new_name = ext ? stem + "." + *ext : stem;
  const fs::path parent = fs::path(relative).parent_path();
  const std::string new_relative = parent.empty() ? new_name : (parent / new_name).string();
  auto target = resolve_new_in_folder(*folder, new_relative);
  if (!target.ok()) return target.failure();
  const std::string reply = to_forward_slashes(new_relative);
  // An unchanged name must answer before the check for a taken name, which would otherwise find
  // the file itself and refuse.
  if (*target == *current) return reply;
  const std::string taken = std::string("\"").append(lossy_utf8(target->filename().string())) + "\" already exists";
  // Both folders are held open, each reached without following a link, so
  // the rename stays inside the library whatever is swapped meanwhile.
  auto from = open_parent_in(*folder, *current);
  if (!from.ok()) return from.failure();
  auto to = open_parent_in(*folder, *target);
  if (!to.ok()) return to.failure();
  if (entry_exists_at(to->folder.get(), to->name)) return fail(taken);
  // The check above cannot rule out a name taken just afterwards, so the move itself refuses to
  // replace, and a second look tells that case from other failures.
  if (Status s = rename_noreplace_at(from->folder.get(), from->name, to->folder.get(), to->name); !s.ok()) {
    if (entry_exists_at(to->folder.get(), to->name)) return fail(taken);
    return s.failure();
  }
  if (auto guard = with_database(db); guard.ok())
    log_action(guard->connection(), ActionKind::Rename, reply, "renamed from " + relative);
  emit_changed(app, {ChangeTopic::Files, ChangeTopic::Documents});
  return reply;
}

}  // namespace quill
