// The backup and export commands of the page, and the steps the window tests hold them at; see backup_commands.h.
// The work is the backup's and the export's; this file says which runtime each command runs on.
#include "backup/backup_commands.h"

#include <sodium.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "app/change_events.h"
#include "backup/check.h"
#include "backup/csv_export.h"
#include "backup/make.h"
#include "backup/restore_apply.h"
#include "backup/restore_plan.h"
#include "backup/restore_prepare.h"
#include "backup/work_files.h"
#include "base/secret.h"
#include "base/thread_annotations.h"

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
    auto data = app_data_folder(in.app());
    return reply_with(data.ok() ? backup_inspect(source, *data) : backup_inspect(source));
  });
  table.add("backup_restore_prepare", Runs::Async, [](Invocation& in) {
    SecretArgs a;
    if (Status s = read_secret_args(in, "source", a); !s.ok()) return CommandReply::rejected(s.error());
    return reply_with(backup_restore_prepare(in.app(), a.path, a.secret.str(), a.recovery));
  });
  table.add("backup_restore_apply", Runs::Async, [](Invocation& in) {
    auto applied = backup_restore_apply(in.app());
    // Whatever the outcome, the page reads everything again.
    emit_all_changed(in.app());
    return reply_with(std::move(applied));
  });
  table.add("backup_restore_cancel", Runs::Async, [](Invocation& in) {
    backup_restore_cancel(in.app());
    return CommandReply::ok(nullptr);
  });
  table.add("backup_undo_copy", [](Invocation& in) {
    auto found = backup_undo_copy(in.app());
    if (!found.ok()) return CommandReply::rejected(found.failure());
    return CommandReply::ok(*found ? nlohmann::ordered_json(**found) : nlohmann::ordered_json(nullptr));
  });
  table.add("backup_restore_at_start", [](Invocation& in) {
    const Pending* pending = in.app().try_state<Pending>();
    if (pending == nullptr || !pending->at_start()) return CommandReply::ok(nullptr);
    nlohmann::ordered_json j;
    to_json(j, *pending->at_start());
    return CommandReply::ok(std::move(j));
  });
  table.add("export_counts", [](Invocation& in) { return reply_with(export_counts(in.app().state<Database>())); });
  table.add("export_data", [](Invocation& in) {
    std::string folder;
    Choices choices;
    if (Status s = in.args("folder", folder, "choices", choices); !s.ok()) return CommandReply::rejected(s.error());
    // The records of working files go where a backup's do; without that
    // folder the export still runs, its leftovers then cleared by nothing.
    auto data = in.app().platform().app_data_dir();
    return reply_with(
        export_data(in.app().state<Database>(), folder, choices, data.ok() ? *data : std::filesystem::path()));
  });
}

namespace {

// The obstacle the window test puts in a restore's way: at the named step of
// applying or finishing, the file at `path` is replaced by a folder holding
// one file, as a person or another program might do while files move.
std::mutex g_obstacle_mutex;
std::string g_obstacle_step;
std::string g_obstacle_path;

void obstacle_at_step(std::string_view step) {
  std::lock_guard<std::mutex> hold(g_obstacle_mutex);
  if (g_obstacle_step.empty() || step != g_obstacle_step) return;
  std::error_code ec;
  std::filesystem::remove(g_obstacle_path, ec);
  std::filesystem::create_directories(g_obstacle_path, ec);
  std::ofstream(std::filesystem::path(g_obstacle_path) / "in-the-way.txt") << "in the way";
  g_obstacle_step.clear();
}

// The hold the window test puts in a command's way: the first backup or
// restore step of that name waits there until the window has closed, so that
// a test quits while a backup, a check or a restore is part-way through its
// work, whatever the machine's speed.
Mutex g_hold_mutex;
std::condition_variable g_hold_changed;
std::string g_hold_step GUARDED_BY(g_hold_mutex);
bool g_holding GUARDED_BY(g_hold_mutex) = false;
bool g_released GUARDED_BY(g_hold_mutex) = false;

void hold_at_step(std::string_view step) {
  MutexLock hold(g_hold_mutex);
  if (g_hold_step.empty() || step != g_hold_step) return;
  g_hold_step.clear();
  g_holding = true;
  while (!g_released) hold.wait(g_hold_changed);
}

// Both seams call one function, so an obstacle and a hold can be set together.
void automation_step(std::string_view step) {
  obstacle_at_step(step);
  hold_at_step(step);
}

}  // namespace

void release_backup_automation_hold() {
  {
    MutexLock hold(g_hold_mutex);
    g_released = true;
  }
  g_hold_changed.notify_all();
}

void register_backup_automation_commands(CommandTable& table) {
  table.add("automation_restore_obstacle", [](Invocation& in) {
    std::string step, path;
    if (Status s = in.args("step", step, "path", path); !s.ok()) return CommandReply::rejected(s.error());
    {
      std::lock_guard<std::mutex> hold(g_obstacle_mutex);
      g_obstacle_step = step;
      g_obstacle_path = path;
    }
    TEST_set_restore_step_hook(&automation_step);
    return CommandReply::ok(nullptr);
  });
  table.add("automation_hold", [](Invocation& in) {
    std::string step;
    if (Status s = in.arg("step", step); !s.ok()) return CommandReply::rejected(s.error());
    {
      MutexLock hold(g_hold_mutex);
      g_hold_step = step;
      g_holding = false;
    }
    TEST_set_backup_step_hook(&automation_step);
    TEST_set_restore_step_hook(&automation_step);
    return CommandReply::ok(nullptr);
  });
  table.add("automation_holding", [](Invocation&) {
    MutexLock hold(g_hold_mutex);
    return CommandReply::ok(g_holding);
  });
}

}  // namespace quill
