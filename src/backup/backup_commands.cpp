#include "backup/backup_commands.h"

#include <sodium.h>

#include "app/secret.h"
#include "backup/check.h"
#include "backup/csv_export.h"
#include "backup/make.h"

namespace quill {
namespace {

// The three arguments of the commands that take a secret, the secret read
// straight into a wiping holder.
struct SecretArgs {
  std::string path;
  SecretText secret;
  bool recovery = false;
};

Status read_secret_args(Invocation& in, const char* path_key, SecretArgs& out) {
  std::string secret;
  Status s = in.args(path_key, out.path, "secret", secret, "recovery", out.recovery);
  out.secret.mutable_str() = secret;
  sodium_memzero(secret.data(), secret.capacity());
  return s;
}

}  // namespace

void register_backup_commands(CommandTable& table) {
  table.add("backup_make", Runs::Async, [](Invocation& in) {
    SecretArgs a;
    if (Status s = read_secret_args(in, "destination", a); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(backup_make(in.app(), a.path, a.secret.str(), a.recovery));
  });
  table.add("backup_check", Runs::Async, [](Invocation& in) {
    SecretArgs a;
    if (Status s = read_secret_args(in, "source", a); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(backup_check(in.app(), a.path, a.secret.str(), a.recovery));
  });
  table.add("backup_inspect", [](Invocation& in) {
    std::string source;
    if (Status s = in.arg("source", source); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(backup_inspect(source));
  });
  table.add("export_counts", [](Invocation& in) { return reply_with(export_counts(in.app().state<Database>())); });
  table.add("export_data", [](Invocation& in) {
    std::string folder;
    Choices choices;
    if (Status s = in.args("folder", folder, "choices", choices); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(export_data(in.app().state<Database>(), folder, choices));
  });
}

}  // namespace quill
