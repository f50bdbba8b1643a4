// The backup container `.quilbackup`: one file holding the database copy and
// every library file, each cut into pieces of at most 1 MiB and sealed with
// XChaCha20-Poly1305, behind a plain prefix that says what the file is and
// which vault record locks it, and before a trailer that points at the list of
// what it holds (the manifest).
//
//   offset 0        "QUILLOMERE-BACKUP\0"        start marker, 18 bytes
//          18       u16 container version (1)
//          20       u32 header length L (<= 1 MiB)
//          24       Header, compact JSON, L bytes
//          24 + L   streams 0 .. n-1 (database, then library files), stream n (manifest)
//          size-27  u32 manifest stream number, u64 manifest offset, "QUILLOMERE-END\0"
//
//   piece record:   u32 C (plain + 16) | u8 last | 24-byte nonce | C bytes sealed
//   associated data (41 bytes): SHA-256(prefix) | u32 stream | u32 index | u8 last
//   piece key:      SHA-256(kPieceKeyLabel || backup_id text || database key)
//
// All integers are little-endian. Every piece is bound to its backup (the
// prefix digest), its stream, its place and whether it ends the stream, so a
// changed, moved, swapped or dropped piece fails authentication. Every failure
// of structure, length, authentication or digest answers one sentence,
// kDamagedBackup, which never says which check failed.
//
// Reading is strict: the header and manifest JSON go through a SAX reader that
// refuses a listed key given twice, a value of the wrong type, an integer out
// of range and anything but whitespace after the closing brace. Every length
// read from the file is tested against its limit and against what remains of
// the file before anything is allocated for it.
//
// Beside this file: the strict JSON reader in strict_json.h, the buffered
// file I/O in buffered_file.h, the reading of every data stream on several
// threads in read_pipeline.h.
//
// Thread safety: a ContainerReader or BackupWriter belongs to one thread at a
// time; the free functions keep no state.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/buffered_file.h"
#include "base/result.h"
#include "base/secret.h"

namespace quill {

inline constexpr const char* kDamagedBackup =
    "This backup is damaged or incomplete, so none of it can be trusted. Try another backup.";
inline constexpr const char* kNotABackup = "That file is not a Quillomere backup.";
inline constexpr const char* kNewerBackup =
    "This backup was made by a newer version of Quillomere. Update Quillomere, then try again.";

// 17 ASCII characters and a NUL; 14 and a NUL.
inline constexpr std::string_view kStartMarker{"QUILLOMERE-BACKUP\0", 18};
inline constexpr std::string_view kEndMarker{"QUILLOMERE-END\0", 15};
inline constexpr uint16_t kContainerVersion = 1;
// Marker 18 + version 2 + header length 4.
inline constexpr uint64_t kPrefixBytes = 24;
// Manifest stream number 4 + manifest offset 8 + end marker 15.
inline constexpr uint64_t kTrailerBytes = 27;
inline constexpr uint32_t kMaxHeaderBytes = 1'048'576;
// The plain size of every piece but a stream's last.
inline constexpr uint32_t kPieceBytes = 1'048'576;
inline constexpr uint32_t kTagBytes = 16;
inline constexpr uint32_t kMaxSealedBytes = kPieceBytes + kTagBytes;
inline constexpr size_t kPieceNonceBytes = 24;
// Length 4 + last flag 1 + nonce 24.
inline constexpr uint64_t kRecordHeadBytes = 29;
// Header digest 32 + stream 4 + index 4 + last 1.
inline constexpr size_t kAssociatedBytes = 41;
// Fixed for ever: every piece of every backup is sealed under a key derived
// with it. Exactly 20 ASCII characters.
inline constexpr std::string_view kPieceKeyLabel = "quillomere pieces v1";
static_assert(kPieceKeyLabel.size() == 20);
// JSON nesting deeper than this is refused as damaged: no record needs more
// than four levels, and a crafted header of a million brackets must not be
// walked recursively.
inline constexpr size_t kMaxJsonDepth = 64;

using PieceKey = SecretArray<32>;
using HeaderDigest = std::array<unsigned char, 32>;

enum class EntryKind { Database, File, Trash };
std::string_view entry_kind_text(EntryKind kind);

struct Header {
  uint16_t format = 1;
  std::string app_version;
  int32_t schema_version = 0;
  std::string made_at;
  std::string backup_id;
  nlohmann::ordered_json vault;  // any value; the vault interprets it
};

struct Entry {
  EntryKind kind = EntryKind::File;
  std::optional<std::string> path;
  std::optional<uint32_t> piece;
  uint64_t size = 0;
  std::optional<std::string> sha256;
  std::optional<uint64_t> modified;
  // The file's permission bits (at most 0777), so that a restore gives each
  // file back the permissions it had; absent in backups made before they were
  // kept, and then written as no key at all.
  std::optional<uint32_t> mode;
};

struct Manifest {
  std::optional<std::string> device;
  std::optional<std::string> library;
  std::vector<Entry> entries;
};

// Compact JSON, keys in the written order. Failure: the JSON writer's text
// (a text that is not UTF-8).
Result<std::string> encode_header(const Header& header);
Result<std::string> encode_manifest(const Manifest& manifest);
// Strict readers; any fault answers kDamagedBackup.
Result<Header> parse_header(std::string_view bytes);
Result<Manifest> parse_manifest(std::string_view bytes);

// SHA-256 of label || text || key. Never fails.
PieceKey backup_digest(std::string_view label, std::string_view text, const DatabaseKey& key);

// The 41 bytes every piece is authenticated with.
std::array<unsigned char, kAssociatedBytes> piece_associated_data(const HeaderDigest& digest, uint32_t stream,
                                                                  uint32_t index, bool last);

// SHA-256 as it passes, answered as 64 lower-case hex digits.
class StreamHash {
 public:
  StreamHash();
  ~StreamHash();
  StreamHash(const StreamHash&) = delete;
  StreamHash& operator=(const StreamHash&) = delete;
  void update(std::span<const unsigned char> bytes);
  std::array<unsigned char, 32> finish();
  std::string finish_hex();

 private:
  void* ctx_;
};

// The container being written (see writer.h for who fills it).
struct BackupWriter {
  // Takes the descriptor over (see BufferedOutput).
  BackupWriter(int fd, const PieceKey& key, const HeaderDigest& digest, uint64_t written_so_far)
      : out(fd), piece_key(key), header_digest(digest), written(written_so_far) {}
  BufferedOutput out;
  PieceKey piece_key;
  HeaderDigest header_digest;
  uint64_t written = 0;
  uint32_t next_stream = 0;
  // Scratch for one sealed piece, kept across pieces.
  std::vector<unsigned char> sealed;
};

// Appends one piece record. Failures: "could not get randomness from the
// system: {}", "could not encrypt the backup", backup_write_failure's
// (write_failure.h) with the lead "could not write the backup: ".
// REQUIRES: plain.size() <= kPieceBytes
Status seal_backup_piece(BackupWriter& writer, uint32_t stream, uint32_t index, bool last,
                         std::span<const unsigned char> plain);

// Turns `record` into a whole piece record where it lies: the plain bytes at
// record + kRecordHeadBytes are encrypted in place, the tag follows them, and
// the head (length, flag, `nonce`) is filled in front. The record then holds
// kRecordHeadBytes + plain_len + kTagBytes bytes, exactly what
// seal_backup_piece writes for the same nonce. Failure: "could not encrypt
// the backup".
// REQUIRES: plain_len <= kPieceBytes; record has room for the whole record.
Status seal_piece_in_place(unsigned char* record, size_t plain_len, const unsigned char* nonce, const PieceKey& key,
                           const HeaderDigest& digest, uint32_t stream, uint32_t index, bool last);

// A container open for reading.
struct ContainerReader {
  Header header;
  BufferedInput file;
  HeaderDigest header_digest{};
  uint64_t data_start = 0;
  uint64_t manifest_offset = 0;
  uint32_t manifest_stream = 0;
  uint64_t file_size = 0;
};

// Reads and checks the prefix, the header and the trailer; needs no key.
// Failures: "could not open that file: {}", the system's error text (size),
// kNotABackup, kNewerBackup, kDamagedBackup.
Result<ContainerReader> read_backup_header(const std::filesystem::path& path);

// The plain size and SHA-256 (hex) of one stream.
struct StreamResult {
  uint64_t size = 0;
  std::string sha256;
};

// Receives each piece's plain bytes in order; answers an I/O error's text.
using PieceSink = std::function<Status(std::span<const unsigned char>)>;

// Reads stream `stream` from the current position. Failures: kDamagedBackup,
// "could not unpack the backup: {}" (the sink's text).
Result<StreamResult> read_backup_stream(ContainerReader& reader, const PieceKey& key, uint32_t stream,
                                        const PieceSink& sink);

// Seeks to the manifest and reads it. Failure: kDamagedBackup.
Result<Manifest> read_backup_manifest(ContainerReader& reader, const PieceKey& key);

// Readies libsodium before its first use; any thread, any number of times.
void ensure_sodium();

// Little-endian helpers shared by the writer.
void put_u16(unsigned char* out, uint16_t v);
void put_u32(unsigned char* out, uint32_t v);
void put_u64(unsigned char* out, uint64_t v);
uint32_t get_u32(const unsigned char* in);

}  // namespace quill
