// Registration of the library commands: see library_commands.h.
#include "library/library_commands.h"

#include "app/command_binding.h"
#include "db/database.h"
#include "library/forget.h"
#include "library/import.h"
#include "library/library_root.h"
#include "library/listing.h"
#include "library/notes.h"
#include "library/open_rename.h"
#include "library/trash.h"

namespace quill {

// Fills the command table, tying each name the page may call to the function that does the work.
// The quoted strings after a function are the keys its arguments are read from; functions without
// any take nothing from the page.
void register_library_commands(CommandTable& table) {
  table.add("library_first_run", command(library_first_run));
  // Fails while no folder is chosen and the default one is absent, a state library_first_run
  // answers with a proposal instead.
  table.add("library_root", command(library_root));
  table.add("library_check_root", command(library_check_root, "path"));
  table.add("library_choose_root", command(library_choose_root, "path"));
  table.add("library_set_root", command(library_set_root, "newRoot"));
  table.add("library_list_files", command(library_list_files));
  // Keys follow the parameter order source, on_conflict, allow_duplicate, while App and Database
  // have none. The last two are optional, so a first call can leave both questions open.
  table.add("library_import_file", command(library_import_file, "source", "onConflict", "allowDuplicate"));
  table.add("library_new_note", command(library_new_note, "title"));
  table.add("library_read_text", command(library_read_text, "relative"));
  table.add("library_write_text", command(library_write_text, "relative", "contents"));
  table.add("library_write_copy", command(library_write_copy, "relative", "contents"));
  table.add("library_open", command(library_open, "relative"));
  table.add("library_reveal", command(library_reveal, "relative"));
  table.add("library_rename", command(library_rename, "relative", "newStem"));
  table.add("library_trash", command(library_trash, "relative"));
  table.add("library_restore", command(library_restore, "trashId"));
  table.add("library_trash_list", command(library_trash_list));
  table.add("library_trash_delete", command(library_trash_delete, "trashId", "keepFigures"));
  table.add("library_trash_empty", command(library_trash_empty));
  table.add("library_forget", command(library_forget, "relative"));
}

}  // namespace quill
