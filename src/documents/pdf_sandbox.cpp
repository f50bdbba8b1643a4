// Extraction in a process of its own; see pdf_sandbox.h.
#include "documents/pdf_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptors the child is given, in this order from 0.
constexpr int kChildDescriptors = 4;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

std::string start_failure(const std::string& why) {
  return "could not start the PDF reader: " + why;
}

std::string seconds_text(uint64_t seconds) {
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string bytes_text(uint64_t bytes) {
  if (bytes % (1ULL << 30) == 0) return std::to_string(bytes >> 30) + " GB";
  return std::to_string(bytes >> 20) + " MB";
}

std::string time_sentence(uint64_t seconds) {
  return "the PDF reader took longer than " + seconds_text(seconds);
}

std::string memory_sentence(const SandboxLimits& limits) {
  return "the PDF reader needed more than " + bytes_text(limits.address_space_bytes) + " of memory";
}

constexpr const char* kStoppedSentence = "the PDF reader stopped unexpectedly";
constexpr const char* kOtherVersionSentence = "the PDF reader belongs to another version of Quillomere";

// Sends as much of `data` as the reader takes; it stops at the first failure.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<size_t>(n));
  }
}

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 1000));
}

// A descriptor at or above kChildDescriptors, so that moving the child's
// descriptors onto 0..3 never overwrites one still to be moved.
Result<int> above_child_range(int fd, Fd& holder) {
  if (fd >= kChildDescriptors) return fd;
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, kChildDescriptors);
  if (copy < 0) return fail(start_failure(std::strerror(errno)));
  holder.reset(copy);
  return copy;
}

// Starts the reader with its descriptors, limits and empty environment.
Result<pid_t> spawn_reader(const std::string& program, int pdf_fd, int socket_fd, const SandboxLimits& limits) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(start_failure(std::strerror(rc)));
  if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return fail(start_failure(std::strerror(rc)));
  }
  int rc = 0;
  auto step = [&rc](int r) {
    if (rc == 0) rc = r;
  };
  step(posix_spawn_file_actions_adddup2(&actions, pdf_fd, 0));
  step(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0));
  step(posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0));
  step(posix_spawn_file_actions_adddup2(&actions, socket_fd, 3));
  // Whatever the window's libraries left open without close-on-exec (the
  // database among it) stays behind.
  step(posix_spawn_file_actions_addclosefrom_np(&actions, kChildDescriptors));
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  step(posix_spawnattr_setsigmask(&attributes, &none));
  step(posix_spawnattr_setsigdefault(&attributes, &all));
  step(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

  std::vector<std::string> args = {program, "--read", std::to_string(limits.cpu_seconds),
                                   std::to_string(limits.address_space_bytes), std::to_string(limits.max_file_bytes)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return fail(start_failure(std::strerror(rc)));
  return pid;
}

struct Ending {
  int status = 0;
  double cpu_seconds = 0;
};

// Reaps the child, killing it first when asked to.
Ending reap(pid_t pid, bool kill_first) {
  if (kill_first) ::kill(pid, SIGKILL);
  Ending e;
  struct rusage usage {};
  while (::wait4(pid, &e.status, 0, &usage) < 0 && errno == EINTR) {
  }
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  e.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return e;
}

// Waits until the child has ended or the deadline has passed; true when it ended.
bool wait_for_exit(pid_t pid, Clock::time_point deadline) {
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    if (Clock::now() >= deadline) return false;
    if (pidfd.get() >= 0) {
      struct pollfd p {
        pidfd.get(), POLLIN, 0
      };
      ::poll(&p, 1, milliseconds_until(deadline));
    } else {
      ::usleep(1000);
    }
  }
}

Result<Extraction> run_reader(int pdf_fd, const ReaderRequest& request, const SandboxLimits& limits) {
  auto program = pdf_reader_program();
  if (!program) return fail(start_failure(program.error()));
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return fail(start_failure(std::strerror(errno)));
  Fd ours(pair[0]), theirs(pair[1]);
  Fd pdf_holder, socket_holder;
  auto pdf = above_child_range(pdf_fd, pdf_holder);
  if (!pdf) return pdf.failure();
  auto socket_end = above_child_range(theirs.get(), socket_holder);
  if (!socket_end) return socket_end.failure();
  auto pid = spawn_reader(*program, *pdf, *socket_end, limits);
  if (!pid) return pid.failure();
  theirs.reset();
  socket_holder.reset();

  const auto deadline = Clock::now() + limits.wall;
  // The request (with the password) goes over the socket, never on the
  // command line where other processes could read it.
  std::string wire = encode_request(request);
  // A reader that fails to take the request whole may still have answered
  // why (one of another version answers at once and ends): its answer is read
  // either way.
  send_all(ours.get(), wire);
  std::fill(wire.begin(), wire.end(), '\0');
  ::shutdown(ours.get(), SHUT_WR);

  std::string answer;
  bool timed_out = false, too_large = false;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    if (Clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    struct pollfd p {
      ours.get(), POLLIN, 0
    };
    int ready = ::poll(&p, 1, milliseconds_until(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t n = ::read(ours.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf.data(), static_cast<size_t>(n));
    if (answer.size() > kMaxExtractAnswerBytes) {
      too_large = true;
      break;
    }
  }
  ours.reset();
  // A child that closed its socket but goes on running is held to the same deadline.
  if (!timed_out && !too_large && !wait_for_exit(*pid, deadline)) timed_out = true;
  Ending end = reap(*pid, timed_out || too_large);

  if (timed_out) return fail(time_sentence(static_cast<uint64_t>(limits.wall.count() / 1000)));
  if (WIFSIGNALED(end.status)) {
    int sig = WTERMSIG(end.status);
    // SIGXCPU at the soft CPU limit, SIGKILL at the hard one a second later.
    if (sig == SIGXCPU || (sig == SIGKILL && end.cpu_seconds >= static_cast<double>(limits.cpu_seconds)))
      return fail(time_sentence(limits.cpu_seconds));
    return fail(kStoppedSentence);
  }
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == kReaderExitOutOfMemory) return fail(memory_sentence(limits));
  if ((WIFEXITED(end.status) && WEXITSTATUS(end.status) == kReaderExitOtherFormat) ||
      (!answer.empty() && static_cast<uint8_t>(answer[0]) != kReaderWireFormat))
    return fail(kOtherVersionSentence);
  if (too_large || !WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) return fail(kStoppedSentence);
  auto e = decode_extraction(answer);
  if (!e) return fail(kStoppedSentence);
  if (e->outcome == ExtractOutcome::OutOfMemory) return fail(memory_sentence(limits));
  return std::move(*e);
}

}  // namespace

Result<std::string> pdf_reader_program() {
  if (const char* given = std::getenv(kPdfReaderVariable); given && *given) {
    if (given[0] != '/') return fail(std::string(kPdfReaderVariable) + " must be an absolute path");
    return std::string(given);
  }
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("could not find the running program: " + ec.message());
  return (self.parent_path() / kPdfReaderName).string();
}

Result<Extraction> extract_pdf_sandboxed(int pdf_fd, const std::optional<std::string>& password,
                                         const SandboxLimits& limits) {
  ReaderRequest request;
  request.password = password;
  auto result = run_reader(pdf_fd, request, limits);
  if (request.password) std::fill(request.password->begin(), request.password->end(), '\0');
  return result;
}

Result<Extraction> TEST_run_reader(int pdf_fd, ReaderTask task, const SandboxLimits& limits) {
  ReaderRequest request;
  request.task = task;
  return run_reader(pdf_fd, request, limits);
}

}  // namespace quill
