// The container layout, its strict JSON readers and the piece routines; see format.h.
#include "backup/format.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "app/clock.h"
#include "app/thread_annotations.h"
#include "app/time_text.h"
#include "library/folder_fd.h"

namespace quill {
namespace {

constexpr size_t kIoBufferBytes = 8'192;

void ensure_sodium() {
  // Picks the fastest implementations of the ciphers; safe to call repeatedly.
  static const int ready = sodium_init();
  (void)ready;
}

// ---------------------------------------------------------------------------
// Strict JSON: a SAX reader that builds the value while refusing a listed key
// given twice, and nesting deeper than kMaxJsonDepth.

using Json = nlohmann::ordered_json;

// What a value is, which decides how strictly its object keys are read.
enum class Role {
  HeaderRoot,    // the Header object
  ManifestRoot,  // the Manifest object
  Entries,       // the manifest's `entries` array
  Entry,         // one Entry object
  Strict,        // inside a listed key's value: no key twice
  Lenient,       // inside a key that is not listed: skipped whatever it holds
};

const std::set<std::string, std::less<>>& listed_keys(Role role) {
  static const std::set<std::string, std::less<>> header = {"format",  "app_version", "schema_version",
                                                            "made_at", "backup_id",   "vault"};
  static const std::set<std::string, std::less<>> manifest = {"device", "library", "entries"};
  static const std::set<std::string, std::less<>> entry = {"kind",   "path",     "piece", "size",
                                                           "sha256", "modified", "mode"};
  static const std::set<std::string, std::less<>> none;
  switch (role) {
    case Role::HeaderRoot:
      return header;
    case Role::ManifestRoot:
      return manifest;
    case Role::Entry:
      return entry;
    default:
      return none;
  }
}

class StrictSax : public nlohmann::json_sax<Json> {
 public:
  explicit StrictSax(Role root_role) : next_role_(root_role) {}

  Json& result() { return root_; }

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool v) override { return value(Json(v)); }
  bool number_integer(number_integer_t v) override { return value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
  bool string(string_t& v) override { return value(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& frame = frames_.back();
    const auto& listed = listed_keys(frame.role);
    const bool is_listed = listed.count(k) != 0;
    const bool strict = is_listed || frame.role == Role::Strict;
    if (strict && !frame.seen.insert(k).second) return false;  // a key given twice
    if (frame.role == Role::Lenient || (!is_listed && frame.role != Role::Strict)) {
      next_role_ = Role::Lenient;
    } else if (frame.role == Role::ManifestRoot && k == "entries") {
      next_role_ = Role::Entries;
    } else {
      next_role_ = Role::Strict;
    }
    pending_key_ = k;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Frame {
    Json* node;
    Role role;
    std::set<std::string, std::less<>> seen;
  };

  // Where the next value goes: the root, the end of an array, or the pending key.
  Json* place(Json v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *frames_.back().node;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }

  Role element_role() const {
    if (frames_.empty()) return next_role_;
    const Frame& frame = frames_.back();
    if (frame.node->is_array()) {
      if (frame.role == Role::Entries) return Role::Entry;
      return frame.role == Role::Lenient ? Role::Lenient : Role::Strict;
    }
    return next_role_;
  }

  bool value(Json v) {
    (void)place(std::move(v));
    return true;
  }

  bool open(Json empty) {
    if (frames_.size() >= kMaxJsonDepth) return false;
    const Role role = element_role();
    Json* node = place(std::move(empty));
    frames_.push_back(Frame{node, role, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  Json root_;
  std::vector<Frame> frames_;
  std::string pending_key_;
  Role next_role_;
};

// Parses `bytes` strictly; nothing on any fault (also trailing non-whitespace).
std::optional<Json> parse_strict(std::string_view bytes, Role role) {
  StrictSax sax(role);
  bool ok = false;
  try {
    ok = Json::sax_parse(bytes.begin(), bytes.end(), &sax, nlohmann::json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) return std::nullopt;
  return std::move(sax.result());
}

std::optional<uint64_t> read_unsigned(const Json& v, uint64_t max) {
  uint64_t n = 0;
  if (v.is_number_unsigned()) {
    n = v.get<uint64_t>();
  } else if (v.is_number_integer()) {
    const int64_t s = v.get<int64_t>();
    if (s < 0) return std::nullopt;
    n = static_cast<uint64_t>(s);
  } else {
    return std::nullopt;
  }
  if (n > max) return std::nullopt;
  return n;
}

std::optional<int32_t> read_i32(const Json& v) {
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(n);
  }
  if (!v.is_number_integer()) return std::nullopt;
  const int64_t n = v.get<int64_t>();
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(n);
}

// A key that may be absent or null: true when it reads (or is absent), with
// `out` set when a text is there.
bool read_optional_text(const Json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_optional_unsigned(const Json& object, const char* key, uint64_t max, std::optional<uint64_t>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return true;
  }
  auto n = read_unsigned(*it, max);
  if (!n) return false;
  out = *n;
  return true;
}

std::optional<Entry> entry_from_json(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  Entry e;
  auto kind = v.find("kind");
  if (kind == v.end() || !kind->is_string()) return std::nullopt;
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "database") {
    e.kind = EntryKind::Database;
  } else if (k == "file") {
    e.kind = EntryKind::File;
  } else if (k == "trash") {
    e.kind = EntryKind::Trash;
  } else {
    return std::nullopt;
  }
  if (!read_optional_text(v, "path", e.path)) return std::nullopt;
  std::optional<uint64_t> piece;
  if (!read_optional_unsigned(v, "piece", std::numeric_limits<uint32_t>::max(), piece)) return std::nullopt;
  if (piece) e.piece = static_cast<uint32_t>(*piece);
  auto size = v.find("size");
  if (size != v.end()) {
    auto n = read_unsigned(*size, std::numeric_limits<uint64_t>::max());
    if (!n) return std::nullopt;
    e.size = *n;
  }
  if (!read_optional_text(v, "sha256", e.sha256)) return std::nullopt;
  if (!read_optional_unsigned(v, "modified", std::numeric_limits<uint64_t>::max(), e.modified)) return std::nullopt;
  std::optional<uint64_t> mode;
  if (!read_optional_unsigned(v, "mode", 0777, mode)) return std::nullopt;
  if (mode) e.mode = static_cast<uint32_t>(*mode);
  return e;
}

Result<std::string> dump_compact(const Json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

std::string system_error_text(int err) {
  return std::strerror(err);
}

// Why the file the person chose could not be opened, in words that say what
// to do; a reason without such words keeps the system's text.
std::string chosen_file_failure(const std::string& why) {
  if (why == system_error_text(EISDIR)) return "That is a folder, not a backup. Choose the backup file itself.";
  if (why == system_error_text(ENOENT)) return "That file is not there any more. Choose the backup again.";
  if (why == system_error_text(EACCES) || why == system_error_text(EPERM))
    return "Quillomere is not allowed to read that file. Choose another copy of the backup, or move it somewhere "
           "Quillomere can read it.";
  return "could not open that file: " + why;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records.

std::string_view entry_kind_text(EntryKind kind) {
  switch (kind) {
    case EntryKind::Database:
      return "database";
    case EntryKind::File:
      return "file";
    case EntryKind::Trash:
      return "trash";
  }
  return "file";
}

Result<std::string> encode_header(const Header& header) {
  Json j = Json::object();
  j["format"] = header.format;
  j["app_version"] = header.app_version;
  j["schema_version"] = header.schema_version;
  j["made_at"] = header.made_at;
  j["backup_id"] = header.backup_id;
  j["vault"] = header.vault;
  return dump_compact(j);
}

Result<std::string> encode_manifest(const Manifest& manifest) {
  Json j = Json::object();
  j["device"] = manifest.device ? Json(*manifest.device) : Json(nullptr);
  j["library"] = manifest.library ? Json(*manifest.library) : Json(nullptr);
  Json entries = Json::array();
  for (const Entry& e : manifest.entries) {
    Json o = Json::object();
    o["kind"] = std::string(entry_kind_text(e.kind));
    o["path"] = e.path ? Json(*e.path) : Json(nullptr);
    o["piece"] = e.piece ? Json(*e.piece) : Json(nullptr);
    o["size"] = e.size;
    o["sha256"] = e.sha256 ? Json(*e.sha256) : Json(nullptr);
    o["modified"] = e.modified ? Json(*e.modified) : Json(nullptr);
    if (e.mode) o["mode"] = *e.mode;
    entries.push_back(std::move(o));
  }
  j["entries"] = std::move(entries);
  return dump_compact(j);
}

Result<Header> parse_header(std::string_view bytes) {
  auto parsed = parse_strict(bytes, Role::HeaderRoot);
  if (!parsed || !parsed->is_object()) return fail(kDamagedBackup);
  const Json& j = *parsed;
  Header h;
  auto format = j.find("format");
  auto app_version = j.find("app_version");
  auto schema = j.find("schema_version");
  auto made_at = j.find("made_at");
  auto backup_id = j.find("backup_id");
  auto vault = j.find("vault");
  if (format == j.end() || app_version == j.end() || schema == j.end() || made_at == j.end() || backup_id == j.end() ||
      vault == j.end())
    return fail(kDamagedBackup);
  auto f = read_unsigned(*format, std::numeric_limits<uint16_t>::max());
  auto s = read_i32(*schema);
  if (!f || !s || !app_version->is_string() || !made_at->is_string() || !backup_id->is_string())
    return fail(kDamagedBackup);
  h.format = static_cast<uint16_t>(*f);
  h.app_version = app_version->get<std::string>();
  h.schema_version = *s;
  h.made_at = made_at->get<std::string>();
  h.backup_id = backup_id->get<std::string>();
  h.vault = *vault;
  return h;
}

Result<Manifest> parse_manifest(std::string_view bytes) {
  auto parsed = parse_strict(bytes, Role::ManifestRoot);
  if (!parsed || !parsed->is_object()) return fail(kDamagedBackup);
  const Json& j = *parsed;
  Manifest m;
  if (!read_optional_text(j, "device", m.device) || !read_optional_text(j, "library", m.library))
    return fail(kDamagedBackup);
  auto entries = j.find("entries");
  if (entries != j.end()) {
    if (!entries->is_array()) return fail(kDamagedBackup);
    m.entries.reserve(entries->size());
    for (const Json& item : *entries) {
      auto e = entry_from_json(item);
      if (!e) return fail(kDamagedBackup);
      m.entries.push_back(std::move(*e));
    }
  }
  return m;
}

// ---------------------------------------------------------------------------
// Hashing and keys.

StreamHash::StreamHash() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1)
    throw FatalFault("SHA-256 is not available");
}

StreamHash::~StreamHash() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void StreamHash::update(std::span<const unsigned char> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::array<unsigned char, 32> StreamHash::finish() {
  std::array<unsigned char, 32> digest{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &len);
  return digest;
}

std::string StreamHash::finish_hex() {
  const auto digest = finish();
  std::string hex;
  hex_text(digest, hex);
  return hex;
}

PieceKey backup_digest(std::string_view label, std::string_view text, const DatabaseKey& key) {
  StreamHash hash;
  hash.update(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(label.data()), label.size()));
  hash.update(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  hash.update(std::span<const unsigned char>(key.data(), key.size()));
  auto digest = hash.finish();
  PieceKey out;
  std::copy(digest.begin(), digest.end(), out.data());
  sodium_memzero(digest.data(), digest.size());
  return out;
}

std::array<unsigned char, kAssociatedBytes> piece_associated_data(const HeaderDigest& digest, uint32_t stream,
                                                                  uint32_t index, bool last) {
  std::array<unsigned char, kAssociatedBytes> ad{};
  std::copy(digest.begin(), digest.end(), ad.begin());
  put_u32(ad.data() + 32, stream);
  put_u32(ad.data() + 36, index);
  ad[40] = last ? 1 : 0;
  return ad;
}

void put_u16(unsigned char* out, uint16_t v) {
  out[0] = static_cast<unsigned char>(v & 0xff);
  out[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

void put_u64(unsigned char* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

uint32_t get_u32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
         (static_cast<uint32_t>(in[3]) << 24);
}

namespace {
uint16_t get_u16(const unsigned char* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}
uint64_t get_u64(const unsigned char* in) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}
}  // namespace

// ---------------------------------------------------------------------------
// Buffered files.

Result<BufferedInput> BufferedInput::open(const std::filesystem::path& path) {
  // The person chose this path: a named pipe there must be refused at once,
  // never waited on, and a folder or device is no backup either.
  auto fd = open_regular_file(path);
  if (!fd.ok()) return fd.failure();
  return BufferedInput(fd->release());
}

BufferedInput::BufferedInput(int fd) : fd_(fd), buffer_(kIoBufferBytes) {}

BufferedInput::BufferedInput(BufferedInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_(other.end_),
      file_pos_(other.file_pos_) {}

BufferedInput::~BufferedInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool BufferedInput::read_exact(unsigned char* out, size_t n) {
  while (n > 0) {
    if (begin_ < end_) {
      const size_t take = std::min(n, end_ - begin_);
      std::memcpy(out, buffer_.data() + begin_, take);
      begin_ += take;
      out += take;
      n -= take;
      continue;
    }
    unsigned char* target = n >= buffer_.size() ? out : buffer_.data();
    const size_t want = n >= buffer_.size() ? n : buffer_.size();
    const ssize_t got = ::read(fd_, target, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    file_pos_ += static_cast<uint64_t>(got);
    if (target == out) {
      out += got;
      n -= static_cast<size_t>(got);
    } else {
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
  }
  return true;
}

bool BufferedInput::seek(uint64_t offset) {
  begin_ = end_ = 0;
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  file_pos_ = offset;
  return true;
}

BufferedOutput::BufferedOutput(int fd) : fd_(fd) {
  buffer_.reserve(kIoBufferBytes);
}

BufferedOutput::~BufferedOutput() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
Status write_all(int fd, const unsigned char* data, size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    data += put;
    n -= static_cast<size_t>(put);
  }
  return Status::Ok();
}
}  // namespace

Status BufferedOutput::write(std::span<const unsigned char> bytes) {
  if (buffer_.size() + bytes.size() <= kIoBufferBytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return Status::Ok();
  }
  if (Status s = flush(); !s.ok()) return s;
  if (bytes.size() >= kIoBufferBytes) return write_all(fd_, bytes.data(), bytes.size());
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return Status::Ok();
}

Status BufferedOutput::flush() {
  if (buffer_.empty()) return Status::Ok();
  Status s = write_all(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return s;
}

int BufferedOutput::release() {
  return std::exchange(fd_, -1);
}

// ---------------------------------------------------------------------------
// Pieces.

Status seal_piece_in_place(unsigned char* record, size_t plain_len, const unsigned char* nonce, const PieceKey& key,
                           const HeaderDigest& digest, uint32_t stream, uint32_t index, bool last) {
  if (plain_len > kPieceBytes) throw FatalFault("a backup piece larger than 1 MiB");
  ensure_sodium();
  const auto ad = piece_associated_data(digest, stream, index, last);
  std::memcpy(record + 5, nonce, kPieceNonceBytes);
  unsigned char* body = record + kRecordHeadBytes;
  unsigned long long out_len = 0;
  // libsodium seals in place: the bytes are encrypted where they lie and the
  // tag is written behind them.
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(body, &out_len, body, plain_len, ad.data(), ad.size(), nullptr,
                                                 record + 5, key.data()) != 0 ||
      out_len != plain_len + kTagBytes)
    return fail("could not encrypt the backup");
  put_u32(record, static_cast<uint32_t>(out_len));
  record[4] = last ? 1 : 0;
  return Status::Ok();
}

Status seal_backup_piece(BackupWriter& writer, uint32_t stream, uint32_t index, bool last,
                         std::span<const unsigned char> plain) {
  if (plain.size() > kPieceBytes) throw FatalFault("a backup piece larger than 1 MiB");
  unsigned char nonce[kPieceNonceBytes];
  if (Status s = random_bytes(nonce); !s.ok()) return s;
  const size_t record_len = kRecordHeadBytes + plain.size() + kTagBytes;
  writer.sealed.resize(record_len);
  std::memcpy(writer.sealed.data() + kRecordHeadBytes, plain.data(), plain.size());
  if (Status s = seal_piece_in_place(writer.sealed.data(), plain.size(), nonce, writer.piece_key, writer.header_digest,
                                     stream, index, last);
      !s.ok()) {
    sodium_memzero(writer.sealed.data(), writer.sealed.size());
    return s;
  }
  if (Status s = writer.out.write(writer.sealed); !s.ok()) return fail(backup_write_failure(s.error()));
  writer.written += record_len;
  return Status::Ok();
}

// Why the backup file could not be written, from the system's text of the
// failed write, in words that say what to do; other reasons keep the lead.
std::string backup_write_failure(const std::string& why) {
  auto is = [&](int err) { return why == std::strerror(err); };
  if (is(ENOSPC) || is(EDQUOT))
    return "There is not enough room there for the backup. Free some space or choose another place for it.";
  if (is(EFBIG))
    return "The backup is larger than the drive it is going to takes in one file. Choose another place for it.";
  if (is(EIO))
    return "The drive the backup was going to stopped answering. Check that it is still plugged in, then back up "
           "again.";
  if (is(EACCES) || is(EPERM) || is(EROFS))
    return "Quillomere is not allowed to save in that folder. Choose another folder for the backup.";
  return "could not write the backup: " + why;
}

Result<ContainerReader> read_backup_header(const std::filesystem::path& path) {
  auto file = BufferedInput::open(path);
  if (!file.ok()) return fail(chosen_file_failure(file.error()));
  struct stat st {};
  if (::fstat(file->fd(), &st) != 0) return fail(system_error_text(errno));
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  unsigned char prefix[kPrefixBytes];
  if (!file->read_exact(prefix, kStartMarker.size()) ||
      std::memcmp(prefix, kStartMarker.data(), kStartMarker.size()) != 0)
    return fail(kNotABackup);
  if (!file->read_exact(prefix + 18, 2)) return fail(kDamagedBackup);
  const uint16_t version = get_u16(prefix + 18);
  if (version >= 2) return fail(kNewerBackup);
  if (version == 0) return fail(kDamagedBackup);
  if (!file->read_exact(prefix + 20, 4)) return fail(kDamagedBackup);
  const uint32_t header_len = get_u32(prefix + 20);
  // Tested against its limit and against the file before any buffer is made.
  if (header_len > kMaxHeaderBytes || size < kPrefixBytes + header_len + kTrailerBytes) return fail(kDamagedBackup);
  std::string header_bytes(header_len, '\0');
  if (!file->read_exact(reinterpret_cast<unsigned char*>(header_bytes.data()), header_len)) return fail(kDamagedBackup);
  auto header = parse_header(header_bytes);
  if (!header.ok()) return header.failure();
  if (header->schema_version >= 9) return fail(kNewerBackup);

  StreamHash prefix_hash;
  prefix_hash.update(prefix);
  prefix_hash.update(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(header_bytes.data()), header_bytes.size()));
  const HeaderDigest digest = prefix_hash.finish();

  unsigned char trailer[kTrailerBytes];
  if (!file->seek(size - kTrailerBytes) || !file->read_exact(trailer, kTrailerBytes)) return fail(kDamagedBackup);
  if (std::memcmp(trailer + 12, kEndMarker.data(), kEndMarker.size()) != 0) return fail(kDamagedBackup);
  const uint32_t manifest_stream = get_u32(trailer);
  const uint64_t manifest_offset = get_u64(trailer + 4);
  const uint64_t data_start = kPrefixBytes + header_len;
  if (manifest_offset < data_start || manifest_offset >= size - kTrailerBytes) return fail(kDamagedBackup);

  ContainerReader reader{std::move(*header), std::move(*file), digest, data_start,
                         manifest_offset,    manifest_stream,  size};
  return reader;
}

Result<StreamResult> read_backup_stream(ContainerReader& reader, const PieceKey& key, uint32_t stream,
                                        const PieceSink& sink) {
  ensure_sodium();
  StreamHash hash;
  StreamResult result;
  std::vector<unsigned char> sealed;
  std::vector<unsigned char> plain;
  // Plain bytes are wiped whenever they leave this routine, on every path.
  struct Wipe {
    std::vector<unsigned char>& v;
    ~Wipe() { sodium_memzero(v.data(), v.capacity()); }
  } wipe{plain};

  for (uint32_t index = 0;; ++index) {
    unsigned char head[kRecordHeadBytes];
    if (!reader.file.read_exact(head, 4)) return fail(kDamagedBackup);
    const uint32_t sealed_len = get_u32(head);
    if (sealed_len - kTagBytes > kPieceBytes) return fail(kDamagedBackup);  // below 16 wraps round
    if (!reader.file.read_exact(head + 4, 1) || head[4] > 1) return fail(kDamagedBackup);
    if (!reader.file.read_exact(head + 5, kPieceNonceBytes)) return fail(kDamagedBackup);
    const uint64_t at = reader.file.position();
    if (at > reader.file_size || sealed_len > reader.file_size - at) return fail(kDamagedBackup);
    sealed.resize(sealed_len);
    if (!reader.file.read_exact(sealed.data(), sealed_len)) return fail(kDamagedBackup);
    const bool last = head[4] == 1;
    const auto ad = piece_associated_data(reader.header_digest, stream, index, last);
    plain.resize(sealed_len - kTagBytes);
    unsigned long long plain_len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, sealed.data(), sealed_len,
                                                   ad.data(), ad.size(), head + 5, key.data()) != 0)
      return fail(kDamagedBackup);
    hash.update(plain);
    if (Status s = sink(plain); !s.ok()) return fail("could not unpack the backup: " + s.error());
    result.size += plain.size();
    sodium_memzero(plain.data(), plain.size());
    if (last) break;
    if (index == std::numeric_limits<uint32_t>::max()) return fail(kDamagedBackup);
  }
  result.sha256 = hash.finish_hex();
  return result;
}

Result<Manifest> read_backup_manifest(ContainerReader& reader, const PieceKey& key) {
  if (!reader.file.seek(reader.manifest_offset)) return fail(kDamagedBackup);
  std::vector<unsigned char> bytes;
  struct Wipe {
    std::vector<unsigned char>& v;
    ~Wipe() { sodium_memzero(v.data(), v.capacity()); }
  } wipe{bytes};
  auto read = read_backup_stream(reader, key, reader.manifest_stream, [&](std::span<const unsigned char> piece) {
    // Growing by whole pieces: a reallocation would leave a copy behind unwiped.
    if (bytes.capacity() < bytes.size() + piece.size()) {
      std::vector<unsigned char> grown;
      grown.reserve(std::max(bytes.size() + piece.size(), bytes.capacity() * 2));
      grown.assign(bytes.begin(), bytes.end());
      sodium_memzero(bytes.data(), bytes.capacity());
      bytes.swap(grown);
    }
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return Status::Ok();
  });
  if (!read.ok()) return read.failure();
  return parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---------------------------------------------------------------------------
// Reading the data streams on several threads.
//
// This thread reads records in file order into buffers of a small pool and
// queues them on their stream's task; a worker takes the oldest task not yet
// taken and opens, hashes and sinks its pieces in order, giving each buffer
// back to the pool. Every stream has at least one piece, so tasks in flight
// are bounded by the pool. No wait can close a circle: the only task whose
// records are still being read is the newest, and every older one is either
// taken by a worker that needs nothing more from the reader, or waits for a
// worker that is finishing an older task.
//
// The failure answered is the one read_backup_stream would have met first:
// the lowest (stream, piece) at which the reader or a worker failed; streams
// after it are not worked on, and the reader stops there.

unsigned backup_worker_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 8u);
}

namespace {

constexpr size_t kRecordBytes = kRecordHeadBytes + kMaxSealedBytes;

struct ReadPiece {
  size_t buffer = 0;  // index into the pool
  uint32_t sealed_len = 0;
  uint32_t index = 0;
  bool last = false;
};

struct ReadTask {
  uint32_t stream = 0;
  std::deque<ReadPiece> pieces;
  bool complete = false;  // the reader queued its last piece, or stopped
};

class StreamReadPipeline {
 public:
  StreamReadPipeline(ContainerReader& reader, const PieceKey& key, const StreamSinks& sinks, unsigned workers,
                     size_t buffers)
      : reader_(reader),
        key_(key),
        sinks_(sinks),
        workers_(workers),
        max_buffers_(buffers),
        // No record is longer than the file that holds it.
        buffer_bytes_(static_cast<size_t>(std::min<uint64_t>(kRecordBytes, reader.file_size))) {}

  ~StreamReadPipeline() {
    // Pieces were opened in place: the plain bytes they held are wiped before the memory is released.
    MutexLock lock(mutex_);
    for (size_t b = 0; b < pool_.size(); ++b) sodium_memzero(pool_[b].get(), high_[b]);
  }

  Result<std::vector<StreamResult>> run() {
    ensure_sodium();
    if (!reader_.file.seek(reader_.data_start)) return fail(kDamagedBackup);
    std::vector<std::thread> threads;
    threads.reserve(workers_);
    for (unsigned i = 0; i < workers_; ++i) threads.emplace_back([this] { work(); });
    read_records();
    {
      MutexLock lock(mutex_);
      reading_done_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads) t.join();
    MutexLock lock(mutex_);
    if (failure_) return fail(failure_->text);
    return std::move(results_);
  }

 private:
  struct Failure {
    uint32_t stream;
    uint32_t index;
    std::string text;
  };

  bool stopped_at(uint32_t stream) const REQUIRES(mutex_) { return failure_ && failure_->stream <= stream; }

  void fail_at(uint32_t stream, uint32_t index, std::string text) REQUIRES(mutex_) {
    if (failure_ && std::tie(failure_->stream, failure_->index) <= std::tie(stream, index)) return;
    failure_ = Failure{stream, index, std::move(text)};
  }

  // A free buffer, made when the pool is not yet full; nothing when the
  // reading stops at `stream`.
  std::optional<size_t> take_buffer(uint32_t stream) {
    MutexLock lock(mutex_);
    for (;;) {
      if (stopped_at(stream)) return std::nullopt;
      if (!free_.empty()) {
        const size_t b = free_.back();
        free_.pop_back();
        return b;
      }
      if (pool_.size() < max_buffers_) {
        // Not zeroed: every byte is read from the file before it is used.
        pool_.emplace_back(new unsigned char[buffer_bytes_]);
        high_.push_back(0);
        return pool_.size() - 1;
      }
      lock.wait(changed_);
    }
  }

  unsigned char* buffer(size_t b) {
    MutexLock lock(mutex_);
    return pool_[b].get();
  }

  void read_records() {
    BufferedInput& file = reader_.file;
    for (uint32_t stream = 0; stream < reader_.manifest_stream; ++stream) {
      ReadTask* task = nullptr;
      {
        MutexLock lock(mutex_);
        if (stopped_at(stream)) return;
        tasks_.push_back(ReadTask{stream, {}, false});
        results_.emplace_back();
        task = &tasks_.back();
        waiting_.push_back(task);
      }
      changed_.notify_all();
      for (uint32_t index = 0;; ++index) {
        auto b = take_buffer(stream);
        if (!b) break;
        unsigned char* record = buffer(*b);
        // The same checks, in the same order, as read_backup_stream.
        bool ok = file.read_exact(record, 4);
        const uint32_t sealed_len = ok ? get_u32(record) : 0;
        ok = ok && sealed_len - kTagBytes <= kPieceBytes;
        ok = ok && file.read_exact(record + 4, 1) && record[4] <= 1;
        ok = ok && file.read_exact(record + 5, kPieceNonceBytes);
        if (ok) {
          const uint64_t at = file.position();
          ok = at <= reader_.file_size && sealed_len <= reader_.file_size - at &&
               kRecordHeadBytes + sealed_len <= buffer_bytes_;
        }
        ok = ok && file.read_exact(record + kRecordHeadBytes, sealed_len);
        const bool last = ok && record[4] == 1;
        ok = ok && (last || index != std::numeric_limits<uint32_t>::max());
        {
          MutexLock lock(mutex_);
          if (!ok) {
            free_.push_back(*b);
            fail_at(stream, index, kDamagedBackup);
          } else {
            task->pieces.push_back(ReadPiece{*b, sealed_len, index, last});
            high_[*b] = std::max(high_[*b], kRecordHeadBytes + sealed_len);
          }
        }
        changed_.notify_all();
        if (!ok || last) break;
      }
      {
        MutexLock lock(mutex_);
        task->complete = true;
      }
      changed_.notify_all();
    }
  }

  void work() {
    MutexLock lock(mutex_);
    for (;;) {
      while (waiting_.empty() && !reading_done_) lock.wait(changed_);
      if (waiting_.empty()) return;
      ReadTask* task = waiting_.front();
      waiting_.pop_front();
      const uint32_t stream = task->stream;
      lock.unlock();
      PieceSink sink = sinks_ ? sinks_(stream) : PieceSink();
      StreamHash hash;
      uint64_t size = 0;
      bool failed = false;
      bool ended = false;
      lock.lock();
      for (;;) {
        while (task->pieces.empty() && !task->complete) lock.wait(changed_);
        if (task->pieces.empty()) break;
        const ReadPiece piece = task->pieces.front();
        task->pieces.pop_front();
        const bool skip = failed || stopped_at(stream);
        unsigned char* record = pool_[piece.buffer].get();
        lock.unlock();
        std::optional<std::string> failure;
        if (!skip) failure = open_piece(record, piece, stream, hash, size, sink);
        if (!skip && !failure && piece.last) ended = true;
        lock.lock();
        free_.push_back(piece.buffer);
        if (failure) {
          failed = true;
          fail_at(stream, piece.index, std::move(*failure));
        }
        changed_.notify_all();
      }
      if (ended && !failed && !stopped_at(stream)) results_[stream] = StreamResult{size, hash.finish_hex()};
    }
  }

  // Opens one piece in place, hashes it and hands it to the sink; answers the
  // failure's text, or nothing.
  std::optional<std::string> open_piece(unsigned char* record, const ReadPiece& piece, uint32_t stream,
                                        StreamHash& hash, uint64_t& size, const PieceSink& sink) {
    const auto ad = piece_associated_data(reader_.header_digest, stream, piece.index, piece.last);
    unsigned char* body = record + kRecordHeadBytes;
    unsigned long long plain_len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(body, &plain_len, nullptr, body, piece.sealed_len, ad.data(),
                                                   ad.size(), record + 5, key_.data()) != 0)
      return std::string(kDamagedBackup);
    const std::span<const unsigned char> plain(body, static_cast<size_t>(plain_len));
    hash.update(plain);
    size += plain.size();
    if (sink) {
      if (Status s = sink(plain); !s.ok()) return "could not unpack the backup: " + s.error();
    }
    return std::nullopt;
  }

  ContainerReader& reader_;
  const PieceKey& key_;
  const StreamSinks& sinks_;
  const unsigned workers_;
  const size_t max_buffers_;
  const size_t buffer_bytes_;

  Mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<unsigned char[]>> pool_ GUARDED_BY(mutex_);
  std::vector<size_t> high_ GUARDED_BY(mutex_);  // bytes of each buffer that ever held a record
  std::vector<size_t> free_ GUARDED_BY(mutex_);
  std::deque<ReadTask> tasks_ GUARDED_BY(mutex_);
  std::deque<ReadTask*> waiting_ GUARDED_BY(mutex_);
  std::vector<StreamResult> results_ GUARDED_BY(mutex_);
  std::optional<Failure> failure_ GUARDED_BY(mutex_);
  bool reading_done_ GUARDED_BY(mutex_) = false;
};

}  // namespace

Result<std::vector<StreamResult>> read_backup_data_streams(ContainerReader& reader, const PieceKey& key,
                                                           const StreamSinks& sinks) {
  // A worker for every few streams and every few MiB, so that a small backup
  // does not start threads it cannot use, and a few pieces in flight for each.
  const uint64_t by_streams = (static_cast<uint64_t>(reader.manifest_stream) + 3) / 4;
  const uint64_t by_size = reader.file_size / (4ull * kPieceBytes) + 1;
  const unsigned workers =
      static_cast<unsigned>(std::clamp<uint64_t>(std::min(by_streams, by_size), 1, backup_worker_count()));
  StreamReadPipeline pipeline(reader, key, sinks, workers, 4 * static_cast<size_t>(workers));
  return pipeline.run();
}

}  // namespace quill
