// Extraction in a process of its own. A PDF that crashes, hangs or exhausts
// the PDF library must not take the application down, and the window process
// must never hold the file's bytes: the poppler work runs in the PDF reader
// program (quillomere-pdf-reader, installed beside the executable).
//
// A PdfReaderProcess starts the reader with posix_spawn when its first
// document comes and keeps it for the documents that follow (the reading
// queue keeps one for a batch: starting the reader and loading poppler cost
// more than reading a statement). After documents_per_reader documents, and
// after any reading that ended it, the next document gets a fresh reader.
//
// The reader starts with an empty environment and exactly four descriptors:
//   0  /dev/null; the document being read while it reads one
//   1  /dev/null
//   2  /dev/null (the library's messages are captured per call, never printed)
//   3  one socket to this process: each request in, with the PDF's
//      descriptor passed along (SCM_RIGHTS), and its answer back
// It sets its address-space, file-size and core-dump limits before it reads
// anything, and before each document a CPU-time limit of cpu_seconds more
// than it has used (the kernel's hard limit caps the whole run at
// documents_per_reader times that). The parent waits for each answer with a
// wall-clock limit, kills and reaps a reader that runs over, and turns a
// crash, a timeout or exhausted memory into the reason of that document's
// "could not read" sentence; the next document starts a new reader. A crash
// or exhausted memory in a reader that had read other documents is tried once
// more in a fresh one, so a document's outcome never depends on what was read
// before it.
//
// Spawning from the window process is cheap and safe where fork is not:
// posix_spawn shares the parent's memory only until exec, runs no code of the
// parent's libraries in the child, and leaves every other descriptor behind.
//
// Thread safety: a PdfReaderProcess is used by one thread at a time; the free
// functions may be called from any thread, each with its own reader.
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

// How many documents one reader program reads before a fresh one takes over:
// enough that starting it is a small part of a batch, few enough that the
// hard cap on its CPU time stays near the limit of one document.
inline constexpr uint32_t kDocumentsPerReader = 16;

struct SandboxLimits {
  std::chrono::milliseconds wall = kExtractWallLimit;  // per document
  uint64_t cpu_seconds = kExtractCpuSeconds;           // per document
  uint64_t address_space_bytes = kExtractAddressSpaceBytes;
  uint64_t max_file_bytes = kMaxPdfBytes;
  uint32_t documents_per_reader = kDocumentsPerReader;
};

// One reader program, started when needed and kept for the documents that
// follow; see above. Ending the object ends the program.
class PdfReaderProcess {
 public:
  explicit PdfReaderProcess(const SandboxLimits& limits = SandboxLimits{});
  ~PdfReaderProcess();
  PdfReaderProcess(const PdfReaderProcess&) = delete;
  PdfReaderProcess& operator=(const PdfReaderProcess&) = delete;

  const SandboxLimits& limits() const { return limits_; }

  // REQUIRES: pdf_fd is open for reading on a regular file of at most
  // limits().max_file_bytes (read_pdf checks this); it is only lent to the
  // reader. On success gives the reader's Extraction (which may itself report
  // Encrypted or Failed). Fails with the reason only (the caller wraps it as
  // "could not read {}: {}"): "the PDF reader stopped unexpectedly", "the PDF
  // reader took longer than {} seconds", "the PDF reader needed more than {}
  // of memory", "the PDF reader belongs to another version of Quillomere"
  // (the program beside the executable was not updated with it), or "could
  // not start the PDF reader: {}".
  Result<Extraction> extract(int pdf_fd, const std::optional<std::string>& password);

  // Another task of the reader program, for the tests.
  Result<Extraction> TEST_run(int pdf_fd, ReaderTask task);
  // The running reader program's process id, or -1; for the tests.
  int TEST_pid() const { return pid_; }

 private:
  enum class Failure { None, Start, Stopped, Memory, Time, OtherVersion };
  struct Outcome {
    Result<Extraction> result;
    Failure failure = Failure::None;
  };
  Result<Extraction> run(int pdf_fd, const ReaderRequest& request);
  Outcome run_once(int pdf_fd, const ReaderRequest& request);
  Result<int> start();
  // Ends the running reader at once: it keeps nothing worth waiting for.
  void end();

  SandboxLimits limits_;
  int pid_ = -1;
  int socket_ = -1;
  uint32_t served_ = 0;  // documents the running reader has answered
};

// The reader program's path: $QUILLOMERE_PDF_READER when set, otherwise
// quillomere-pdf-reader in the folder of /proc/self/exe.
Result<std::string> pdf_reader_program();

// One document through a reader of its own, started and ended for it.
Result<Extraction> extract_pdf_sandboxed(int pdf_fd, const std::optional<std::string>& password,
                                         const SandboxLimits& limits = SandboxLimits{});

// The same with another task of the reader program; for the tests.
Result<Extraction> TEST_run_reader(int pdf_fd, ReaderTask task, const SandboxLimits& limits);

}  // namespace quill
