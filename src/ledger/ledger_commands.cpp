// Registration of the ledger area's commands and its part of start-up; see ledger_commands.h. The work lives in
// the files it names; this one only binds them.
#include "ledger/ledger_commands.h"

#include "app/command_binding.h"
#include "db/database.h"
#include "ledger/accounts.h"
#include "ledger/attachments.h"
#include "ledger/categories.h"
#include "ledger/ledger_list.h"
#include "ledger/rule_commands.h"
#include "ledger/rules.h"

namespace quill {
namespace {

// The preview is answered as the image's bytes, not as JSON.
CommandReply preview_as_bytes(App& app, const std::string& relative) {
  auto bytes = attachments_preview(app, relative);
  // A failed read becomes a rejected reply carrying its failure, so the bytes are touched only
  // once they are known to exist.
  if (!bytes.ok()) return CommandReply::rejected(bytes.failure());
  return CommandReply::raw(std::move(*bytes));
}

// The names after each function are the argument names the page sends. They stand in the order of
// the parameters left after App and Database, so changing a parameter list means changing its
// names here too.
void register_account_commands(CommandTable& table) {
  table.add("accounts_list", command(accounts_list));
  table.add("accounts_create", command(accounts_create, "label", "bank", "accountNumber", "currency"));
  table.add("accounts_update", command(accounts_update, "id", "label", "bank", "accountNumber", "currency"));
  table.add("accounts_remove", command(accounts_remove, "id"));
  // Needs no database, so it answers while the application is locked.
  table.add("accounts_suggested_currencies", command(accounts_suggested_currencies));
}

void register_attachment_commands(CommandTable& table) {
  table.add("attachments_check", command(attachments_check, "sources"));
  table.add("attachments_link", command(attachments_link, "relatives", "transactionIds"));
  table.add("attachments_linked", command(attachments_linked, "relative"));
  table.add("attachments_unlink", command(attachments_unlink, "relative", "transactionId"));
  // Bound through the wrapper above instead of directly, because the reply has to be built by hand
  // as raw bytes.
  table.add("attachments_preview", command(preview_as_bytes, "relative"));
}

void register_category_commands(CommandTable& table) {
  table.add("categories_list", command(categories_list));
  table.add("categories_create", command(categories_create, "name", "shared"));
  table.add("categories_update", command(categories_update, "id", "name", "shared"));
  table.add("categories_remove", command(categories_remove, "id"));
  // The second argument is optional in categories_assign: without a category the listed
  // transactions are filed under none.
  table.add("categories_assign", command(categories_assign, "transactionIds", "categoryId"));
}

void register_rule_commands(CommandTable& table) {
  table.add("rules_list", command(rules_list));
  table.add("rules_preview", command(rules_preview, "phrase", "transactionIds"));
  table.add("rules_matched", command(rules_matched, "transactionIds", "proposed"));
  table.add("rules_create", command(rules_create, "phrase", "categoryId"));
  table.add("rules_move", command(rules_move, "id", "categoryId"));
  table.add("rules_follow", command(rules_follow, "transactionIds"));
  table.add("rules_remove", command(rules_remove, "id"));
  // "filing" and "following" are both lists of transaction ids, and "categoryId" and "phrase" are
  // both optional texts. Swapping two names of a pair would still compile, but would file the
  // wrong rows or take a category id for a phrase, so keep them in the order of rules_file's
  // parameters.
  table.add("rules_file", command(rules_file, "filing", "categoryId", "phrase", "following"));
}

}  // namespace

void register_ledger_commands(CommandTable& table) {
  table.add("ledger_list", command(ledger_list));
  register_account_commands(table);
  register_attachment_commands(table);
  register_category_commands(table);
  register_rule_commands(table);
}

}  // namespace quill
