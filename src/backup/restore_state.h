// Which of the restore's six states (drawn in restore_plan.h) holds, told from
// the disk and from what the running process holds in memory, and the check
// each change of state makes before and after it.
//
// The disk alone does not tell every state apart: PREPARED and DEFERRED UNDO
// differ from IDLE and PLANNED only by the prepared restore in memory, and a
// library left partly restored keeps its marked record from PARTLY RESTORED
// through PREPARED into UNDER WAY, so the apply says whether it has written
// its own record. restore_state_now decides from both, in one place; a disk
// that fits no state is said in words.
//
// expect_restore_state is the check: in a build without NDEBUG (the tests and
// every debug build) it throws FatalFault, naming the states, when the state
// now is not one the caller expects; with NDEBUG it does nothing and costs
// nothing.
//
// Thread safety: reads the disk only. The callers hold the restore's busy
// mark, or run at start-up before anything else touches the restore.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quill {

struct PreparedRestore;

enum class RestoreState { Idle, Prepared, UnderWay, Planned, PartlyRestored, DeferredUndo };

// The state's name as the drawing writes it ("PARTLY RESTORED").
const char* restore_state_name(RestoreState state);

// What the running process holds of a restore: the prepared restore (in
// Pending, or taken by the apply that carries it out), and whether that apply
// has written its own restore-under-way.json.
struct RestoreInMemory {
  const PreparedRestore* prepared = nullptr;
  bool recorded = false;
};

// The state that holds, from <data>/restore.json, <data>/restore-under-way.json
// and its `partly` mark, the staged database <data>/restoring/quillomere.db
// and `memory` (`library` is the library root, for what the failure names).
// Failure: what about the disk and memory fits no state, in words.
Result<RestoreState> restore_state_now(const std::filesystem::path& data, const std::filesystem::path& library,
                                       const RestoreInMemory& memory);

// Throws FatalFault "restore state at <where>: expected A or B, found C" (or
// "…, found none: <why>") unless the state now is one of `expected`.
void check_restore_state(std::string_view where, std::initializer_list<RestoreState> expected,
                         const std::filesystem::path& data, const std::filesystem::path& library,
                         const RestoreInMemory& memory);

// check_restore_state where NDEBUG is not defined; nothing where it is.
inline void expect_restore_state([[maybe_unused]] std::string_view where,
                                 [[maybe_unused]] std::initializer_list<RestoreState> expected,
                                 [[maybe_unused]] const std::filesystem::path& data,
                                 [[maybe_unused]] const std::filesystem::path& library,
                                 [[maybe_unused]] const RestoreInMemory& memory = {}) {
#ifndef NDEBUG
  check_restore_state(where, expected, data, library, memory);
#endif
}

}  // namespace quill
