// Registration of the vault and idle commands; see vault_commands.h. The work is vault_ops.cpp's, activity.cpp's and
// passphrase_judge.cpp's; this file binds it and takes each secret argument into a SecretText.
#include "vault/vault_commands.h"

#include "app/command_binding.h"
#include "base/secret.h"
#include "db/database.h"
#include "vault/activity.h"
#include "vault/passphrase_judge.h"
#include "vault/vault_ops.h"

namespace quill {
namespace {

// A secret the page is answered with (a recovery key, a suggested passphrase):
// the core's own copy is wiped once the reply holds it.
CommandReply reply_secret(Result<std::string> text) {
  if (!text.ok()) return CommandReply::rejected(text.failure());
  SecretText held(std::move(*text));
  return CommandReply::ok(ReplyJson(held.str()));
}

CommandReply protect_answering_key(App& app, Database& db, std::string_view passphrase) {
  return reply_secret(vault_protect(app, db, passphrase));
}

CommandReply suggest_answering_secret(uint64_t words) {
  return reply_secret(vault_suggest(words));
}

// The judgement's sentence, or null for a passphrase good enough.
ReplyJson judge_answering_sentence(std::string_view passphrase) {
  auto sentence = judge_passphrase(passphrase);
  return sentence ? ReplyJson(*sentence) : ReplyJson(nullptr);
}

}  // namespace

// Secrets are read as views of the call's own arguments (command_binding.h),
// which the Invocation wipes when the call is done.
void register_vault_commands(CommandTable& table) {
  table.add("vault_state", command(vault_state));
  table.add("vault_protect", command(protect_answering_key, "passphrase"));
  table.add("vault_unlock", command(vault_unlock, "passphrase"));
  table.add("vault_unlock_with_recovery", command(vault_unlock_with_recovery, "recovery"));
  table.add("vault_verify", command(vault_verify, "passphrase"));
  table.add("vault_lock", command(vault_lock));
  table.add("vault_change_passphrase", command(vault_change_passphrase, "old", "new"));
  table.add("vault_reset_passphrase", command(vault_reset_passphrase, "recovery", "new"));
  table.add("vault_judge", command(judge_answering_sentence, "passphrase"));
  table.add("vault_suggest", command(suggest_answering_secret, "words"));
  table.add("idle_touch", command(idle_touch));
  table.add("idle_setting", command(idle_setting));
  table.add("idle_set", command(idle_set, "minutes"));
}

}  // namespace quill
