// Reading and writing `vault.json`. The reader works on nlohmann's DOM after a
// parse that also notes any member given twice in one object, which the DOM on
// its own would silently collapse into the last value.
#include "vault/vault_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/sync.h"
#include "base/system_error.h"
#include "platform/durable_file.h"

namespace quill {
namespace {

using json = nlohmann::json;

// One mutex serves the whole process, built on first use, which C++ makes safe even when two
// threads arrive together. It orders threads, not separate processes.
std::mutex& vault_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Each reader answers false when `value` does not fit the member's type.
bool read_u32(const json& value, uint32_t& out) {
  // The unsigned test comes first because is_number_integer is true for unsigned values too, and
  // the parser stores a non-negative whole number as unsigned. 4294967296 is refused here instead
  // of wrapping to 0; a number such as 3.0 is a float and fits neither branch.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > std::numeric_limits<uint32_t>::max()) return false;
    out = static_cast<uint32_t>(u);
    return true;
  }
  if (value.is_number_integer()) {
    // Parsed text reaches this branch only with a negative number; a DOM built in code may also
    // hold a small positive value as signed.
    const int64_t i = value.get<int64_t>();
    if (i < 0 || i > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return false;
    out = static_cast<uint32_t>(i);
    return true;
  }
  return false;
}

bool read_i64(const json& value, int64_t& out) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    // A value of 2^63 or more would turn negative in the cast, so it is refused.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (value.is_number_integer()) {
    // Negative values are accepted: a next_try below zero simply lies in the past, so no wait is
    // due.
    out = value.get<int64_t>();
    return true;
  }
  return false;
}

bool read_text(const json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

// One member of a record: its name and how to read it.
struct Field {
  const char* name;
  bool required;
  // Writes through a reference to the caller's record, so a Field must not outlive the read_record
  // call it was made for.
  std::function<bool(const json&)> read;
};

// Reads a record written as an object (members by name, unknown ones skipped)
// or as an array of its member values in order (optional ones may be left off
// at the end).
bool read_record(const json& value, const std::vector<Field>& fields) {
  // Fields are read in list order straight into the caller's record, so a failure part-way leaves
  // the earlier members already changed.
  if (value.is_object()) {
    for (const Field& f : fields) {
      auto it = value.find(f.name);
      if (it == value.end()) {
        if (f.required) return false;
        // An absent optional member keeps whatever value the record held before the read.
        continue;
      }
      if (!f.read(*it)) return false;
    }
    return true;
  }
  if (value.is_array()) {
    size_t required = 0;
    for (const Field& f : fields)
      if (f.required) ++required;
    // A vault has five fields, four of them required, so an array of four or five values passes; a
    // slot must have exactly three.
    if (value.size() < required || value.size() > fields.size()) return false;
    for (size_t i = 0; i < value.size(); ++i)
      if (!fields[i].read(value[i])) return false;
    return true;
  }
  return false;
}

bool read_settings(const json& value, Settings& out) {
  // The order of this list is part of the format, since the array form goes by position: [1024, 3,
  // 1] means memory_kib 1024, iterations 3, parallelism 1.
  return read_record(value, {{"memory_kib", true, [&](const json& v) { return read_u32(v, out.memory_kib); }},
                             {"iterations", true, [&](const json& v) { return read_u32(v, out.iterations); }},
                             {"parallelism", true, [&](const json& v) { return read_u32(v, out.parallelism); }}});
}

// Only the JSON type is checked. Text that is not valid hex passes here and is found when the slot
// is used, as unlock_with_passphrase does with the salt.
bool read_slot(const json& value, Slot& out) {
  return read_record(value, {{"salt", true, [&](const json& v) { return read_text(v, out.salt); }},
                             {"nonce", true, [&](const json& v) { return read_text(v, out.nonce); }},
                             {"wrapped", true, [&](const json& v) { return read_text(v, out.wrapped); }}});
}

bool read_attempts(const json& value, Attempts& out) {
  return read_record(value, {{"failures", true, [&](const json& v) { return read_u32(v, out.failures); }},
                             {"next_try", true, [&](const json& v) { return read_i64(v, out.next_try); }}});
}

// Each nested record may be an object or an array, whichever form the outer one has. A new
// optional field belongs at the end, or older arrays would be read into the wrong members. An
// attempts of null is refused; only leaving it out is allowed.
bool read_vault(const json& value, Vault& out) {
  return read_record(value, {{"version", true, [&](const json& v) { return read_u32(v, out.version); }},
                             {"settings", true, [&](const json& v) { return read_settings(v, out.settings); }},
                             {"passphrase", true, [&](const json& v) { return read_slot(v, out.passphrase); }},
                             {"recovery", true, [&](const json& v) { return read_slot(v, out.recovery); }},
                             {"attempts", false, [&](const json& v) { return read_attempts(v, out.attempts); }}});
}

// Parses `text` as one JSON value; nothing when it is not well-formed UTF-8
// JSON, has trailing content, starts with a byte-order mark or repeats a
// member inside one object.
std::optional<json> parse_strict(const std::string& text) {
  // nlohmann's parser skips a byte-order mark by itself, so it has to be refused beforehand. The
  // casts matter where char is signed, as 0xEF would then compare as a negative number.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    return std::nullopt;
  // A stack with one set of names per object still open, so "salt" may stand in both passphrase
  // and recovery but not twice in either.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  json::parser_callback_t note = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string() &&
            !open_objects.back().insert(parsed.get<std::string>()).second)
          repeated = true;
        break;
      default:
        break;
    }
    // Answering false would drop the value from the DOM; a repeat is only noted here and judged
    // once parsing ends.
    return true;
  };
  try {
    // With exceptions off, a syntax error comes back as a discarded value, which the next line
    // refuses.
    json value = json::parse(text, note, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Writes `vault` as `name` in `folder`: the key material is readable by this
// user alone, and the file is on the disk before it takes its name.
Status write_vault_record(const std::filesystem::path& folder, const char* name, const Vault& vault) {
  const std::string text = vault_text(vault);
  // Tells a failed write from a failed replacement, which changes only the sentence; the error
  // code is passed on in both cases.
  DurableStep failed_at = DurableStep::kWrite;
  Status s = write_file_durably(folder / name, text, DurableWrite{FileMode::kSecret, kVaultTempFileName}, &failed_at);
  if (s.ok()) return s;
  if (failed_at == DurableStep::kWrite) return fail("could not write the vault file: " + s.error(), s.code());
  return fail("could not replace the vault file: " + s.error(), s.code());
}

}  // namespace

// Held for the object's lifetime. The read and write functions below do not take it themselves, so
// a caller can hold it across read, change and write; a second one on the same thread would
// deadlock, as std::mutex is not recursive.
VaultFileLock::VaultFileLock() : hold_(vault_file_mutex()) {}

Result<std::filesystem::path> vault_folder(App& app) {
  auto folder = app.platform().app_data_dir();
  if (!folder.ok()) return folder.failure();
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return system_failure(ec);
  return *folder;
}

bool vault_exists(const std::filesystem::path& folder) {
  std::error_code ec;
  (void)std::filesystem::status(folder / kVaultFileName, ec);
  return !ec;
}

Result<Vault> read_vault_file(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kVaultFileName;
  std::string text;
  {
    std::error_code ec;
    // On POSIX systems a directory can often be opened as a stream and fails only when read, so it
    // is ruled out first.
    if (std::filesystem::is_directory(path, ec)) return system_failure("could not read the vault file", EISDIR);
    // Cleared so that a stale errno from earlier work is not reported as the reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return system_failure("could not read the vault file", errno != 0 ? errno : ENOENT);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // An empty file does not set bad(): text stays empty, parse_strict refuses it, and the answer
    // is kVaultDamaged.
    if (in.bad()) return system_failure("could not read the vault file", errno != 0 ? errno : EIO);
    text = buffer.str();
  }
  auto value = parse_strict(text);
  if (!value) return fail(kVaultDamaged);
  auto vault = vault_from_json(*value);
  if (!vault.ok()) return vault;
  // Judged after the whole record has been read, so a version 2 file gets this answer only if it
  // still has the members required above; otherwise it is answered as damaged.
  if (vault->version != 1) return fail(kVaultNewer);
  return vault;
}

Result<Vault> vault_from_json(const nlohmann::json& value) {
  Vault vault;
  // A record without attempts therefore reads as no wrong tries and no wait.
  vault.attempts = Attempts{};
  if (!read_vault(value, vault)) return fail(kVaultDamaged);
  return vault;
}

// Without attempts the result can still be read by vault_from_json, where that member is optional.
// ordered_json keeps the members in the order written here, where plain json would sort them by
// name.
nlohmann::ordered_json vault_to_json(const Vault& vault, bool with_attempts) {
  auto slot = [](const Slot& s) {
    return nlohmann::ordered_json{{"salt", s.salt}, {"nonce", s.nonce}, {"wrapped", s.wrapped}};
  };
  nlohmann::ordered_json out;
  out["version"] = vault.version;
  out["settings"] = nlohmann::ordered_json{{"memory_kib", vault.settings.memory_kib},
                                           {"iterations", vault.settings.iterations},
                                           {"parallelism", vault.settings.parallelism}};
  out["passphrase"] = slot(vault.passphrase);
  out["recovery"] = slot(vault.recovery);
  if (with_attempts)
    out["attempts"] =
        nlohmann::ordered_json{{"failures", vault.attempts.failures}, {"next_try", vault.attempts.next_try}};
  return out;
}

std::string vault_text(const Vault& vault) {
  return vault_to_json(vault, true).dump(2);
}

Status write_vault_file(const std::filesystem::path& folder, const Vault& vault) {
  return write_vault_record(folder, kVaultFileName, vault);
}

Status write_pending_vault_file(const std::filesystem::path& folder, const Vault& vault) {
  return write_vault_record(folder, kPendingVaultFileName, vault);
}

bool pending_vault_exists(const std::filesystem::path& folder) {
  struct stat st {};
  // lstat does not follow links, so even a dangling link under this name counts as pending and
  // gets repaired.
  return ::lstat((folder / kPendingVaultFileName).c_str(), &st) == 0;
}

Status promote_pending_vault_file(const std::filesystem::path& folder) {
  if (Status s = rename_durably(folder / kPendingVaultFileName, folder / kVaultFileName); !s.ok())
    return fail("could not replace the vault file: " + s.error(), s.code());
  return Status::Ok();
}

Status remove_pending_vault_file(const std::filesystem::path& folder) {
  const std::filesystem::path pending = folder / kPendingVaultFileName;
  // A file already gone counts as removed, so calling this again does no harm.
  if (::unlink(pending.c_str()) != 0 && errno != ENOENT)
    return system_failure("could not remove " + pending.string(), errno);
  // Without the sync a power cut could bring the removed name back.
  return sync_folder(folder);
}

}  // namespace quill
