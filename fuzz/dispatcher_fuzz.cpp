// Feeds arbitrary bytes to the dispatcher as a command name and a JSON
// argument object: any input must end in one answer, never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/dispatcher.h"
#include "db/database.h"
#include "platform/headless_platform.h"
#include "root/area_hooks.h"

namespace {

// Stands in for the desktop: opening a link or changing autostart reports success and does
// nothing. run_async runs the task on the calling thread before it returns, so an answer given
// from such a task is counted within the same input.
class QuietPlatform : public quill::HeadlessPlatform {
 public:
  quill::Status open_url(std::string_view) override { return quill::Status::Ok(); }
  quill::Status autostart_enable() override { return quill::Status::Ok(); }
  quill::Status autostart_disable() override { return quill::Status::Ok(); }
  quill::Result<bool> autostart_enabled() override { return false; }
  void run_async(std::function<void()> task) override { task(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The app and the table are built on the first input and kept for the whole process, so state
  // can carry over from one input to the next.
  static quill::App* app = [] {
    auto* a = new quill::App(std::make_unique<QuietPlatform>(), {"quillomere"});
    quill::manage_area_hooks(*a);
    a->manage<quill::Database>();  // locked: commands answer without touching disk
    return a;
  }();
  static const quill::CommandTable table = quill::build_command_table();
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Without a newline the whole input is the name and no arguments are passed.
  const size_t split = input.find('\n');
  std::string name = input.substr(0, split);
  auto names = table.names();
  // A leading digit picks a real command, as random bytes seldom spell one: with 4 names, "7"
  // gives index 7 % 4 = 3.
  if (!names.empty() && !name.empty() && name[0] >= '0' && name[0] <= '9')
    name = names[static_cast<size_t>(name[0] - '0') % names.size()];
  std::optional<nlohmann::json> args;
  if (split != std::string::npos) {
    args = nlohmann::json::parse(input.substr(split + 1), nullptr, false);
    if (args->is_discarded()) args = std::nullopt;
  }
  int answers = 0;
  quill::dispatch_command(*app, table, name, std::move(args), [&](quill::Answer) { ++answers; });
  if (answers > 1) __builtin_trap();
  return 0;
}
