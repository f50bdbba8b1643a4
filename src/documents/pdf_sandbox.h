// Extraction in a process of its own. A PDF that crashes, hangs or exhausts
// the PDF library must not take the application down, a PDF that takes the
// PDF library over must reach nothing, and the window process must never hold
// the file's bytes: the poppler work runs in the PDF reader program
// (quillomere-pdf-reader, installed beside the executable).
//
// A PdfReaderProcess starts the reader with posix_spawn when its first
// document comes and keeps it for the documents that follow (the reading
// queue keeps one for a batch: starting the reader and loading poppler cost
// more than reading a statement). The reader only loads and prepares poppler;
// every document is read by a child it forks for that document alone, which
// reads it, answers and ends, so nothing a document does reaches another.
//
// The reader starts with an empty environment and exactly four descriptors:
//   0, 1, 2  /dev/null (the library's messages are captured per call, never printed)
//   3        one socket to this process: each request in, with the PDF's
//            descriptor and the document's answer socket passed along
//            (SCM_RIGHTS), and how the child that read it ended back
// It sets its address-space, file-size and core-dump limits before it reads
// anything. Each child holds four descriptors too (0 the document, 1 and 2
// /dev/null, 3 its answer socket, made here for that document alone, so no
// child can answer for another), gives itself the CPU time of one document,
// and before it reads a byte takes on no new privileges and a syscall filter
// (pdf_filter.h): no opening of files, no sockets of its own, no exec, no
// ptrace; a call outside it ends the child. The reader ends a child that runs
// over the wall-clock limit and tells how each child ended; a crash, a
// timeout or exhausted memory becomes the reason of that document's "could
// not read" sentence. A crash is tried once more in a fresh child.
//
// Spawning from the window process is cheap and safe where fork is not:
// posix_spawn shares the parent's memory only until exec, runs no code of the
// parent's libraries in the child, and leaves every other descriptor behind.
// The reader forks, which is safe there: it is single-threaded.
//
// Thread safety: a PdfReaderProcess is used by one thread at a time; the free
// functions may be called from any thread, each with its own reader.
// Callers must not hold the database lock while it runs where they can avoid it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/unique_fd.h"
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

// What a reading answers when its caller gave up waiting for it (the give-up
// descriptor became readable): it was not read to the end.
inline constexpr const char* kGivenUpSentence = "the reading was given up";

// The name of the reader program, looked for beside the running executable.
inline constexpr const char* kPdfReaderName = "quillomere-pdf-reader";
// An absolute path here names the reader program instead; the build sets it
// for the tests and the benchmarks, whose programs do not stand beside it.
inline constexpr const char* kPdfReaderVariable = "QUILLOMERE_PDF_READER";

struct SandboxLimits {
  std::chrono::milliseconds wall = kExtractWallLimit;  // per document
  uint64_t cpu_seconds = kExtractCpuSeconds;           // per document
  uint64_t address_space_bytes = kExtractAddressSpaceBytes;
  uint64_t max_file_bytes = kMaxPdfBytes;
};

// One reader program, started when needed and kept for the documents that
// follow, each read in a child of its own; see above. Ending the object ends
// the program.
//
// A caller that knows its next document may begin it before it takes the
// answer of the one before (the reading queue reads the next file while it
// files the last): up to kReadingsAtOnce readings are sent at a time, the
// others wait here until one is answered. Each begun reading is finished or
// dropped once; the type does not stop a second call, so here is what one
// answers: finish of a ticket already finished or dropped (or never given)
// answers "the PDF reader stopped unexpectedly" and waits for nothing; drop
// of such a ticket does nothing. A ticket neither finished nor dropped keeps
// its copy of the descriptor until the object ends, which ends its child.
class PdfReaderProcess {
 public:
  using Clock = std::chrono::steady_clock;
  using Ticket = uint64_t;

  explicit PdfReaderProcess(const SandboxLimits& limits = SandboxLimits{});
  ~PdfReaderProcess();
  PdfReaderProcess(const PdfReaderProcess&) = delete;
  PdfReaderProcess& operator=(const PdfReaderProcess&) = delete;

  const SandboxLimits& limits() const { return limits_; }

  // From the moment `fd` is readable (an eventfd or a pipe the caller writes
  // to from any thread; -1 for none), every wait for the reader ends at once:
  // the reader program and its children are ended, and every reading begun
  // and not yet answered answers kGivenUpSentence, without the reader. The
  // descriptor stays the caller's and must outlive this object's waits.
  void give_up_when_readable(int fd) { give_up_fd_ = fd; }
  // Test hook: the next begin asks the reader for `task` instead of a reading.
  void TEST_set_next_task(ReaderTask task) { next_task_ = task; }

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

  // The same in two steps: begin keeps its own copy of the descriptor (the
  // caller may close its own) and the password until the reading is finished
  // or dropped; finish gives what extract gives. A begin that cannot copy the
  // descriptor is answered by its finish.
  Ticket begin(int pdf_fd, const std::optional<std::string>& password);
  Result<Extraction> finish(Ticket ticket);
  // A begun reading whose answer is no longer wanted: its child is ended
  // when it answers, and it is not tried again.
  void drop(Ticket ticket);
  // Whether finish(ticket) would answer without waiting for a child still
  // reading: its answer was had without the reader, or it is the oldest
  // reading sent and its child has begun to answer (a child answers only
  // once it has read the whole file). False for a reading still waiting to
  // be sent, or sent behind another. Waits for nothing.
  bool answered(Ticket ticket) const;

  // Another task of the reader program, for the tests.
  Result<Extraction> TEST_run(int pdf_fd, ReaderTask task);
  Ticket TEST_begin(int pdf_fd, ReaderTask task);
  // The running reader program's process id, or -1; for the tests.
  int TEST_pid() const { return pid_; }
  // The process id of the child that read the last document finished, and
  // the signal that ended it (0 when it exited); -1 and 0 when no child was
  // told of.
  int last_child_pid() const { return last_child_pid_; }
  int TEST_last_signal() const { return last_signal_; }

 private:
  enum class Failure { None, Start, Stopped, Memory, Time, OtherVersion, GivenUp };
  struct Outcome {
    Result<Extraction> result;
    Failure failure = Failure::None;
  };
  // One begun reading, from its begin to its finish.
  struct Job {
    UniqueFd pdf_fd;  // this object's copy
    ReaderRequest request;
    bool sent = false;     // to the running reader, whose ending for it is still to come
    bool retried = false;  // a crash is tried once more
    bool dropped = false;
    UniqueFd answer_fd;  // our end of its answer socket while sent
    Clock::time_point deadline;
    std::optional<Outcome> outcome;
    int child_pid = -1;
    int signal = 0;
  };
  Ticket add(int pdf_fd, ReaderRequest request);
  // Sends waiting readings, in the order they were begun, while fewer than
  // kReadingsAtOnce are with the reader.
  void send_waiting();
  void send(Job& job);
  // Takes the answer and the ending of the oldest reading sent.
  void collect_one();
  Outcome collect(Job& job);
  Result<int> start();
  // Ends the running reader at once, and with it a child still reading;
  // readings sent to it and not yet told of wait to be sent again.
  void end();
  // How a reader that said nothing more ended.
  Outcome reader_ended(Clock::time_point deadline);
  void forget(Ticket ticket);

  SandboxLimits limits_;
  int give_up_fd_ = -1;
  ReaderTask next_task_ = ReaderTask::Read;
  int pid_ = -1;
  UniqueFd socket_;
  int last_child_pid_ = -1;
  int last_signal_ = 0;
  Ticket next_ticket_ = 1;
  std::map<Ticket, Job> jobs_;
  std::deque<Ticket> sent_;  // in the order the reader will tell their endings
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
