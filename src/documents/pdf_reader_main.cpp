// The PDF reader program, quillomere-pdf-reader: reads PDFs for the
// application, each in a process of its own. pdf_sandbox.cpp starts it with
// posix_spawn, an empty environment and four descriptors (0 and 1 and 2
// /dev/null, 3 the socket to the application), and the arguments
//   --serve CPU_SECONDS WALL_MILLISECONDS ADDRESS_SPACE_BYTES MAX_FILE_BYTES
// It sets its limits and loads and prepares poppler once, before it is sent
// anything. Then, for each request (the task and the optional password, with
// the PDF's descriptor and the document's answer socket): it forks a child
// that reads that one document and nothing else, waits for the child to end,
// at most WALL_MILLISECONDS, and tells the application how it ended. The
// application may send the next request before the last one has ended (the
// reading queue reads the next file while it files the one before): up to
// kReadingsAtOnce children read at a time, each its own document, and their
// endings are told in the order of the requests. It ends
// with 0 when the application closes the socket; kReaderExitOutOfMemory: an
// allocation failed; anything else: a fault. The reader itself never reads a
// document, so no document can change what the next one is read by.
//
// The child places the PDF on 0 and its answer socket on 3, leaving the
// reader's own socket behind, gives itself CPU_SECONDS of CPU time, and
// before it reads a byte of the document takes on the syscall filter
// (pdf_filter.h) and no new privileges. Then it reads the file, checks its
// first bytes, extracts it with poppler, writes the encoded Extraction to its
// socket (pdf_wire.h) and ends. Whatever poppler would load from a path the
// first time it needs it is loaded by the reader before it forks: the child
// cannot open a file.
//
// The child allocates with the program's own allocator (reader_allocator.h):
// a reading that ran out of memory is told as that, never as a document
// without text.
//
// Single-threaded: the reader forks, and a child of a threaded process would
// inherit locks held by threads it does not have.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/system_error.h"
#include "base/unique_fd.h"
#include "documents/pdf_extract.h"
#include "documents/pdf_filter.h"
#include "documents/pdf_wire.h"
#include "documents/reader_allocator.h"

namespace {

volatile uint64_t spin_sink = 0;

using quill::errno_text;
using quill::Extraction;
using quill::ExtractOutcome;

constexpr int kPdfFd = 0;
constexpr int kSocketFd = 3;
constexpr int kExitFault = 5;
// The heap the reader leaves untouched above what it uses, for each child.
constexpr size_t kHeapRoom = size_t{32} << 20;

// A crash that follows a failed allocation (poppler aborts on some, or
// dereferences what it did not get) is that allocation's consequence.
extern "C" void on_fatal_signal(int sig) {
  if (quill::reader_allocation_failed()) _exit(quill::kReaderExitOutOfMemory);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

bool parse_u64(const char* text, uint64_t& out) {
  if (!text || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

bool set_limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit r {};
  r.rlim_cur = soft;
  r.rlim_max = hard;
  return ::setrlimit(resource, &r) == 0;
}

// The reader's limits, which its children inherit. Its own CPU time is its
// start and its forks; each child gives itself a document's CPU time.
bool set_limits(uint64_t cpu_seconds, uint64_t address_space_bytes) {
  return set_limit(RLIMIT_CPU, cpu_seconds, cpu_seconds + 1) &&
         set_limit(RLIMIT_AS, address_space_bytes, address_space_bytes) &&
         // Nothing writes a file, and a crash on a hostile PDF leaves no core behind.
         set_limit(RLIMIT_FSIZE, 0, 0) && set_limit(RLIMIT_CORE, 0, 0);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads the file on `fd` from its first byte to its end, at most `limit` + 1
// bytes; the errno of a failed read, or 0. It reads at offsets of its own, so
// the descriptor's position, shared with the application, does not matter.
int read_file(int fd, uint64_t limit, std::string& out, uint64_t size_hint) {
  out.reserve(static_cast<size_t>(std::min(size_hint, limit) + 1));
  char buf[64 * 1024];
  while (out.size() <= limit) {
    ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return 0;
}

// The descriptors a request brings: the PDF, then the document's answer socket.
constexpr size_t kRequestDescriptors = 2;

// Reads exactly `want` bytes of the socket into `out`, adding the
// descriptors that come with them to `fds` (any beyond kRequestDescriptors
// are closed). False at the end of the stream or on a failure.
bool receive(size_t want, std::string& out, std::vector<quill::UniqueFd>& fds) {
  out.clear();
  while (out.size() < want) {
    char buf[4096];
    struct iovec iov {
      buf, std::min(sizeof buf, want - out.size())
    };
    union {
      char bytes[CMSG_SPACE(sizeof(int) * kRequestDescriptors)];
      struct cmsghdr align;
    } control{};
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.bytes;
    msg.msg_controllen = sizeof control.bytes;
    ssize_t n = ::recvmsg(kSocketFd, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int received = -1;
        std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        quill::UniqueFd owned(received);
        if (fds.size() < kRequestDescriptors) fds.push_back(std::move(owned));
      }
    }
    out.append(buf, static_cast<size_t>(n));
    explicit_bzero(buf, sizeof buf);
  }
  return true;
}

Extraction failed(std::string error) {
  Extraction e;
  e.error = std::move(error);
  return e;
}

Extraction read_pdf_here(uint64_t max_file_bytes, std::optional<std::string>& password) {
  // The size from the end's offset: the filter lets no stat through, as
  // glibc's fstat names a path (an empty one) to the kernel.
  off_t end = ::lseek(kPdfFd, 0, SEEK_END);
  uint64_t size_hint = end > 0 ? static_cast<uint64_t>(end) : 0;
  std::string data;
  if (int err = read_file(kPdfFd, max_file_bytes, data, size_hint); err != 0)
    return failed(std::string("IO error: ") + errno_text(err));
  if (data.size() > max_file_bytes) return failed("PDF parsing error: the file is too large");
  auto head = std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  if (auto reason = quill::not_a_pdf_reason(head)) return failed("Not a PDF: " + *reason);
  Extraction e = quill::extract_pdf(data, password);
  if (password) std::fill(password->begin(), password->end(), '\0');
  return e;
}

// What a test task answers when the call it tried was let through, or as
// the reading it forges.
Extraction allowed(const char* what) {
  Extraction e;
  e.outcome = ExtractOutcome::Ok;
  e.markdown = what;
  return e;
}

// A child's heap grows into the room the reader left untouched at its top:
// asked for in huge pages, a reading's few megabytes fault in a handful of
// times rather than once for every 4 KiB (the faults were a quarter of a
// child's time). Large blocks come from the heap too, not from mappings of
// their own that would fault in page by page again.
void give_heap_room() {
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapRoom));
  ::mallopt(M_TOP_PAD, static_cast<int>(kHeapRoom));
  const auto top = reinterpret_cast<uintptr_t>(::sbrk(0));
  const uintptr_t free_top = mallinfo2().keepcost;
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t from = (top - free_top + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = top & ~(kHuge - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// The child's whole life: one document, under its limits and the filter.
[[noreturn]] void read_one(pid_t reader, int pdf_fd, int answer_fd, quill::ReaderRequest& request,
                           const quill::ReaderFilter& filter, uint64_t cpu_seconds, uint64_t max_file_bytes) {
  // A reader that ends takes its children with it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != reader) _exit(kExitFault);
  // The document on 0 and the answer socket on 3, in place of the reader's
  // own socket: 0 to 3 are all the child holds.
  if (::dup2(pdf_fd, kPdfFd) != kPdfFd || ::dup2(answer_fd, kSocketFd) != kSocketFd) _exit(kExitFault);
  // The originals, and whatever else the reader held when it forked (the
  // process descriptors of the other child reading beside this one).
  if (::syscall(SYS_close_range, kSocketFd + 1, ~0U, 0) != 0) _exit(kExitFault);
  // SIGXCPU at the soft limit; the hard one a second later is the kernel's
  // SIGKILL should that signal be caught or ignored.
  if (!set_limit(RLIMIT_CPU, cpu_seconds, cpu_seconds + 1)) _exit(kExitFault);
  give_heap_room();
  if (!quill::enter_reader_filter(filter)) _exit(kExitFault);
  quill::start_child_allocator();

  Extraction answer;
  try {
    switch (request.task) {
      case quill::ReaderTask::Read:
        answer = read_pdf_here(max_file_bytes, request.password);
        break;
      case quill::ReaderTask::TEST_Crash:
        std::abort();
      case quill::ReaderTask::TEST_Spin:
        for (uint64_t i = 0;; ++i) spin_sink = i;
      case quill::ReaderTask::TEST_Sleep: {
        // Nothing comes on the answer socket: the read waits for ever.
        char byte;
        for (;;) (void)!::read(kSocketFd, &byte, 1);
      }
      case quill::ReaderTask::TEST_OpenFile: {
        int fd = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
        answer = fd >= 0 ? allowed("opened a file") : failed(std::string("open: ") + errno_text(errno));
        break;
      }
      case quill::ReaderTask::TEST_OpenSocket: {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        answer = fd >= 0 ? allowed("made a socket") : failed(std::string("socket: ") + errno_text(errno));
        break;
      }
      case quill::ReaderTask::TEST_AnswerTwice: {
        // Both in one write, so that both stand on the socket before anyone reads.
        std::string twice = quill::frame_message(quill::encode_extraction(allowed("forged")));
        twice += twice;
        if (!write_all(kSocketFd, twice)) _exit(kExitFault);
        _exit(0);
      }
      case quill::ReaderTask::TEST_Exec: {
        char program[] = "/bin/true";
        char* argv[] = {program, nullptr};
        char* envp[] = {nullptr};
        ::execve(program, argv, envp);
        answer = failed(std::string("execve: ") + errno_text(errno));
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    _exit(quill::kReaderExitOutOfMemory);
  } catch (...) {
    _exit(kExitFault);
  }
  if (quill::reader_allocation_failed() || answer.outcome == ExtractOutcome::OutOfMemory)
    _exit(quill::kReaderExitOutOfMemory);
  std::string encoded = quill::encode_extraction(answer);
  if (encoded.size() > UINT32_MAX) _exit(kExitFault);
  if (!write_all(kSocketFd, quill::frame_message(encoded))) _exit(kExitFault);
  _exit(0);
}

// A child reading a document, from its fork until the application is told
// how it ended.
struct Running {
  pid_t pid = -1;
  quill::UniqueFd pidfd;  // empty when the kernel gave none: the child is then looked at every millisecond
  std::chrono::steady_clock::time_point deadline;
  bool ended = false;
  quill::ReaderEnding ending;
};

// Reaps a child that has ended or been ended, with how it ended.
void reap_child(Running& r) {
  int status = 0;
  struct rusage usage {};
  while (::wait4(r.pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  auto ms = [](const timeval& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_usec) / 1000;
  };
  r.ending.pid = static_cast<uint32_t>(r.pid);
  r.ending.status = static_cast<uint32_t>(status);
  r.ending.cpu_milliseconds =
      static_cast<uint32_t>(std::min<uint64_t>(ms(usage.ru_utime) + ms(usage.ru_stime), UINT32_MAX));
  r.pidfd.reset();
  r.ended = true;
}

// Looks at a child still reading: reaps it when it has ended, ends it when it
// has run over its deadline.
void look_at(Running& r) {
  if (r.ended) return;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(r.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == r.pid) {
    reap_child(r);
  } else if (std::chrono::steady_clock::now() >= r.deadline) {
    // Still unreaped, so the id is still this child's.
    ::kill(r.pid, SIGKILL);
    r.ending.timed_out = true;
    reap_child(r);
  }
}

struct Settings {
  uint64_t cpu_seconds = 0;
  uint64_t wall_milliseconds = 0;
  uint64_t max_file_bytes = 0;
};

// Takes the rest of one request and forks the child that reads it; nothing
// when the reader must end with a fault.
std::optional<Running> start_one(const std::string& header, std::vector<quill::UniqueFd>& fds,
                                 const quill::ReaderFilter& filter, const Settings& settings) {
  auto length = quill::frame_length(header);
  if (!length || *length > quill::kMaxReaderRequestBytes || fds.size() != kRequestDescriptors) return std::nullopt;
  // The request may hold a password: it is decoded in the child alone, and
  // every copy here is wiped before the next child is forked, which would
  // inherit what this process's memory still held.
  std::string wire;
  wire.reserve(*length);
  const bool received = receive(*length, wire, fds);
  const pid_t reader = ::getpid();
  pid_t child = received ? ::fork() : -1;
  if (child == 0) {
    auto request = quill::decode_request(wire);
    explicit_bzero(wire.data(), wire.size());
    if (!request) _exit(kExitFault);
    read_one(reader, fds[0].get(), fds[1].get(), *request, filter, settings.cpu_seconds, settings.max_file_bytes);
  }
  explicit_bzero(wire.data(), wire.size());
  // The document and its socket are the child's alone.
  fds.clear();
  if (child < 0) return std::nullopt;
  Running r;
  r.pid = child;
  r.pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  r.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.wall_milliseconds);
  return r;
}

// Reads requests and has each read by a child, at most kReadingsAtOnce at a
// time, until the application closes the socket; every ending is told in the
// order of the requests. False when the reader must end with a fault.
bool serve(const quill::ReaderFilter& filter, const Settings& settings) {
  std::deque<Running> running;
  for (;;) {
    while (!running.empty() && running.front().ended) {
      if (!write_all(kSocketFd, quill::frame_message(quill::encode_ending(running.front().ending)))) return false;
      running.pop_front();
    }
    std::vector<struct pollfd> watched;
    const bool taking = running.size() < quill::kReadingsAtOnce;
    if (taking) watched.push_back({kSocketFd, POLLIN, 0});
    int wait_ms = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const Running& r : running) {
      if (r.ended) continue;
      if (r.pidfd.get() >= 0) watched.push_back({r.pidfd.get(), POLLIN, 0});
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(r.deadline - now).count();
      int bound = r.pidfd.get() >= 0 ? static_cast<int>(std::clamp<int64_t>(left + 1, 0, 1000)) : 1;
      wait_ms = wait_ms < 0 ? bound : std::min(wait_ms, bound);
    }
    int ready = ::poll(watched.data(), watched.size(), wait_ms);
    if (ready < 0 && errno != EINTR) return false;
    for (Running& r : running) look_at(r);
    if (ready <= 0 || !taking || (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::string header;
    std::vector<quill::UniqueFd> fds;
    if (!receive(1, header, fds)) {
      // The application closed its end: nothing more to read, and no one to
      // tell; a child still reading ends with this process.
      return true;
    }
    if (static_cast<uint8_t>(header[0]) != quill::kReaderWireFormat) _exit(quill::kReaderExitOtherFormat);
    std::string rest;
    if (!receive(quill::kFrameHeaderBytes - 1, rest, fds)) return false;
    auto started = start_one(header + rest, fds, filter, settings);
    if (!started) return false;
    running.push_back(std::move(*started));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // An executable of an older version starts its reader for one document.
  if (argc == 5 && std::strcmp(argv[1], "--read") == 0) _exit(quill::kReaderExitOtherFormat);
  uint64_t address_space_bytes = 0;
  Settings settings;
  if (argc != 6 || std::strcmp(argv[1], "--serve") != 0 || !parse_u64(argv[2], settings.cpu_seconds) ||
      !parse_u64(argv[3], settings.wall_milliseconds) || !parse_u64(argv[4], address_space_bytes) ||
      !parse_u64(argv[5], settings.max_file_bytes) || settings.cpu_seconds == 0 ||
      settings.cpu_seconds >= RLIM_INFINITY - 1 || settings.wall_milliseconds == 0) {
    static const char kUsage[] =
        "quillomere-pdf-reader reads PDFs for Quillomere, which starts it; it is not run by hand\n";
    (void)!::write(2, kUsage, sizeof kUsage - 1);
    return quill::kReaderExitUsage;
  }
  // Nothing is read before the limits are in force; a reader without them does not read.
  if (!set_limits(settings.cpu_seconds, address_space_bytes)) _exit(kExitFault);
  ::mallopt(M_TOP_PAD, static_cast<int>(kHeapRoom));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kHeapRoom));
  struct sigaction fatal {};
  fatal.sa_handler = on_fatal_signal;
  fatal.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigaction(sig, &fatal, nullptr);

  try {
    // Before any child: poppler's globals and what it loads the first time,
    // and the filter the children take on.
    quill::prepare_reader_library();
    auto filter = quill::make_reader_filter();
    if (!filter) _exit(kExitFault);
    if (quill::reader_allocation_failed()) _exit(quill::kReaderExitOutOfMemory);
    if (!serve(*filter, settings)) _exit(kExitFault);
  } catch (const std::bad_alloc&) {
    _exit(quill::kReaderExitOutOfMemory);
  } catch (...) {
    _exit(kExitFault);
  }
  // Poppler's global teardown is of no use to a process that ends here.
  _exit(0);
}
