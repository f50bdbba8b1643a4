// The container layout, its records and the piece routines; see format.h.
#include "backup/format.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

#include "backup/strict_json.h"
#include "backup/write_failure.h"
#include "base/clock.h"
#include "base/system_error.h"
#include "base/time_text.h"
#include "db/migrations.h"

namespace quill {

// Writes and reads the backup container: a plain header, streams of sealed pieces and a trailer
// that leads to the manifest. read_backup_header checks both ends of the file and yields a
// ContainerReader, which read_backup_manifest and read_backup_stream then use to unseal pieces
// with the caller's key. For writing, seal_backup_piece draws a nonce, has seal_piece_in_place
// encrypt and appends the record to the writer's output. Both directions build the same associated
// data, so a change to its layout or to the little-endian helpers makes existing backups
// unreadable.
void ensure_sodium() {
  // Picks the fastest implementations of the ciphers; safe to call repeatedly.
  static const int ready = sodium_init();
  (void)ready;
}

namespace {

using strict_json::Json;
using strict_json::parse_strict;
using strict_json::read_i32;
using strict_json::read_optional_text;
using strict_json::read_optional_unsigned;
using strict_json::read_unsigned;
using strict_json::Role;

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
    // An unknown kind is refused, and parse_manifest then refuses the whole manifest, so a new
    // kind needs a branch here as well as in entry_kind_text.
    return std::nullopt;
  }
  if (!read_optional_text(v, "path", e.path)) return std::nullopt;
  std::optional<uint64_t> piece;
  // The limit passed here is what makes the narrowing cast below lossless.
  if (!read_optional_unsigned(v, "piece", std::numeric_limits<uint32_t>::max(), piece)) return std::nullopt;
  if (piece) e.piece = static_cast<uint32_t>(*piece);
  auto size = v.find("size");
  // A missing size is accepted and leaves the entry at 0, while a size that is present but invalid
  // refuses the entry.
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
    // nlohmann's dump throws on text that is not UTF-8, and the catch turns that into an ordinary
    // failure for the encoders.
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

// Why the file the person chose could not be opened, in words that say what
// to do; a reason without such words keeps the system's text.
std::string chosen_file_failure(const Failure& why) {
  switch (why.code) {
    case ErrorCode::is_folder:
      return "That is a folder, not a backup. Choose the backup file itself.";
    case ErrorCode::missing:
      return "That file is not there any more. Choose the backup again.";
    case ErrorCode::not_allowed:
      return "Quillomere is not allowed to read that file. Choose another copy of the backup, or move it somewhere "
             "Quillomere can read it.";
    default:
      return "could not open that file: " + why.message;
  }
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
  // Reached only by a value outside the three enumerators, since each of them returns above.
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
  // All six keys must be present, unlike in the manifest, where device, library and entries may be
  // missing.
  if (format == j.end() || app_version == j.end() || schema == j.end() || made_at == j.end() || backup_id == j.end() ||
      vault == j.end())
    return fail(kDamagedBackup);
  auto f = read_unsigned(*format, std::numeric_limits<uint16_t>::max());
  auto s = read_i32(*schema);
  if (!f || !s || !app_version->is_string() || !made_at->is_string() || !backup_id->is_string())
    return fail(kDamagedBackup);
  h.format = static_cast<uint16_t>(*f);
  h.app_version = app_version->get<std::string>();
  // The schema version is only read here. read_backup_header compares it with kSchemaVersion, so
  // that a newer backup gets its own message and not the one for damage.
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
  // A manifest without entries parses as an empty list, but one bad entry refuses all of them.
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
  // An empty span may carry a null pointer, so it is not passed on; the digest is the same either
  // way.
  if (!bytes.empty()) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::array<unsigned char, 32> StreamHash::finish() {
  std::array<unsigned char, 32> digest{};
  unsigned int len = 0;
  // Finalising ends the context, so one StreamHash gives one digest: no update or second finish
  // may follow.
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
  // The local digest is a copy of the key just derived, so it is wiped; sodium_memzero is used
  // because a plain memset of a dying variable may be optimised away.
  sodium_memzero(digest.data(), digest.size());
  return out;
}

std::array<unsigned char, kAssociatedBytes> piece_associated_data(const HeaderDigest& digest, uint32_t stream,
                                                                  uint32_t index, bool last) {
  // The digest fills bytes 0 to 31, the stream 32 to 35, the index 36 to 39 and the flag byte 40.
  // The final piece of stream 2 at index 0 thus ends in 02 00 00 00, 00 00 00 00, 01.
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
  // The lowest byte goes first: 1048592, the largest sealed length, is 0x00100010 and is written
  // as 10 00 10 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

void put_u64(unsigned char* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

uint32_t get_u32(const unsigned char* in) {
  // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted
  // by 24 as an int would run into the sign bit.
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
// Pieces.

Status seal_piece_in_place(unsigned char* record, size_t plain_len, const unsigned char* nonce, const PieceKey& key,
                           const HeaderDigest& digest, uint32_t stream, uint32_t index, bool last) {
  // An oversized piece is a caller's mistake, so it throws instead of answering a Status;
  // read_backup_stream would refuse such a record as damaged.
  if (plain_len > kPieceBytes) throw FatalFault("a backup piece larger than 1 MiB");
  ensure_sodium();
  const auto ad = piece_associated_data(digest, stream, index, last);
  // The nonce has to be in the record before sealing, since the cipher call below reads it from
  // record + 5.
  std::memcpy(record + 5, nonce, kPieceNonceBytes);
  unsigned char* body = record + kRecordHeadBytes;
  unsigned long long out_len = 0;
  // libsodium seals in place: the bytes are encrypted where they lie and the
  // tag is written behind them.
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(body, &out_len, body, plain_len, ad.data(), ad.size(), nullptr,
                                                 record + 5, key.data()) != 0 ||
      out_len != plain_len + kTagBytes)
    return fail("could not encrypt the backup");
  // The stored length counts the tag but not the head: 100 plain bytes give a length of 116 and a
  // record of 145 bytes.
  put_u32(record, static_cast<uint32_t>(out_len));
  record[4] = last ? 1 : 0;
  return Status::Ok();
}

Status seal_backup_piece(BackupWriter& writer, uint32_t stream, uint32_t index, bool last,
                         std::span<const unsigned char> plain) {
  if (plain.size() > kPieceBytes) throw FatalFault("a backup piece larger than 1 MiB");
  unsigned char nonce[kPieceNonceBytes];
  // Each piece gets a fresh random nonce because all pieces of a writer share one key, and
  // XChaCha20-Poly1305 loses its protection when a nonce repeats under a key.
  if (Status s = random_bytes(nonce); !s.ok()) return s;
  const size_t record_len = kRecordHeadBytes + plain.size() + kTagBytes;
  writer.sealed.resize(record_len);
  std::memcpy(writer.sealed.data() + kRecordHeadBytes, plain.data(), plain.size());
  if (Status s = seal_piece_in_place(writer.sealed.data(), plain.size(), nonce, writer.piece_key, writer.header_digest,
                                     stream, index, last);
      !s.ok()) {
    // After a failed seal the scratch buffer may still hold the plain bytes copied in above, and
    // it outlives this call, so it is wiped here.
    sodium_memzero(writer.sealed.data(), writer.sealed.size());
    return s;
  }
  if (Status s = writer.out.write(writer.sealed); !s.ok())
    return backup_write_failed(writer.out.error(), kCouldNotWriteBackup);
  // Counted only once the output has accepted the whole record, so a failed write leaves the total
  // as it was.
  writer.written += record_len;
  return Status::Ok();
}

Result<ContainerReader> read_backup_header(const std::filesystem::path& path) {
  auto file = BufferedInput::open(path);
  if (!file.ok()) return fail(chosen_file_failure(file.failure()));
  // The size comes from the open descriptor, not the path, so it belongs to the file being read
  // even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(file->fd(), &st) != 0) return system_failure(errno);
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  unsigned char prefix[kPrefixBytes];
  // Only a missing or wrong start marker means the file is no backup. An empty file gets that
  // answer, while one cut off just after the marker counts as damaged.
  if (!file->read_exact(prefix, kStartMarker.size()) ||
      std::memcmp(prefix, kStartMarker.data(), kStartMarker.size()) != 0)
    return fail(kNotABackup, ErrorCode::not_a_backup);
  if (!file->read_exact(prefix + 18, 2)) return fail(kDamagedBackup);
  const uint16_t version = get_u16(prefix + 18);
  // The version is judged before the header length is read, because a later container version may
  // lay out the bytes after it differently.
  if (version >= 2) return fail(kNewerBackup, ErrorCode::newer);
  if (version == 0) return fail(kDamagedBackup);
  if (!file->read_exact(prefix + 20, 4)) return fail(kDamagedBackup);
  const uint32_t header_len = get_u32(prefix + 20);
  // Tested against its limit and against the file before any buffer is made.
  if (header_len > kMaxHeaderBytes || size < kPrefixBytes + header_len + kTrailerBytes) return fail(kDamagedBackup);
  std::string header_bytes(header_len, '\0');
  if (!file->read_exact(reinterpret_cast<unsigned char*>(header_bytes.data()), header_len)) return fail(kDamagedBackup);
  auto header = parse_header(header_bytes);
  if (!header.ok()) return header.failure();
  if (header->schema_version > kSchemaVersion) return fail(kNewerBackup, ErrorCode::newer);

  StreamHash prefix_hash;
  // The digest covers the prefix and header bytes exactly as read, not a re-encoding, since the
  // JSON writer need not reproduce them byte for byte and the pieces are bound to this digest.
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
  // The manifest must start between the header and the trailer: with a 1000-byte file and a
  // 200-byte header, offsets 224 to 972 pass.
  if (manifest_offset < data_start || manifest_offset >= size - kTrailerBytes) return fail(kDamagedBackup);

  // The file is handed over standing behind the trailer, so a caller must seek to data_start or to
  // the manifest before reading a stream.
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
    // The whole capacity is wiped, not just the size, because a shorter last piece leaves the
    // vector smaller than the memory it used before.
    ~Wipe() { sodium_memzero(v.data(), v.capacity()); }
  } wipe{plain};

  for (uint32_t index = 0;; ++index) {
    unsigned char head[kRecordHeadBytes];
    if (!reader.file.read_exact(head, 4)) return fail(kDamagedBackup);
    const uint32_t sealed_len = get_u32(head);
    // One unsigned test covers both ends. A length of 10 becomes 4294967290 and is refused, 16 is
    // an empty piece and passes, and 1048592 is the most allowed.
    if (sealed_len - kTagBytes > kPieceBytes) return fail(kDamagedBackup);  // below 16 wraps round
    if (!reader.file.read_exact(head + 4, 1) || head[4] > 1) return fail(kDamagedBackup);
    if (!reader.file.read_exact(head + 5, kPieceNonceBytes)) return fail(kDamagedBackup);
    const uint64_t at = reader.file.position();
    if (at > reader.file_size || sealed_len > reader.file_size - at) return fail(kDamagedBackup);
    sealed.resize(sealed_len);
    if (!reader.file.read_exact(sealed.data(), sealed_len)) return fail(kDamagedBackup);
    // The flag comes from the file, but it goes into the associated data, so a flipped flag makes
    // the decryption below fail.
    const bool last = head[4] == 1;
    const auto ad = piece_associated_data(reader.header_digest, stream, index, last);
    plain.resize(sealed_len - kTagBytes);
    unsigned long long plain_len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_len, nullptr, sealed.data(), sealed_len,
                                                   ad.data(), ad.size(), head + 5, key.data()) != 0)
      return fail(kDamagedBackup);
    hash.update(plain);
    // The sink sees a piece only after its tag has been checked, but before the rest of the stream
    // is known to be good. When this routine fails, the caller must discard what the sink already
    // received.
    if (Status s = sink(plain); !s.ok()) return fail("could not unpack the backup: " + s.error(), s.code());
    result.size += plain.size();
    // Wiped before the next round as well, because a larger next piece makes resize free this
    // buffer, where the guard above can no longer reach it.
    sodium_memzero(plain.data(), plain.size());
    if (last) break;
    // Another round would wrap the index to 0 and repeat a place already used, so a stream that
    // has not ended by now is refused.
    if (index == std::numeric_limits<uint32_t>::max()) return fail(kDamagedBackup);
  }
  // Size and digest are only reported; comparing them with the manifest's entry is left to the
  // caller.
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
      // Doubling keeps the copying rare: with full 1 MiB pieces the capacity goes from 1 to 2 to 4
      // MiB.
      grown.reserve(std::max(bytes.size() + piece.size(), bytes.capacity() * 2));
      grown.assign(bytes.begin(), bytes.end());
      // The old buffer is wiped before the swap, since grown then takes it and frees it at the end
      // of this block.
      sodium_memzero(bytes.data(), bytes.capacity());
      bytes.swap(grown);
    }
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return Status::Ok();
  });
  if (!read.ok()) return read.failure();
  // The view lasts only for this call. The Manifest holds its own strings, so the wipe of bytes on
  // return does not touch the result.
  return parse_manifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quill
