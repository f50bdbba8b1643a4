// Updates: at the person's request, ask the maker's endpoint for a newer signed
// release, remember it in FoundUpdate, and on a second request download it,
// verify its Minisign signature against the build's public key, replace the
// executable atomically and restart.
//
// The endpoint serves a JSON manifest at "/latest.json":
//   {"version": "0.7.0", "notes": "…" | null, "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<base64 of the .minisig file>"}}}
// The package is the new executable itself. Nothing is replaced before its
// signature verifies (Ed25519, plain or over the BLAKE2b-512 prehash, with the
// trusted comment's global signature checked too).
//
// Thread safety: updates_check and updates_install run on workers of the
// asynchronous runtime; FoundUpdate's mutex is held only to read or replace its
// content, never across a network wait.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/dispatcher.h"
#include "base/guarded.h"
#include "base/result.h"

namespace quill {

inline constexpr const char* kQuillomereBusy = "Quillomere is busy";

// Where updates come from and what installing does; fixed at start-up.
struct UpdateSource {
  std::vector<std::string> endpoints;  // manifest addresses (".../latest.json"); empty: not set up
  std::string pubkey;                  // base64 of a two-line Minisign public-key file
  std::string current_version;         // the running version
  std::string platform_key;            // the manifest's platforms key, e.g. "linux-x86_64"
  std::filesystem::path executable;    // the file an install replaces
  std::function<void()> restart;       // restarts the application; may not return
};

// One release named by the manifest.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // base64 of the .minisig file
};

// The managed state: the release found by the last successful check.
class FoundUpdate {
 public:
  explicit FoundUpdate(UpdateSource source) : source_(std::move(source)) {}
  const UpdateSource& source() const { return source_; }
  Guarded<std::optional<Release>>& found() { return found_; }

 private:
  const UpdateSource source_;
  Guarded<std::optional<Release>> found_;
};

enum class UpdateState { NotSetUp, UpToDate, Available };

struct UpdateCheck {
  UpdateState state = UpdateState::NotSetUp;
  std::string version;               // Available only
  std::optional<std::string> notes;  // Available only
};
void to_json(nlohmann::ordered_json& j, const UpdateCheck& check);

// A semantic version "MAJOR.MINOR.PATCH[-pre][+build]" (a leading "v" is allowed).
struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty: a release
};
Result<SemVer> parse_semver(std::string_view text);
// <0, 0, >0 as a is older than, the same as, newer than b (build metadata ignored).
int compare_semver(const SemVer& a, const SemVer& b);

// Reads the manifest text; answers the release it names when it is newer than
// `current`, nothing when it is not.
Result<std::optional<Release>> read_manifest(std::string_view text, std::string_view current,
                                             std::string_view platform_key);

// A Minisign public key: key id and Ed25519 key.
struct MinisignKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
};
// `pubkey` is the base64 text of the two-line public-key file.
Result<MinisignKey> read_minisign_pubkey(std::string_view pubkey);
// Verifies `data` against `signature` (base64 of the .minisig file).
Status verify_minisign(const MinisignKey& key, std::string_view signature, const std::vector<unsigned char>& data);

// Fetches `url` (https, or http to this computer only) into memory, at most
// `limit` bytes. Failure: the transfer's own error text.
Result<std::vector<unsigned char>> http_get(const std::string& url, size_t limit);

// Writes `bytes` beside `target` and renames it over `target` (mode 0755).
Status replace_file_atomically(const std::filesystem::path& target, const std::vector<unsigned char>& bytes);

Result<UpdateCheck> updates_check(App& app, FoundUpdate& found);
// On success the application restarts; when `restart` returns, answers success.
Status updates_install(App& app, FoundUpdate& found);

// updates_check and updates_install, both asynchronous.
void register_update_commands(CommandTable& table);

}  // namespace quill
