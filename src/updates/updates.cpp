// Updates at the person's request; see updates.h. Its own area, since it alone talks to the network and replaces
// the running executable.
#include "updates/updates.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "platform/durable_file.h"

namespace quill {
namespace {

// Checks for a newer release and installs it over the running executable. A check fetches a
// manifest from the configured endpoints, compares its version with the running one and leaves any
// newer release in FoundUpdate; an install takes that release out, downloads its package, verifies
// the Minisign signature and then replaces the file. So an install needs an earlier check that
// found something, and no byte of a package reaches the disk before its signature has passed. The
// shared slot is locked briefly at either end, not during a transfer.
constexpr size_t kManifestLimit = 1 << 20;    // a manifest is a few hundred bytes
// 512 MiB, or 536,870,912 bytes. The package is held in memory until it is verified, so this also
// bounds what a download can take up.
constexpr size_t kPackageLimit = 512u << 20;  // far above any executable we ship

// Minisign's algorithm tags: "Ed" signs the data itself, "ED" its BLAKE2b-512 hash.
constexpr unsigned char kAlgPlain[2] = {'E', 'd'};
// The two tags differ in the case of one letter, so they must be compared byte for byte. A public
// key carries the "Ed" tag whichever way the package was signed.
constexpr unsigned char kAlgHashed[2] = {'E', 'D'};

// Decodes standard, padded base64 and skips white space inside it. The buffer starts at the text's
// length, which is ample since four characters give at most three bytes, and is then cut to what
// was written. With no end pointer passed, libsodium reports trailing text it cannot decode as an
// error.
Result<std::vector<unsigned char>> base64_decode(std::string_view text) {
  std::vector<unsigned char> out(text.size());
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("it is not valid base64");
  out.resize(len);
  return out;
}

// A final line break adds no empty line, so "a\r\nb\n" gives "a" and "b", while a blank line in
// the middle is kept. The Minisign readers depend on this, as they pick lines by position.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// True for one or more ASCII digits; empty text is not a number.
bool numeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Refuses a leading zero, so "0" reads but "01" does not. from_chars reports a value above the
// 64-bit range as an error instead of wrapping it.
Result<uint64_t> read_number(std::string_view s) {
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return fail("\"" + std::string(s) + "\" is not a version number");
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return fail("\"" + std::string(s) + "\" is not a version number");
  return v;
}

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2", which lets
// parse_semver refuse it. The parts are views into `s` and must not outlive its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (true) {
    size_t end = s.find(sep, at);
    parts.push_back(s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return parts;
}

// Both IPv6 spellings are listed because a host taken from a URL can carry its brackets.
bool loopback_host(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

// Guards curl_global_init, which http_get runs through call_once so that two commands at once
// cannot both initialise the library.
std::once_flag curl_once;

// libcurl calls this for each piece of the body. Taking fewer bytes than offered makes it stop
// with CURLE_WRITE_ERROR. With a limit of 10 and 8 bytes held, a piece of 2 still fits and a piece
// of 3 ends the transfer with nothing of it stored.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<std::pair<std::vector<unsigned char>*, size_t>*>(user);
  const size_t n = size * count;
  if (sink->first->size() + n > sink->second) return 0;  // aborts the transfer
  sink->first->insert(sink->first->end(), data, data + n);
  return n;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const UpdateCheck& check) {
  switch (check.state) {
    case UpdateState::NotSetUp:
      j = nlohmann::ordered_json{{"state", "not_set_up"}};
      break;
    case UpdateState::UpToDate:
      j = nlohmann::ordered_json{{"state", "up_to_date"}};
      break;
    case UpdateState::Available:
      // The "notes" key is present even without notes, as null, so the reader of an available
      // update finds the same keys each time.
      j = nlohmann::ordered_json{{"state", "available"}, {"version", check.version}, {"notes", nullptr}};
      if (check.notes) j["notes"] = *check.notes;
      break;
  }
}

// "v1.2.3-beta.2+7" loses the "v" and the "+7", then splits into the core 1.2.3 and the
// pre-release identifiers "beta" and "2". An error quotes the whole text as given, which
// read_manifest relies on.
Result<SemVer> parse_semver(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && s[0] == 'v') s.remove_prefix(1);
  // The build part must go before the dash is looked for: in "1.2.3+a-b" the dash belongs to the
  // build, and would otherwise start a pre-release. Two versions that differ in their build part
  // alone therefore compare as equal.
  if (size_t plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  SemVer v;
  std::string_view core = s;
  if (size_t dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    for (std::string_view id : split(s.substr(dash + 1), '.')) {
      // Catches "1.2.3-" and "1.2.3-a..b", where split yields an empty identifier.
      if (id.empty()) return fail("\"" + std::string(text) + "\" is not a version");
      v.pre.emplace_back(id);
    }
  }
  auto parts = split(core, '.');
  if (parts.size() != 3) return fail("\"" + std::string(text) + "\" is not a version");
  auto major = read_number(parts[0]);
  auto minor = read_number(parts[1]);
  auto patch = read_number(parts[2]);
  if (!major.ok() || !minor.ok() || !patch.ok()) return fail("\"" + std::string(text) + "\" is not a version");
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// Negative, zero or positive as `a` is older than, equal to or newer than `b`. The first
// difference decides, from major down to the pre-release identifiers.
int compare_semver(const SemVer& a, const SemVer& b) {
  auto cmp = [](uint64_t x, uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A pre-release comes before its release.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = numeric(a.pre[i]), bn = numeric(b.pre[i]);
    if (an && bn) {
      // Digits are compared by length and then as text, so an identifier of any length works
      // without overflow. "9" is shorter than "10" and ranks below it, where plain text order
      // would put it above.
      if (a.pre[i].size() != b.pre[i].size()) return a.pre[i].size() < b.pre[i].size() ? -1 : 1;
      if (int c = a.pre[i].compare(b.pre[i])) return c < 0 ? -1 : 1;
    } else if (an != bn) {
      return an ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (int c = a.pre[i].compare(b.pre[i])) {
      return c < 0 ? -1 : 1;
    }
  }
  // With equal shared identifiers the longer list is newer: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return cmp(a.pre.size(), b.pre.size());
}

// Three outcomes: a failure for an unusable manifest, an empty optional when nothing newer is
// offered, and otherwise the release for `platform_key`.
Result<std::optional<Release>> read_manifest(std::string_view text, std::string_view current,
                                             std::string_view platform_key) {
  // The false argument turns parse exceptions off, so bad JSON arrives as a discarded value and
  // becomes an ordinary failure that lets the caller try its next endpoint.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("the release manifest is not a JSON object");
  auto version_it = doc.find("version");
  if (version_it == doc.end() || !version_it->is_string()) return fail("the release manifest names no version");
  const std::string version = version_it->get<std::string>();
  auto offered = parse_semver(version);
  if (!offered.ok())
    return fail("the release manifest's version " + offered.error().substr(offered.error().find('"')), offered.code());
  auto running = parse_semver(current);
  // updates_check parses the running version before it calls this, so a failure here means a
  // caller skipped that step.
  if (!running.ok()) throw FatalFault("the running version does not parse: " + running.error());
  // An equal or older version ends here, before the platforms are read. A manifest without a
  // package for this platform thus still counts as up to date unless its version is newer.
  if (compare_semver(*offered, *running) <= 0) return std::optional<Release>();

  Release release;
  release.version = version;
  // Notes are optional: a missing or non-text value leaves them unset and does not spoil the
  // release.
  if (auto notes = doc.find("notes"); notes != doc.end() && notes->is_string())
    release.notes = notes->get<std::string>();
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return fail("the release manifest lists no platforms");
  auto entry = platforms->find(std::string(platform_key));
  if (entry == platforms->end() || !entry->is_object())
    return fail("the release manifest has no package for " + std::string(platform_key));
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
    return fail("the release manifest's package for " + std::string(platform_key) + " lacks its address or signature");
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return std::optional<Release>(std::move(release));
}

// The key is base64 twice over: the outer layer holds the key file's text, and that text's second
// line holds the key itself.
Result<MinisignKey> read_minisign_pubkey(std::string_view pubkey) {
  auto file = base64_decode(pubkey);
  if (!file.ok()) return fail("the update key is not valid: " + file.error(), file.code());
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() < 2 || lines[0].rfind("untrusted comment:", 0) != 0)
    return fail("the update key is not valid: it is not a Minisign public key");
  // 42 bytes are the 2-byte tag, the 8-byte key id and the 32-byte Ed25519 key, hence the offsets
  // 2 and 10 below. The size is tested first so that the copies stay within the buffer.
  auto raw = base64_decode(lines[1]);
  if (!raw.ok() || raw->size() != 42 || std::memcmp(raw->data(), kAlgPlain, 2) != 0)
    return fail("the update key is not valid: it is not a Minisign Ed25519 public key");
  MinisignKey key;
  std::memcpy(key.id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

// Succeeds when two signatures by the same key hold: one over the package, or its hash, and one
// over the first signature joined with the trusted comment.
Status verify_minisign(const MinisignKey& key, std::string_view signature, const std::vector<unsigned char>& data) {
  // sodium_init answers 1 when it has already run, so a negative result alone is a failure.
  if (sodium_init() < 0) return fail("the signature cannot be checked: the cryptography library did not start");
  auto file = base64_decode(signature);
  if (!file.ok()) return fail("the signature is not valid base64");
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0)
    return fail("the signature is not a Minisign signature");
  auto sig = base64_decode(lines[1]);
  // 74 bytes are the 2-byte tag, the 8-byte key id and the 64-byte signature.
  if (!sig.ok() || sig->size() != 74) return fail("the signature is not a Minisign signature");
  const bool hashed = std::memcmp(sig->data(), kAlgHashed, 2) == 0;
  if (!hashed && std::memcmp(sig->data(), kAlgPlain, 2) != 0)
    return fail("the signature uses an algorithm this version does not know");
  // The id merely tells which key was used and gives a clearer message on a mismatch; the proof is
  // the signature check that follows.
  if (std::memcmp(sig->data() + 2, key.id.data(), 8) != 0) return fail("the package was signed with a different key");
  // Points into `sig`, which must stay alive and unchanged until the last check.
  const unsigned char* ed = sig->data() + 10;

  int bad = 0;
  if (hashed) {
    // The 64-byte digest matches BLAKE2b-512. Signer and verifier must hash to the same length,
    // since the length is part of what BLAKE2b computes.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(ed, digest.data(), digest.size(), key.key.data());
  } else {
    bad = crypto_sign_verify_detached(ed, data.data(), data.size(), key.key.data());
  }
  if (bad != 0) return fail("the package's signature does not verify");

  // The trusted comment is signed too (with the data's signature), so it cannot be swapped.
  const std::string prefix = "trusted comment: ";
  if (lines[2].rfind(prefix, 0) != 0) return fail("the signature has no trusted comment");
  const std::string comment = lines[2].substr(prefix.size());
  auto global = base64_decode(lines[3]);
  if (!global.ok() || global->size() != 64) return fail("the signature's trusted comment is not signed");
  // The signed message is the 64 raw signature bytes followed by the comment without its prefix; a
  // 20-character comment makes 84 bytes.
  std::vector<unsigned char> signed_comment(ed, ed + 64);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return fail("the signature's trusted comment does not verify");
  return Status::Ok();
}

// Returns the whole body, or a failure that carries libcurl's message. The address is parsed by
// libcurl's own URL parser, so the check and the transfer read it alike.
Result<std::vector<unsigned char>> http_get(const std::string& url, size_t limit) {
  std::call_once(curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Only https reaches the network; plain http is allowed to this computer alone.
  CURLU* parsed = curl_url();
  char* scheme = nullptr;
  char* host = nullptr;
  bool allowed = false;
  bool plain = false;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    const std::string s = scheme, h = host;
    plain = s == "http";
    allowed = s == "https" || (plain && loopback_host(h));
  }
  // Either may still be null when parsing failed; curl_free accepts that.
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  if (!allowed) return fail("the address " + url + " is not an https address");

  CURL* curl = curl_easy_init();
  if (curl == nullptr) return fail("the transfer library could not start");
  std::vector<unsigned char> body;
  std::pair<std::vector<unsigned char>*, size_t> sink{&body, limit};
  // libcurl writes its message here during the transfer, so the buffer has to outlive it. It stays
  // empty when there is no detail, and the generic text for the code is used instead.
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A plain request to this computer follows no redirect, so it cannot be led elsewhere. An https
  // one may follow up to five, each to https again.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, plain ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
  // Gives up after 60 seconds below one byte per second. There is no limit on the total time, so a
  // large package on a slow line can still finish.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // Without this an error page with status 400 or above would come back as a body and be read as a
  // manifest or package.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quillomere updater");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (rc == CURLE_WRITE_ERROR && body.size() + 1 > limit) return fail("the answer from " + url + " is too large");
  if (rc != CURLE_OK) return fail(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(rc)));
  return body;
}

// write_file_durably reports through `failed_at` which step failed, which separates trouble
// writing the new file from trouble putting it in place.
Status replace_file_atomically(const std::filesystem::path& target, const std::vector<unsigned char>& bytes) {
  DurableStep failed_at = DurableStep::kWrite;
  Status s = write_file_durably(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                DurableWrite{FileMode::kKeepExecutable, {}}, &failed_at);
  if (s.ok()) return s;
  if (failed_at == DurableStep::kWrite)
    return fail("could not write beside " + target.string() + ": " + s.error(), s.code());
  return fail("could not replace " + target.string() + ": " + s.error(), s.code());
}

Result<UpdateCheck> updates_check(App&, FoundUpdate& found) {
  const UpdateSource& source = found.source();
  // No endpoints is an answer, not a failure, and leaves the found release as it was.
  if (source.endpoints.empty()) return UpdateCheck{UpdateState::NotSetUp, {}, {}};

  // Building the updater: the key must read before anything is asked.
  if (auto key = read_minisign_pubkey(source.pubkey); !key.ok())
    return fail("could not start the update check: " + key.error(), key.code());
  if (auto running = parse_semver(source.current_version); !running.ok())
    return fail("could not start the update check: " + running.error(), running.code());

  // Each endpoint in turn; the first that answers a valid manifest decides.
  std::string last_error;
  // The outer optional tells whether an endpoint answered, the inner one whether it offered
  // something newer. Up to date is a set outer with an empty inner.
  std::optional<std::optional<Release>> result;
  for (const std::string& endpoint : source.endpoints) {
    auto body = http_get(endpoint, kManifestLimit);
    if (!body.ok()) {
      // Each failure overwrites the one before, so the final message names the last endpoint's
      // trouble.
      last_error = body.error();
      continue;
    }
    auto release = read_manifest(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()),
                                 source.current_version, source.platform_key);
    if (!release.ok()) {
      last_error = release.error();
      continue;
    }
    result = std::move(*release);
    break;
  }
  if (!result) return fail("could not check for updates: " + last_error);

  // The reply is copied out before the release is moved into the shared slot. Storing an empty
  // result clears a release found earlier, while a failed check returns above and keeps it.
  UpdateCheck reply;
  if (*result) {
    reply.state = UpdateState::Available;
    reply.version = (*result)->version;
    reply.notes = (*result)->notes;
  } else {
    reply.state = UpdateState::UpToDate;
  }
  auto held = found.found().lock(kQuillomereBusy);
  if (!held.ok()) return held.failure();
  **held = std::move(*result);
  return reply;
}

// Takes the release out of the slot, so two installs cannot use the same one; after a failure
// further down the person has to check again.
Status updates_install(App&, FoundUpdate& found) {
  std::optional<Release> release;
  {
    auto held = found.found().lock(kQuillomereBusy);
    if (!held.ok()) return held.failure();
    // Moving from an optional leaves it engaged, so the reset that follows is what empties the
    // slot. The block ends the lock before the long download.
    release = std::move(**held);
    (*held)->reset();
  }
  if (!release) return fail("check for updates first");

  const UpdateSource& source = found.source();
  auto key = read_minisign_pubkey(source.pubkey);
  if (!key.ok()) return fail("could not install the update: " + key.error(), key.code());
  // The download must be complete before it is verified, as the signature covers the whole
  // package.
  auto package = http_get(release->url, kPackageLimit);
  if (!package.ok()) return fail("could not install the update: " + package.error(), package.code());
  if (Status s = verify_minisign(*key, release->signature, *package); !s.ok())
    return fail("could not install the update: " + s.error(), s.code());
  if (Status s = replace_file_atomically(source.executable, *package); !s.ok())
    return fail("could not install the update: " + s.error(), s.code());
  // Reached once the new executable is in place; restarting earlier would run the old one again.
  // The callback may be unset, and then the new version waits for the next start.
  if (source.restart) source.restart();
  return Status::Ok();
}

// Both commands run as Async because they wait on the network, and both use the one FoundUpdate in
// the app's state, which is how a check passes its release to an install.
void register_update_commands(CommandTable& table) {
  table.add("updates_check", Runs::Async,
            [](Invocation& in) { return reply_with(updates_check(in.app(), in.app().state<FoundUpdate>())); });
  table.add("updates_install", Runs::Async,
            [](Invocation& in) { return reply_with(updates_install(in.app(), in.app().state<FoundUpdate>())); });
}

}  // namespace quill
