#include "aliases/aliases_commands.h"

#include "aliases/contact_commands.h"
#include "aliases/contact_rule_commands.h"
#include "aliases/contact_rules.h"
#include "aliases/contact_tidy.h"
#include "db/tidy_hook.h"
#include "documents/neighbours.h"
#include "ledger/ledger_list.h"

namespace quill {
namespace {

// The database's tidy after opening, and the rules' hook of statement storing.
void install_contact_rules_hook() {
  neighbours::set_contact_rules_hook([](Connection& conn) { return apply_contact_rules(conn); });
  set_tidy_hook([](Connection& conn, std::string_view schema) { return tidy_contact_lines(conn, schema); });
}

CommandReply rejected(const Status& s) {
  return CommandReply::rejected(s.error());
}

}  // namespace

void install_aliases_startup(StartupHooks&) {
  install_contact_rules_hook();
}

void register_aliases_commands(CommandTable& table) {
  install_contact_rules_hook();

  table.add("ledger_list", [](Invocation& in) { return reply_with(ledger_list(in.app().state<Database>())); });
  table.add("contacts_list", [](Invocation& in) { return reply_with(contacts_list(in.app().state<Database>())); });
  table.add("contacts_share", [](Invocation& in) {
    std::vector<std::string> descriptions, following;
    std::optional<std::string> contact, phrase;
    if (Status s = in.args("descriptions", descriptions, "contact", contact, "phrase", phrase, "following", following);
        !s.ok())
      return rejected(s);
    return reply_with(contacts_share(in.app(), in.app().state<Database>(), descriptions, contact, phrase, following));
  });
  table.add("contacts_follow", [](Invocation& in) {
    std::vector<std::string> descriptions;
    if (Status s = in.args("descriptions", descriptions); !s.ok()) return rejected(s);
    return reply_with(contacts_follow(in.app(), in.app().state<Database>(), descriptions));
  });
  table.add("contacts_remove", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return rejected(s);
    return reply_with(contacts_remove(in.app(), in.app().state<Database>(), id));
  });
  table.add("contacts_unname", [](Invocation& in) {
    std::vector<std::string> descriptions;
    if (Status s = in.args("descriptions", descriptions); !s.ok()) return rejected(s);
    return reply_with(contacts_unname(in.app(), in.app().state<Database>(), descriptions));
  });
  table.add("contacts_nickname", [](Invocation& in) {
    std::string contact;
    std::optional<std::string> nickname;
    if (Status s = in.args("contact", contact, "nickname", nickname); !s.ok()) return rejected(s);
    return reply_with(contacts_nickname(in.app(), in.app().state<Database>(), contact, nickname));
  });
  table.add("contacts_rule_add", [](Invocation& in) {
    std::string phrase, contact;
    if (Status s = in.args("phrase", phrase, "contact", contact); !s.ok()) return rejected(s);
    return reply_with(contacts_rule_add(in.app(), in.app().state<Database>(), phrase, contact));
  });
  table.add("contacts_rule_remove", [](Invocation& in) {
    std::string id;
    if (Status s = in.args("id", id); !s.ok()) return rejected(s);
    return reply_with(contacts_rule_remove(in.app(), in.app().state<Database>(), id));
  });
  table.add("contacts_rule_matched", [](Invocation& in) {
    std::vector<std::string> descriptions;
    std::optional<std::string> proposed;
    if (Status s = in.args("descriptions", descriptions, "proposed", proposed); !s.ok()) return rejected(s);
    return reply_with(contacts_rule_matched(in.app().state<Database>(), descriptions, proposed));
  });
  table.add("contacts_rule_preview", [](Invocation& in) {
    std::string phrase;
    std::vector<std::string> descriptions;
    if (Status s = in.args("phrase", phrase, "descriptions", descriptions); !s.ok()) return rejected(s);
    return reply_with(contacts_rule_preview(in.app().state<Database>(), phrase, descriptions));
  });
}

}  // namespace quill
