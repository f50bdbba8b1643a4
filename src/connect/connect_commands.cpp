// Registration of the connect screen's commands; see connect_commands.h. The work is connect_targets.cpp's; this
// file only binds it to the command table.
#include "connect/connect_commands.h"

#include "connect/connect_targets.h"

namespace quill {

void register_connect_commands(CommandTable& table) {
  table.add("connect_targets", [](Invocation& in) { return reply_with(connect_targets(in.app())); });
  table.add("connect_client", [](Invocation& in) {
    std::string key;
    if (Status s = in.args("key", key); !s.ok()) return CommandReply::rejected(s.failure());
    return reply_with(connect_client(in.app(), in.app().state<Database>(), key));
  });
}

}  // namespace quill
