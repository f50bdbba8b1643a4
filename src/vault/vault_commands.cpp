#include "vault/vault_commands.h"

#include "db/database.h"
#include "vault/activity.h"
#include "vault/passphrase_judge.h"
#include "vault/vault_ops.h"

namespace quill {
namespace {

// Reads one secret argument straight into a wiping holder.
Status secret_arg(Invocation& in, std::string_view key, SecretText& out) {
  std::string text;
  Status s = in.arg(key, text);
  out.mutable_str() = text;
  sodium_memzero(text.data(), text.capacity());
  return s;
}

}  // namespace

void register_vault_commands(CommandTable& table) {
  table.add("vault_state",
            [](Invocation& in) { return reply_with(vault_state(in.app(), in.app().state<Database>())); });
  table.add("vault_protect", [](Invocation& in) {
    SecretText passphrase;
    if (Status s = secret_arg(in, "passphrase", passphrase); !s.ok()) return CommandReply::rejected(s.failure());
    auto text = vault_protect(in.app(), in.app().state<Database>(), passphrase.str());
    if (!text.ok()) return CommandReply::rejected(text.failure());
    SecretText held(std::move(*text));
    return CommandReply::ok(ReplyJson(held.str()));
  });
  table.add("vault_unlock", [](Invocation& in) {
    SecretText passphrase;
    if (Status s = secret_arg(in, "passphrase", passphrase); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(vault_unlock(in.app(), in.app().state<Database>(), passphrase.str()));
  });
  table.add("vault_unlock_with_recovery", [](Invocation& in) {
    SecretText recovery;
    if (Status s = secret_arg(in, "recovery", recovery); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(vault_unlock_with_recovery(in.app(), in.app().state<Database>(), recovery.str()));
  });
  table.add("vault_verify", [](Invocation& in) {
    SecretText passphrase;
    if (Status s = secret_arg(in, "passphrase", passphrase); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(vault_verify(in.app(), passphrase.str()));
  });
  table.add("vault_lock", [](Invocation& in) { return reply_with(vault_lock(in.app(), in.app().state<Database>())); });
  table.add("vault_change_passphrase", [](Invocation& in) {
    SecretText old_passphrase, new_passphrase;
    if (Status s = secret_arg(in, "old", old_passphrase); !s.ok()) return CommandReply::rejected(s.failure());
    if (Status s = secret_arg(in, "new", new_passphrase); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(vault_change_passphrase(in.app(), old_passphrase.str(), new_passphrase.str()));
  });
  table.add("vault_reset_passphrase", [](Invocation& in) {
    SecretText recovery, new_passphrase;
    if (Status s = secret_arg(in, "recovery", recovery); !s.ok()) return CommandReply::rejected(s.failure());
    if (Status s = secret_arg(in, "new", new_passphrase); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(vault_reset_passphrase(in.app(), recovery.str(), new_passphrase.str()));
  });
  table.add("vault_judge", [](Invocation& in) {
    SecretText passphrase;
    if (Status s = secret_arg(in, "passphrase", passphrase); !s.ok()) return CommandReply::rejected(s.failure());
    auto sentence = judge_passphrase(passphrase.str());
    return CommandReply::ok(sentence ? ReplyJson(*sentence) : ReplyJson(nullptr));
  });
  table.add("vault_suggest", [](Invocation& in) {
    uint64_t words = 0;
    if (Status s = in.args("words", words); !s.ok()) return CommandReply::rejected(s.failure());
    auto suggestion = vault_suggest(words);
    if (!suggestion.ok()) return CommandReply::rejected(suggestion.failure());
    SecretText held(std::move(*suggestion));
    return CommandReply::ok(ReplyJson(held.str()));
  });
  table.add("idle_touch", [](Invocation& in) {
    idle_touch(in.app().state<Activity>());
    return CommandReply::ok(nullptr);
  });
  table.add("idle_setting", [](Invocation& in) { return CommandReply::ok(ReplyJson(idle_setting(in.app()))); });
  table.add("idle_set", [](Invocation& in) {
    int64_t minutes = 0;
    if (Status s = in.args("minutes", minutes); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(idle_set(in.app(), in.app().state<Database>(), minutes));
  });
}

}  // namespace quill
