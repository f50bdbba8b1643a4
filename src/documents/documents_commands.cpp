// Registration of the documents area's commands; see documents_commands.h. The work lives in the files it names;
// this one only binds each to the command table.
#include "documents/documents_commands.h"

#include "app/command_binding.h"
#include "base/secret.h"
#include "db/database.h"
#include "documents/account.h"
#include "documents/detail.h"
#include "documents/money_context.h"
#include "documents/reading.h"
#include "documents/reading_queue.h"
#include "documents/records.h"
#include "documents/reminders.h"
#include "documents/review.h"
#include "documents/search.h"
#include "documents/twins.h"

namespace quill {

// Fills the command table for the documents area and does none of the work itself. Entries made
// through command() pair a function with the names of the arguments it takes, while document_types
// and documents_detail use lambdas written out here. In those that can fail, a failure becomes a
// rejected reply at the point where it occurs. A second, separate function adds one command that
// steers the Reader state through its task hook, and the first never calls it.
void register_documents_commands(CommandTable& table) {
  table.add("document_types", [](Invocation&) { return CommandReply::ok(ReplyJson(document_types())); });
  table.add("documents_read", command(documents_read, "relative"));
  table.add("documents_unlock", command(documents_unlock, "relative", "password"));
  table.add("documents_set_type", command(documents_set_type, "relative", "docType"));
  table.add("queue_add", command(queue_add, "paths"));
  table.add("queue_status", command(queue_status));
  table.add("documents_confirm", command(documents_confirm, "relative"));
  table.add("documents_discard", command(documents_discard, "relative"));
  table.add("documents_restore", command(documents_restore, "relative"));
  // The names stand in the order in which documents_edit_row takes its values, so a change to that
  // function's parameters has to be matched here.
  table.add("documents_edit_row",
            command(documents_edit_row, "relative", "position", "occurredOn", "description", "amount", "direction"));
  table.add("documents_remove_row", command(documents_remove_row, "relative", "position"));
  table.add("documents_list", command(documents_list));
  // A missing document answers null rather than an empty record.
  table.add("documents_detail", [](Invocation& in) {
    std::string relative;
    // A missing or malformed argument ends the command here, before the database state is fetched.
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    // The answer has two layers: a Result that may hold a failure, and inside it an optional that
    // is empty when there is no such document.
    auto detail = documents_detail(in.app().state<Database>(), in.app().state<Neighbours>(), relative);
    if (!detail.ok()) return CommandReply::rejected(detail.failure());
    // Looked at only after ok(), since a failed Result holds no optional to ask. The double
    // dereference below then unwraps the Result first and the optional second.
    if (!detail->has_value()) return CommandReply::ok(nullptr);
    return CommandReply::ok(ReplyJson(**detail));
  });
  table.add("documents_set_account", command(documents_set_account, "relative", "accountId"));
  table.add("documents_account_suggestion", command(documents_account_suggestion, "relative"));
  table.add("documents_search", command(documents_search, "query"));
  table.add("reminders_list", command(reminders_list));
  table.add("reminders_create", command(reminders_create, "title", "dueAt", "documentId"));
  table.add("reminders_complete", command(reminders_complete, "id"));
  table.add("reminders_remove", command(reminders_remove, "id"));
  table.add("reminders_announce", command(reminders_announce, "id"));
  table.add("money_context", command(money_context_reply));
}

void register_documents_automation_commands(CommandTable& table) {
  table.add("automation_keep_reader_busy", [](Invocation& in) {
    std::string path;
    if (Status s = in.arg("path", path); !s.ok()) return CommandReply::rejected(s.failure());
    // Needs the Reader that the manage_reader start-up hook creates, so the command can only run
    // after that hook.
    Reader& reader = in.app().state<Reader>();
    // The hook is set only while no reader thread runs.
    reader.TEST_wait_stopped();
    // The path is captured by value because the hook is called after this handler and its local
    // string are gone. The match is on the exact string: with "a/b.pdf" set, a queued "a/b.pdf"
    // sleeps and "a/B.pdf" is read as usual.
    reader.TEST_set_task_hook(
        [path](const std::string& queued) { return queued == path ? ReaderTask::TEST_Sleep : ReaderTask::Read; });
    // The reply says only that the hook is set; it doesn't wait for the path to be queued or read.
    return CommandReply::ok(nullptr);
  });
}

}  // namespace quill
