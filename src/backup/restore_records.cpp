// The restore's records: see restore_records.h.
#include "backup/restore_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/sync.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "platform/durable_file.h"

namespace quill {

void to_json(nlohmann::ordered_json& j, const RestoreAtStart& r) {
  j = nlohmann::ordered_json::object();
  j["outcome"] = r.outcome;
  // An empty made_at or error goes out as null, so the receiver can tell a value that is not there
  // from text. The other fields are written as they stand.
  j["made_at"] = r.made_at.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.made_at);
  j["undo"] = r.undo;
  j["adopted"] = r.adopted;
  j["partly"] = r.partly;
  j["error"] = r.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.error);
  j["trashed"] = r.trashed;
}

std::string encode_plan(const Plan& plan) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["made_at"] = plan.made_at;
  j["moves"] = plan.moves;
  j["removals"] = plan.removals;
  j["vault"] = plan.vault ? *plan.vault : nlohmann::ordered_json(nullptr);
  j["undo"] = plan.undo;
  // None and an empty list stay distinct: none is written as null and an empty list as [], and
  // parse_plan turns each back into what it was.
  j["keep"] = plan.keep ? nlohmann::ordered_json(*plan.keep) : nlohmann::ordered_json(nullptr);
  if (plan.keep) j["trashing"] = plan.trashing;
  if (plan.begun) j["begun"] = true;
  // The replace handler swaps bytes that are not valid UTF-8 for the replacement character; the
  // default handler would throw here instead.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<Plan> parse_plan(std::string_view bytes) {
  // With exceptions turned off, malformed text comes back as a discarded value, which has to be
  // tested before j is used.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(bytes, nullptr, false);
  if (j.is_discarded()) return fail("the plan is not valid JSON");
  if (!j.is_object()) return fail("the plan is not a JSON object");
  // Appends to `out`, so the list must start empty. The first item that is not text fails the
  // whole list; what was already appended is dropped with the plan.
  auto strings = [&](const char* key, std::vector<std::string>& out) -> Status {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return fail(std::string("the plan has no list ") + key);
    for (const auto& v : *it) {
      if (!v.is_string()) return fail(std::string("the plan's list ") + key + " holds a value that is not text");
      out.push_back(v.get<std::string>());
    }
    return Status::Ok();
  };
  Plan plan;
  auto made = j.find("made_at");
  if (made == j.end() || !made->is_string()) return fail("the plan has no made_at text");
  plan.made_at = made->get<std::string>();
  if (Status s = strings("moves", plan.moves); !s.ok()) return s.failure();
  if (Status s = strings("removals", plan.removals); !s.ok()) return s.failure();
  if (auto v = j.find("vault"); v != j.end() && !v->is_null()) plan.vault = *v;
  if (auto u = j.find("undo"); u != j.end() && u->is_boolean()) plan.undo = u->get<bool>();
  if (auto k = j.find("keep"); k != j.end() && !k->is_null()) {
    // The list is created before it is filled, so that [] gives an empty list and not none. A keep
    // of another type fails the plan, whereas a mistyped undo or begun just leaves the default.
    plan.keep.emplace();
    if (Status s = strings("keep", *plan.keep); !s.ok()) return s.failure();
  }
  // The parser marks only non-negative integers as unsigned: 3 is taken, while -1, 2.5 or "3"
  // leave the count at 0.
  if (auto t = j.find("trashing"); t != j.end() && t->is_number_unsigned()) plan.trashing = t->get<size_t>();
  if (auto b = j.find("begun"); b != j.end() && b->is_boolean()) plan.begun = b->get<bool>();
  return plan;
}

Result<std::optional<Plan>> read_restore_plan(const std::filesystem::path& app) {
  auto bytes = read_if_present(app / kPlanFileName);
  if (!bytes.ok()) return fail("could not read the restore plan: " + bytes.error(), bytes.code());
  // An absent file is a success that holds no plan; a file that cannot be read or parsed is a
  // failure, so callers can tell the two apart.
  if (!*bytes) return std::optional<Plan>();
  auto plan = parse_plan(**bytes);
  if (!plan.ok()) return fail("could not read the restore plan: " + plan.error(), plan.code());
  return std::optional<Plan>(std::move(*plan));
}

Status write_restore_under_way(const std::filesystem::path& app, const RestoreUnderWay& record) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["made_at"] = record.made_at;
  j["undo"] = record.undo;
  j["adopt"] = record.adopt;
  j["partly"] = record.partly;
  DurableWrite how;
  how.mode = FileMode::kSecret;
  how.temp_name = kUnderWayPartName;
  const std::string text = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (Status s = write_file_durably(app / kUnderWayName, text, how); !s.ok())
    return fail("could not start the restore: " + s.error(), s.code());
  return Status::Ok();
}

std::optional<RestoreUnderWay> read_restore_under_way(const std::filesystem::path& app) {
  auto text = read_if_present(app / kUnderWayName);
  if (!text.ok() || !*text) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(**text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  RestoreUnderWay out;
  // The type is tested before get<bool>, which throws on anything but a boolean. A missing key or
  // a value such as 1 counts as false.
  auto flag = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
  };
  if (auto it = j.find("made_at"); it != j.end() && it->is_string()) out.made_at = it->get<std::string>();
  out.undo = flag("undo");
  out.adopt = flag("adopt");
  out.partly = flag("partly");
  return out;
}

void remove_restore_under_way(const std::filesystem::path& app) {
  Status s = remove_if_present(app / kUnderWayName);
  // Unlinking changes the folder, so the folder is synced too; otherwise a power cut could bring
  // the record back for the next start to read. The sync also runs when the file was already gone.
  if (s.ok()) s = sync_folder(app);
  if (!s.ok()) std::fprintf(stderr, "could not remove the record of a restore under way: %s\n", s.error().c_str());
}

std::optional<std::vector<std::string>> read_restore_brought(const std::filesystem::path& app) {
  auto text = read_if_present(app / kBroughtName);
  if (!text.ok() || !*text) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(**text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : j) {
    // Items that are not text are skipped, not refused as in parse_plan: ["a", 5, "b"] gives a and
    // b.
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

Status write_restore_brought(const std::filesystem::path& app, const std::vector<std::string>& digests) {
  DurableWrite how;
  how.mode = FileMode::kSecret;
  how.temp_name = kBroughtPartName;
  const std::string text = nlohmann::json(digests).dump();
  if (Status s = write_file_durably(app / kBroughtName, text, how); !s.ok())
    return fail("could not start the restore: " + s.error(), s.code());
  return Status::Ok();
}

Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and that is
  // reported as an error, not as an absent file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return system_failure(errno);
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_failure(errno);
    if (n == 0) break;
    // A read may return less than the buffer holds, so only n bytes are added and the loop runs
    // until a read gives 0. A file of 20000 bytes typically arrives as 8192, 8192 and 3616. An
    // empty file yields an empty string, not none.
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(bytes));
}

Status remove_if_present(const std::filesystem::path& path) {
  // A symbolic link is itself removed, not its target. The folder is not synced here; a caller
  // that needs the removal to last does that, as remove_restore_under_way does.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
  return Status::Ok();
}

}  // namespace quill
