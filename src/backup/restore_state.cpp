// Telling the restore's state; see restore_state.h.
#include "backup/restore_state.h"

#include <sys/stat.h>

#include <cerrno>

#include "backup/restore_prepare.h"
#include "backup/restore_records.h"
#include "base/system_error.h"

namespace quill {
namespace {

// Whether something stands at `path`, without following a link. Failure:
// the path could not be looked at.
Result<bool> stands(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return system_failure("could not look at " + path.string(), errno);
}

// The staging a prepared restore counts on: the incoming database, and the
// library's staging folder when the plan moves files.
Result<bool> staging_stands(const std::filesystem::path& data, const std::filesystem::path& library,
                            const PreparedRestore& prepared) {
  auto database = stands(data / kDatabaseStagingName / kLiveDatabaseName);
  if (!database.ok() || !*database) return database;
  if (prepared.plan.moves.empty()) return true;
  return stands(library / kLibraryStagingName);
}

}  // namespace

const char* restore_state_name(RestoreState state) {
  switch (state) {
    case RestoreState::Idle:
      return "IDLE";
    case RestoreState::Prepared:
      return "PREPARED";
    case RestoreState::UnderWay:
      return "UNDER WAY";
    case RestoreState::Planned:
      return "PLANNED";
    case RestoreState::PartlyRestored:
      return "PARTLY RESTORED";
    case RestoreState::DeferredUndo:
      return "DEFERRED UNDO";
  }
  return "?";
}

Result<RestoreState> restore_state_now(const std::filesystem::path& data, const std::filesystem::path& library,
                                       const RestoreInMemory& memory) {
  auto plan = stands(data / kPlanFileName);
  if (!plan.ok()) return plan.failure();
  auto record_stands = stands(data / kUnderWayName);
  if (!record_stands.ok()) return record_stands.failure();
  std::optional<RestoreUnderWay> record;
  if (*record_stands) {
    record = read_restore_under_way(data);
    if (!record) return fail("restore-under-way.json stands but cannot be read");
  }
  const bool partly = record && record->partly;
  const PreparedRestore* prepared = memory.prepared;

  if (*plan) {
    if (prepared == nullptr) return RestoreState::Planned;
    if (prepared->deferred) return RestoreState::DeferredUndo;
    // The apply that wrote the plan still holds what it carried out.
    if (memory.recorded) return RestoreState::Planned;
    return fail("a prepared restore waits beside restore.json, which only a deferred undo may");
  }
  if (prepared == nullptr) {
    if (!record) return RestoreState::Idle;
    return partly ? RestoreState::PartlyRestored : RestoreState::UnderWay;
  }
  if (prepared->deferred) {
    // The apply of the undo withdrew the plan and has not staged the undo copy yet.
    if (partly && memory.recorded) return RestoreState::PartlyRestored;
    return fail("an undo deferred for a waiting plan is held, but restore.json is gone");
  }
  auto staged = staging_stands(data, library, *prepared);
  if (!staged.ok()) return staged.failure();
  if (!*staged) return fail("a prepared restore is held, but its staged files are not on the disk");
  if (memory.recorded) {
    if (!record) return fail("the apply recorded itself under way, but restore-under-way.json is gone");
    return RestoreState::UnderWay;
  }
  if (!record) return RestoreState::Prepared;
  if (!partly) return fail("restore-under-way.json stands beside a prepared restore that no apply has recorded");
  // A partly restored library may prepare the undo copy only.
  if (!prepared->undo) return fail("a partly restored library holds a prepared restore that is not the undo");
  return RestoreState::Prepared;
}

void check_restore_state(std::string_view where, std::initializer_list<RestoreState> expected,
                         const std::filesystem::path& data, const std::filesystem::path& library,
                         const RestoreInMemory& memory) {
  auto now = restore_state_now(data, library, memory);
  if (now.ok()) {
    for (RestoreState s : expected) {
      if (s == *now) return;
    }
  }
  std::string names;
  for (RestoreState s : expected) {
    if (!names.empty()) names += " or ";
    names += restore_state_name(s);
  }
  const std::string found = now.ok() ? std::string(restore_state_name(*now)) : "none: " + now.error();
  throw FatalFault("restore state at " + std::string(where) + ": expected " + names + ", found " + found);
}

}  // namespace quill
