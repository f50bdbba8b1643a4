// Extraction in a process of its own. A PDF that crashes, hangs or exhausts
// the PDF library must not take the application down, and the window process
// must never hold the file's bytes: the poppler work runs in the PDF reader
// program (quillomere-pdf-reader, installed beside the executable), started
// fresh with posix_spawn for each reading.
//
// The reader starts with an empty environment and exactly four descriptors:
//   0  the PDF, opened read-only by the caller
//   1  /dev/null
//   2  /dev/null (the library's messages are captured per call, never printed)
//   3  one socket to this process: the request in, the answer back
// It sets its CPU-time, address-space, file-size and core-dump limits before
// it reads anything. The parent waits with a wall-clock limit, kills and reaps
// the child when it runs over, and turns a crash, a timeout or exhausted
// memory into the reason of a "could not read" sentence.
//
// Spawning from the window process is cheap and safe where fork is not:
// posix_spawn shares the parent's memory only until exec, runs no code of the
// parent's libraries in the child, and leaves every other descriptor behind.
//
// Thread safety: may be called from any thread; each call owns its child.
// Callers must not hold the database lock while it runs where they can avoid it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/result.h"
#include "documents/pdf_extract.h"
#include "documents/pdf_wire.h"

namespace quill {

// A statement of a few hundred pages takes well under a second of poppler's
// time; a minute of wall clock and half a minute of CPU leave room for slow
// machines while a looping parser still ends.
inline constexpr std::chrono::milliseconds kExtractWallLimit{60'000};
inline constexpr uint64_t kExtractCpuSeconds = 30;
// Enough for poppler on very large documents (it keeps decoded streams in
// memory), small enough that a hostile file cannot exhaust the machine.
inline constexpr uint64_t kExtractAddressSpaceBytes = 4ULL << 30;
// The largest file handed to the reader. Bank statements are well under a
// megabyte and long scans a few hundred; the reader holds the whole file in
// memory next to poppler's own, inside the address-space limit above.
inline constexpr uint64_t kMaxPdfBytes = 1ULL << 30;
// The largest answer the parent accepts from the child.
inline constexpr uint64_t kMaxExtractAnswerBytes = 512ULL << 20;

// The name of the reader program, looked for beside the running executable.
inline constexpr const char* kPdfReaderName = "quillomere-pdf-reader";
// An absolute path here names the reader program instead; the build sets it
// for the tests and the benchmarks, whose programs do not stand beside it.
inline constexpr const char* kPdfReaderVariable = "QUILLOMERE_PDF_READER";

struct SandboxLimits {
  std::chrono::milliseconds wall = kExtractWallLimit;
  uint64_t cpu_seconds = kExtractCpuSeconds;
  uint64_t address_space_bytes = kExtractAddressSpaceBytes;
  uint64_t max_file_bytes = kMaxPdfBytes;
};

// The reader program's path: $QUILLOMERE_PDF_READER when set, otherwise
// quillomere-pdf-reader in the folder of /proc/self/exe.
Result<std::string> pdf_reader_program();

// REQUIRES: pdf_fd is open for reading on a regular file of at most
// limits.max_file_bytes (read_pdf checks this); it is only lent to the child.
// On success gives the child's Extraction (which may itself report Encrypted
// or Failed). Fails with the reason only (the caller wraps it as
// "could not read {}: {}"): "the PDF reader stopped unexpectedly", "the PDF
// reader took longer than {} seconds", "the PDF reader needed more than {} of
// memory", "the PDF reader belongs to another version of Quillomere" (the
// program beside the executable was not updated with it), or "could not start
// the PDF reader: {}".
Result<Extraction> extract_pdf_sandboxed(int pdf_fd, const std::optional<std::string>& password,
                                         const SandboxLimits& limits = SandboxLimits{});

// The same with another task of the reader program; for the tests.
Result<Extraction> TEST_run_reader(int pdf_fd, ReaderTask task, const SandboxLimits& limits);

}  // namespace quill
