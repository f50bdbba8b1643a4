#include "documents/documents_commands.h"

#include "app/secret.h"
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

void register_documents_commands(CommandTable& table) {
  table.add("document_types", [](Invocation&) { return CommandReply::ok(ReplyJson(document_types())); });
  table.add("documents_read", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(documents_read(in.app(), in.app().state<Database>(), relative));
  });
  table.add("documents_unlock", [](Invocation& in) {
    std::string relative;
    SecretText password;
    if (Status s = in.args("relative", relative, "password", password.mutable_str()); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(documents_unlock(in.app(), in.app().state<Database>(), relative, password));
  });
  table.add("documents_set_type", [](Invocation& in) {
    std::string relative, doc_type;
    if (Status s = in.args("relative", relative, "docType", doc_type); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(documents_set_type(in.app(), in.app().state<Database>(), relative, doc_type));
  });
  table.add("queue_add", [](Invocation& in) {
    std::vector<std::string> paths;
    if (Status s = in.args("paths", paths); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(queue_add(in.app(), paths));
  });
  table.add("queue_status", [](Invocation& in) { return reply_with(queue_status(in.app())); });
  table.add("documents_confirm", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(documents_confirm(in.app(), in.app().state<Database>(), relative));
  });
  table.add("documents_discard", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(documents_discard(in.app(), in.app().state<Database>(), relative));
  });
  table.add("documents_restore", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(documents_restore(in.app(), in.app().state<Database>(), relative));
  });
  table.add("documents_edit_row", [](Invocation& in) {
    std::string relative, direction;
    int64_t position = 0, amount = 0;
    std::optional<std::string> occurred_on, description;
    if (Status s = in.args("relative", relative, "position", position, "occurredOn", occurred_on, "description",
                           description, "amount", amount, "direction", direction);
        !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(documents_edit_row(in.app(), in.app().state<Database>(), relative, position, occurred_on,
                                         description, amount, direction));
  });
  table.add("documents_remove_row", [](Invocation& in) {
    std::string relative;
    int64_t position = 0;
    if (Status s = in.args("relative", relative, "position", position); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(documents_remove_row(in.app(), in.app().state<Database>(), relative, position));
  });
  table.add("documents_list", [](Invocation& in) { return reply_with(documents_list(in.app().state<Database>())); });
  table.add("documents_detail", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    auto detail = documents_detail(in.app().state<Database>(), relative);
    if (!detail.ok()) return CommandReply::rejected(detail.failure());
    if (!detail->has_value()) return CommandReply::ok(nullptr);
    return CommandReply::ok(ReplyJson(**detail));
  });
  table.add("documents_set_account", [](Invocation& in) {
    std::string relative;
    std::optional<std::string> account_id;
    if (Status s = in.args("relative", relative, "accountId", account_id); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(documents_set_account(in.app(), in.app().state<Database>(), relative, account_id));
  });
  table.add("documents_account_suggestion", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(documents_account_suggestion(in.app().state<Database>(), relative));
  });
  table.add("documents_search", [](Invocation& in) {
    std::optional<std::string> query;
    if (Status s = in.args("query", query); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(documents_search(in.app(), in.app().state<Database>(), query));
  });
  table.add("reminders_list", [](Invocation& in) { return reply_with(reminders_list(in.app().state<Database>())); });
  table.add("reminders_create", [](Invocation& in) {
    std::string title, due_at;
    std::optional<std::string> document_id;
    if (Status s = in.args("title", title, "dueAt", due_at, "documentId", document_id); !s.ok())
      return CommandReply::rejected(s.failure());
    return reply_with(reminders_create(in.app(), in.app().state<Database>(), title, due_at, document_id));
  });
  table.add("reminders_complete", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(reminders_complete(in.app(), in.app().state<Database>(), id));
  });
  table.add("reminders_remove", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(reminders_remove(in.app(), in.app().state<Database>(), id));
  });
  table.add("reminders_announce", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(reminders_announce(in.app(), in.app().state<Database>(), id));
  });
  table.add("money_context", [](Invocation& in) { return reply_with(money_context(in.app().state<Database>())); });
}

}  // namespace quill
