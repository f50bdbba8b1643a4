// The PDF reader program, quillomere-pdf-reader: reads PDFs for the
// application, one after another. pdf_sandbox.cpp starts it with posix_spawn,
// an empty environment and four descriptors (0 and 1 and 2 /dev/null, 3 the
// socket to the application), and the arguments
//   --serve CPU_SECONDS ADDRESS_SPACE_BYTES MAX_FILE_BYTES DOCUMENTS
// It sets its limits before it reads anything. Then, for at most DOCUMENTS
// requests: it takes a request (the task and the optional password) from the
// socket with the PDF's descriptor, which it places on 0; gives itself
// CPU_SECONDS more of CPU time; reads the file, checks its first bytes,
// extracts it with poppler and writes the encoded Extraction back (pdf_wire.h);
// and puts /dev/null back on 0. It ends with 0 when the application closes the
// socket; kReaderExitOutOfMemory: an allocation failed, whatever poppler made
// of it; anything else: a fault.
//
// Poppler answers some failed allocations by leaving content out instead of
// failing, and under an address-space limit that turned every statement into
// blank text. So the allocator is wrapped here, in this program only: the
// first allocation that fails marks the reading as out of memory, and the
// reading is never answered as a document without text.
//
// Single-threaded.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "documents/pdf_extract.h"
#include "documents/pdf_wire.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

volatile sig_atomic_t allocation_failed = 0;
volatile uint64_t spin_sink = 0;

void* noted(void* p, bool asked) {
  if (!p && asked) allocation_failed = 1;
  return p;
}

}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
  return noted(__libc_malloc(size), size != 0);
}
void free(void* p) noexcept {
  __libc_free(p);
}
void* calloc(size_t count, size_t size) noexcept {
  return noted(__libc_calloc(count, size), count != 0 && size != 0);
}
void* realloc(void* p, size_t size) noexcept {
  return noted(__libc_realloc(p, size), size != 0);
}
void* memalign(size_t alignment, size_t size) noexcept {
  return noted(__libc_memalign(alignment, size), size != 0);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (!p && size != 0) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace {

using quill::Extraction;
using quill::ExtractOutcome;

constexpr int kPdfFd = 0;
constexpr int kNullFd = 1;
constexpr int kSocketFd = 3;
constexpr int kExitFault = 5;

// A crash that follows a failed allocation (poppler aborts on some, or
// dereferences what it did not get) is that allocation's consequence.
extern "C" void on_fatal_signal(int sig) {
  if (allocation_failed) _exit(quill::kReaderExitOutOfMemory);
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

bool set_limits(uint64_t cpu_cap_seconds, uint64_t address_space_bytes) {
  // The hard limit caps the whole run; each document raises the soft one
  // (set_document_cpu_limit). SIGXCPU at the soft limit ends the reader; the
  // hard limit is the kernel's SIGKILL should that signal be caught or ignored.
  return set_limit(RLIMIT_CPU, cpu_cap_seconds, cpu_cap_seconds) &&
         set_limit(RLIMIT_AS, address_space_bytes, address_space_bytes) &&
         // The reader writes no file, and a crash on a hostile PDF leaves no core behind.
         set_limit(RLIMIT_FSIZE, 0, 0) && set_limit(RLIMIT_CORE, 0, 0);
}

// The CPU time this document may use: cpu_seconds more than the whole
// seconds used so far, within the hard limit.
bool set_document_cpu_limit(uint64_t cpu_seconds, uint64_t cpu_cap_seconds) {
  struct rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return false;
  uint64_t used = static_cast<uint64_t>(usage.ru_utime.tv_sec) + static_cast<uint64_t>(usage.ru_stime.tv_sec) +
                  static_cast<uint64_t>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1'000'000;
  uint64_t soft = std::min(used + cpu_seconds, cpu_cap_seconds - 1);
  return set_limit(RLIMIT_CPU, soft, cpu_cap_seconds);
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

// Reads exactly `want` bytes of the socket into `out`, keeping a descriptor
// that comes with them in `fd` (a second one is closed). False at the end of
// the stream or on a failure.
bool receive(size_t want, std::string& out, int& fd) {
  out.clear();
  while (out.size() < want) {
    char buf[4096];
    struct iovec iov {
      buf, std::min(sizeof buf, want - out.size())
    };
    union {
      char bytes[CMSG_SPACE(sizeof(int))];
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
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int))) continue;
      int received = -1;
      std::memcpy(&received, CMSG_DATA(c), sizeof(int));
      if (fd < 0) {
        fd = received;
      } else {
        ::close(received);
      }
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

Extraction failed(std::string error) {
  Extraction e;
  e.error = std::move(error);
  return e;
}

Extraction read_pdf_here(uint64_t max_file_bytes, std::optional<std::string>& password) {
  struct stat st {};
  uint64_t size_hint = ::fstat(kPdfFd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  std::string data;
  if (int err = read_file(kPdfFd, max_file_bytes, data, size_hint); err != 0)
    return failed(std::string("IO error: ") + std::strerror(err));
  if (data.size() > max_file_bytes) return failed("PDF parsing error: the file is too large");
  auto head = std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  if (auto reason = quill::not_a_pdf_reason(head)) return failed("Not a PDF: " + *reason);
  Extraction e = quill::extract_pdf(data, password);
  if (password) std::fill(password->begin(), password->end(), '\0');
  return e;
}

// What the tests check from inside the real process: its descriptors (the
// listing's own left out), how many environment entries it has, its limits.
Extraction report_process() {
  Extraction e;
  e.outcome = ExtractOutcome::Ok;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return failed(std::string("IO error: ") + std::strerror(errno));
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd == ::dirfd(dir)) continue;
    char target[4096];
    ssize_t n = ::readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    e.markdown += "fd " + std::to_string(fd) + " " + target + "\n";
  }
  ::closedir(dir);
  size_t count = 0;
  for (char** env = environ; env && *env; ++env) ++count;
  e.markdown += "environment " + std::to_string(count) + "\n";
  for (auto [name, resource] : {std::pair{"cpu", RLIMIT_CPU}, std::pair{"as", RLIMIT_AS},
                                std::pair{"fsize", RLIMIT_FSIZE}, std::pair{"core", RLIMIT_CORE}}) {
    struct rlimit r {};
    ::getrlimit(resource, &r);
    e.markdown +=
        std::string("limit ") + name + " " + std::to_string(r.rlim_cur) + " " + std::to_string(r.rlim_max) + "\n";
  }
  return e;
}

// Answers one request; false when the reader must end with a fault.
bool serve_one(const std::string& header, int pdf_fd, uint64_t cpu_seconds, uint64_t cpu_cap, uint64_t max_file_bytes) {
  auto length = quill::frame_length(header);
  if (!length || *length > quill::kMaxReaderRequestBytes || pdf_fd < 0) return false;
  std::string wire;
  int extra = -1;
  if (!receive(*length, wire, extra)) return false;
  if (extra >= 0) ::close(extra);
  auto request = quill::decode_request(wire);
  std::fill(wire.begin(), wire.end(), '\0');
  if (!request) return false;
  // The document stands on 0 while it is read, as the only descriptor besides ours.
  if (pdf_fd != kPdfFd && (::dup2(pdf_fd, kPdfFd) < 0 || ::close(pdf_fd) != 0)) return false;
  if (!set_document_cpu_limit(cpu_seconds, cpu_cap)) return false;

  Extraction answer;
  switch (request->task) {
    case quill::ReaderTask::Read:
      answer = read_pdf_here(max_file_bytes, request->password);
      break;
    case quill::ReaderTask::TEST_ReportProcess:
      answer = report_process();
      break;
    case quill::ReaderTask::TEST_Crash:
      std::abort();
    case quill::ReaderTask::TEST_Spin:
      for (uint64_t i = 0;; ++i) spin_sink = i;
    case quill::ReaderTask::TEST_Sleep:
      for (;;) ::pause();
  }
  if (allocation_failed || answer.outcome == ExtractOutcome::OutOfMemory) _exit(quill::kReaderExitOutOfMemory);
  std::string encoded = quill::encode_extraction(answer);
  if (encoded.size() > UINT32_MAX) return false;
  if (!write_all(kSocketFd, quill::frame_message(encoded))) return false;
  // The document is let go of before the next request comes.
  return ::dup2(kNullFd, kPdfFd) == kPdfFd;
}

}  // namespace

int main(int argc, char** argv) {
  // An executable of an older version starts its reader for one document.
  if (argc == 5 && std::strcmp(argv[1], "--read") == 0) _exit(quill::kReaderExitOtherFormat);
  uint64_t cpu_seconds = 0, address_space_bytes = 0, max_file_bytes = 0, documents = 0;
  if (argc != 6 || std::strcmp(argv[1], "--serve") != 0 || !parse_u64(argv[2], cpu_seconds) ||
      !parse_u64(argv[3], address_space_bytes) || !parse_u64(argv[4], max_file_bytes) ||
      !parse_u64(argv[5], documents) || cpu_seconds == 0 || documents == 0 ||
      cpu_seconds > (RLIM_INFINITY - 2) / documents) {
    static const char kUsage[] =
        "quillomere-pdf-reader reads PDFs for Quillomere, which starts it; it is not run by hand\n";
    (void)!::write(2, kUsage, sizeof kUsage - 1);
    return quill::kReaderExitUsage;
  }
  const uint64_t cpu_cap = cpu_seconds * documents + 1;
  // Nothing is read before the limits are in force; a reader without them does not read.
  if (!set_limits(cpu_cap, address_space_bytes)) _exit(kExitFault);
  struct sigaction fatal {};
  fatal.sa_handler = on_fatal_signal;
  fatal.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigaction(sig, &fatal, nullptr);

  try {
    for (uint64_t served = 0; served < documents; ++served) {
      std::string header;
      int pdf_fd = -1;
      if (!receive(1, header, pdf_fd)) {
        // The application closed its end: nothing more to read.
        if (pdf_fd >= 0) ::close(pdf_fd);
        break;
      }
      if (static_cast<uint8_t>(header[0]) != quill::kReaderWireFormat) _exit(quill::kReaderExitOtherFormat);
      std::string rest;
      if (!receive(quill::kFrameHeaderBytes - 1, rest, pdf_fd)) _exit(kExitFault);
      if (!serve_one(header + rest, pdf_fd, cpu_seconds, cpu_cap, max_file_bytes)) _exit(kExitFault);
    }
  } catch (const std::bad_alloc&) {
    _exit(quill::kReaderExitOutOfMemory);
  } catch (...) {
    _exit(kExitFault);
  }
  // Poppler's global teardown is of no use to a process that ends here.
  _exit(0);
}
