// The syscall filter of the process that reads one document; see pdf_filter.h.
#include "documents/pdf_filter.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"

namespace quill {
namespace {

// Descriptors the child writes to: 2, /dev/null, where a sanitizer of a test
// build reports; 3, its answer socket.
constexpr int kWritableFds[] = {2, 3};

// Calls a child may make without conditions: reading what it holds, memory,
// time, its own signal mask, and ending; and sysinfo, which glibc's qsort
// asks for the machine's memory before sorting a long array (poppler sorts
// the words of a full page so). None of them reaches a path, a socket other
// than its own, or another process.
constexpr int kAllowed[] = {
    SCMP_SYS(read),   SCMP_SYS(pread64),    SCMP_SYS(readv),          SCMP_SYS(lseek),        SCMP_SYS(fstat),
    SCMP_SYS(close),  SCMP_SYS(brk),        SCMP_SYS(munmap),         SCMP_SYS(mremap),       SCMP_SYS(madvise),
    SCMP_SYS(futex),  SCMP_SYS(getrandom),  SCMP_SYS(clock_gettime),  SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(getpid), SCMP_SYS(gettid),     SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(restart_syscall),
    SCMP_SYS(exit),   SCMP_SYS(exit_group), SCMP_SYS(sysinfo),
};

class Context {
 public:
  Context() : ctx_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
  ~Context() {
    if (ctx_) seccomp_release(ctx_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  scmp_filter_ctx get() const { return ctx_; }

 private:
  scmp_filter_ctx ctx_;
};

// A comparison of argument `arg`: masked with `mask`, equal to `value` (the
// library's SCMP_A0 macros leave a field out, which C++ warns of).
scmp_arg_cmp argument(unsigned arg, scmp_compare op, scmp_datum_t value, scmp_datum_t mask = 0) {
  return op == SCMP_CMP_MASKED_EQ ? scmp_arg_cmp{arg, op, mask, value} : scmp_arg_cmp{arg, op, value, 0};
}

// The filter's rules into `ctx`; false when libseccomp refused one.
bool add_rules(scmp_filter_ctx ctx) {
  bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
  for (int call : kAllowed) ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0;
  for (int fd : kWritableFds) {
    for (int call : {SCMP_SYS(write), SCMP_SYS(writev)})
      ok = ok &&
           seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, argument(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd))) == 0;
  }
  // Memory, but never executable memory.
  for (int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)})
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, argument(2, SCMP_CMP_MASKED_EQ, 0, PROT_EXEC)) == 0;
  return ok;
}

}  // namespace

std::optional<ReaderFilter> make_reader_filter() {
  Context ctx;
  if (!ctx.get() || !add_rules(ctx.get())) return std::nullopt;
  // libseccomp writes the finished program to a descriptor; a pipe holds it
  // whole (a few hundred instructions at most).
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  int rc = seccomp_export_bpf(ctx.get(), write_end.get());
  // Closed before reading, so the read ends where the program does.
  write_end.reset();
  std::vector<char> bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  read_end.reset();
  if (rc != 0 || bytes.empty() || bytes.size() % sizeof(sock_filter) != 0 ||
      bytes.size() / sizeof(sock_filter) > BPF_MAXINSNS)
    return std::nullopt;
  ReaderFilter filter;
  filter.program.resize(bytes.size() / sizeof(sock_filter));
  std::memcpy(filter.program.data(), bytes.data(), bytes.size());
  return filter;
}

bool enter_reader_filter(const ReaderFilter& filter) {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  sock_fprog program{};
  program.len = static_cast<unsigned short>(filter.program.size());
  program.filter = const_cast<sock_filter*>(filter.program.data());
  return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace quill
