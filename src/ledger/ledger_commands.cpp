#include "ledger/ledger_commands.h"

#include "db/database.h"
#include "documents/neighbours.h"
#include "ledger/accounts.h"
#include "ledger/attachments.h"
#include "ledger/categories.h"
#include "ledger/rule_commands.h"
#include "ledger/rules.h"

namespace quill {
namespace {

void register_account_commands(CommandTable& table) {
  table.add("accounts_list", [](Invocation& in) { return reply_with(accounts_list(in.app().state<Database>())); });
  table.add("accounts_create", [](Invocation& in) {
    std::string label, currency;
    std::optional<std::string> bank, account_number;
    if (Status s = in.args("label", label, "bank", bank, "accountNumber", account_number, "currency", currency);
        !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(accounts_create(in.app(), in.app().state<Database>(), label, bank, account_number, currency));
  });
  table.add("accounts_update", [](Invocation& in) {
    std::string id, label, currency;
    std::optional<std::string> bank, account_number;
    if (Status s =
            in.args("id", id, "label", label, "bank", bank, "accountNumber", account_number, "currency", currency);
        !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(accounts_update(in.app(), in.app().state<Database>(), id, label, bank, account_number, currency));
  });
  table.add("accounts_remove", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(accounts_remove(in.app(), in.app().state<Database>(), id));
  });
  // Needs no database, so it answers while the application is locked.
  table.add("accounts_suggested_currencies",
            [](Invocation&) { return CommandReply::ok(ReplyJson(accounts_suggested_currencies())); });
}

void register_attachment_commands(CommandTable& table) {
  table.add("attachments_check", [](Invocation& in) {
    std::vector<std::string> sources;
    if (Status s = in.args("sources", sources); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(attachments_check(sources));
  });
  table.add("attachments_link", [](Invocation& in) {
    std::vector<std::string> relatives, ids;
    if (Status s = in.args("relatives", relatives, "transactionIds", ids); !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(attachments_link(in.app(), in.app().state<Database>(), relatives, ids));
  });
  table.add("attachments_linked", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(attachments_linked(in.app().state<Database>(), relative));
  });
  table.add("attachments_unlink", [](Invocation& in) {
    std::string relative, id;
    if (Status s = in.args("relative", relative, "transactionId", id); !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(attachments_unlink(in.app(), in.app().state<Database>(), relative, id));
  });
  table.add("attachments_preview", [](Invocation& in) {
    std::string relative;
    if (Status s = in.args("relative", relative); !s.ok()) return CommandReply::rejected(s.error());
    auto bytes = attachments_preview(in.app(), relative);
    if (!bytes.ok()) return CommandReply::rejected(bytes.error());
    return CommandReply::raw(std::move(*bytes));
  });
}

void register_category_commands(CommandTable& table) {
  table.add("categories_list", [](Invocation& in) { return reply_with(categories_list(in.app().state<Database>())); });
  table.add("categories_create", [](Invocation& in) {
    std::string name;
    bool shared = false;
    if (Status s = in.args("name", name, "shared", shared); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(categories_create(in.app(), in.app().state<Database>(), name, shared));
  });
  table.add("categories_update", [](Invocation& in) {
    std::string id, name;
    bool shared = false;
    if (Status s = in.args("id", id, "name", name, "shared", shared); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(categories_update(in.app(), in.app().state<Database>(), id, name, shared));
  });
  table.add("categories_remove", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(categories_remove(in.app(), in.app().state<Database>(), id));
  });
  table.add("categories_assign", [](Invocation& in) {
    std::vector<std::string> ids;
    std::optional<std::string> category_id;
    if (Status s = in.args("transactionIds", ids, "categoryId", category_id); !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(categories_assign(in.app(), in.app().state<Database>(), ids, category_id));
  });
}

void register_rule_commands(CommandTable& table) {
  table.add("rules_list", [](Invocation& in) { return reply_with(rules_list(in.app().state<Database>())); });
  table.add("rules_preview", [](Invocation& in) {
    std::string phrase;
    std::vector<std::string> ids;
    if (Status s = in.args("phrase", phrase, "transactionIds", ids); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(rules_preview(in.app().state<Database>(), phrase, ids));
  });
  table.add("rules_matched", [](Invocation& in) {
    std::vector<std::string> ids;
    std::optional<std::string> proposed;
    if (Status s = in.args("transactionIds", ids, "proposed", proposed); !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(rules_matched(in.app().state<Database>(), ids, proposed));
  });
  table.add("rules_create", [](Invocation& in) {
    std::string phrase, category_id;
    if (Status s = in.args("phrase", phrase, "categoryId", category_id); !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(rules_create(in.app(), in.app().state<Database>(), phrase, category_id));
  });
  table.add("rules_move", [](Invocation& in) {
    std::string id, category_id;
    if (Status s = in.args("id", id, "categoryId", category_id); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(rules_move(in.app(), in.app().state<Database>(), id, category_id));
  });
  table.add("rules_follow", [](Invocation& in) {
    std::vector<std::string> ids;
    if (Status s = in.args("transactionIds", ids); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(rules_follow(in.app(), in.app().state<Database>(), ids));
  });
  table.add("rules_remove", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(rules_remove(in.app(), in.app().state<Database>(), id));
  });
  table.add("rules_file", [](Invocation& in) {
    std::vector<std::string> filing, following;
    std::optional<std::string> category_id, phrase;
    if (Status s = in.args("filing", filing, "categoryId", category_id, "phrase", phrase, "following", following);
        !s.ok())
      return CommandReply::rejected(s.error());
    return reply_with(rules_file(in.app(), in.app().state<Database>(), filing, category_id, phrase, following));
  });
}

}  // namespace

void register_ledger_commands(CommandTable& table) {
  register_account_commands(table);
  register_attachment_commands(table);
  register_category_commands(table);
  register_rule_commands(table);
}

void install_ledger_startup(StartupHooks&) {
  neighbours::set_category_rules_hook(
      [](Connection& conn, const std::optional<std::string>& document_id) -> Result<int64_t> {
        auto changed = apply_category_rules(conn, document_id);
        if (!changed.ok()) return changed.failure();
        return static_cast<int64_t>(*changed);
      });
}

}  // namespace quill
