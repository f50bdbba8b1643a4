// The --disconnect mode: takes Quillomere's server entry out of every known AI
// assistant's settings file and reports one line per assistant. An entry is
// removed only when its command names this very executable, so an entry of
// another installation stays. No window, no database, no action-log row.
//
// Thread safety: no shared state.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "connect/connect_targets.h"

namespace quill {

// The report lines, in target order (Claude app, then ChatGPT); never fails.
std::vector<std::string> disconnect_all_clients();

// True when our entry was removed and the file rewritten, false when there was
// nothing of ours to remove, or the sentence saying why the file was left.
Result<bool> remove_server_entry(const ConnectTarget& target, const std::filesystem::path& program);

// True when `command` names `program`: both resolve to the same file on disk,
// or, when either cannot be resolved, the two texts are equal.
bool same_program_path(std::string_view command, const std::filesystem::path& program);

std::string disconnect_report_line(const ConnectTarget& target, const Result<bool>& outcome);

}  // namespace quill
