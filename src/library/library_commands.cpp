// Registration of the library commands: see library_commands.h.
#include "library/library_commands.h"

#include "db/database.h"
#include "library/forget.h"
#include "library/import.h"
#include "library/library_root.h"
#include "library/listing.h"
#include "library/notes.h"
#include "library/open_rename.h"
#include "library/trash.h"

namespace quill {

void register_library_commands(CommandTable& table) {
  table.add("library_first_run", [](Invocation& in) { return reply_with(library_first_run(in.app())); });
  table.add("library_root", [](Invocation& in) { return reply_with(library_root(in.app())); });
  table.add("library_choose_root", [](Invocation& in) {
    std::string path;
    if (Status s = in.args("path", path); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_choose_root(in.app(), in.app().state<Database>(), path));
  });
  table.add("library_set_root", [](Invocation& in) {
    std::string new_root;
    if (Status s = in.args("newRoot", new_root); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_set_root(in.app(), new_root));
  });
  table.add("library_list_files",
            [](Invocation& in) { return reply_with(library_list_files(in.app(), in.app().state<Database>())); });
  table.add("library_import_file", [](Invocation& in) {
    std::string source;
    std::optional<OnConflict> on_conflict;
    std::optional<bool> allow_duplicate;
    if (Status s = in.args("source", source, "onConflict", on_conflict, "allowDuplicate", allow_duplicate); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(library_import_file(in.app(), in.app().state<Database>(), source, on_conflict, allow_duplicate));
  });
  table.add("library_new_note", [](Invocation& in) {
    std::string title;
    if (Status s = in.args("title", title); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_new_note(in.app(), in.app().state<Database>(), title));
  });
  table.add("library_read_text", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_read_text(in.app(), relative));
  });
  table.add("library_write_text", [](Invocation& in) {
    std::string relative, contents;
    if (Status s = in.args("relative", relative, "contents", contents); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(library_write_text(in.app(), relative, contents));
  });
  table.add("library_open", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_open(in.app(), relative));
  });
  table.add("library_reveal", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_reveal(in.app(), relative));
  });
  table.add("library_rename", [](Invocation& in) {
    std::string relative, new_stem;
    if (Status s = in.args("relative", relative, "newStem", new_stem); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(library_rename(in.app(), in.app().state<Database>(), relative, new_stem));
  });
  table.add("library_trash", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_trash(in.app(), in.app().state<Database>(), relative));
  });
  table.add("library_restore", [](Invocation& in) {
    std::string trash_id;
    if (Status s = in.args("trashId", trash_id); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_restore(in.app(), in.app().state<Database>(), trash_id));
  });
  table.add("library_trash_list", [](Invocation& in) { return reply_with(library_trash_list(in.app())); });
  table.add("library_trash_delete", [](Invocation& in) {
    std::string trash_id;
    bool keep_figures = false;
    if (Status s = in.args("trashId", trash_id, "keepFigures", keep_figures); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(library_trash_delete(in.app(), in.app().state<Database>(), trash_id, keep_figures));
  });
  table.add("library_trash_empty",
            [](Invocation& in) { return reply_with(library_trash_empty(in.app(), in.app().state<Database>())); });
  table.add("library_forget", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(library_forget(in.app(), in.app().state<Database>(), relative));
  });
}

}  // namespace quill
