// Extraction in a process of its own; see pdf_sandbox.h.
#include "documents/pdf_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/system_error.h"
#include "base/unique_fd.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptors the child is given, in this order from 0.
constexpr int kChildDescriptors = 4;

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

// Of its own kind, so that a caller can tell a document too big for the
// reader's memory from one it could not read.
Failure memory_failure(const SandboxLimits& limits) {
  return fail("the PDF reader needed more than " + bytes_text(limits.address_space_bytes) + " of memory",
              ErrorCode::out_of_memory);
}

constexpr const char* kStoppedSentence = "the PDF reader stopped unexpectedly";
constexpr const char* kOtherVersionSentence = "the PDF reader belongs to another version of Quillomere";

// True while `fd` (a give-up descriptor, or -1 for none) is readable.
bool readable_now(int fd) {
  if (fd < 0) return false;
  struct pollfd p {
    fd, POLLIN, 0
  };
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 1000));
}

// Sends the request's frame with the descriptors on its first byte, as
// much of it as the reader takes before the deadline; it stops at the first
// failure (a reader that ended is read from all the same).
void send_request(int fd, std::initializer_list<int> fds, std::string_view frame, Clock::time_point deadline) {
  constexpr size_t kMaxFds = 2;
  bool descriptors_sent = false;
  while (!frame.empty() && Clock::now() < deadline) {
    struct pollfd p {
      fd, POLLOUT, 0
    };
    int ready = ::poll(&p, 1, milliseconds_until(deadline));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    struct iovec iov {
      const_cast<char*>(frame.data()), frame.size()
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    union {
      char bytes[CMSG_SPACE(sizeof(int) * kMaxFds)];
      struct cmsghdr align;
    } control{};
    if (!descriptors_sent) {
      size_t count = std::min(fds.size(), kMaxFds);
      msg.msg_control = control.bytes;
      msg.msg_controllen = CMSG_SPACE(sizeof(int) * count);
      struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * count);
      std::memcpy(CMSG_DATA(c), fds.begin(), sizeof(int) * count);
    }
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    descriptors_sent = true;
    frame.remove_prefix(static_cast<size_t>(n));
  }
}

// A descriptor at or above kChildDescriptors, so that moving the child's
// descriptors onto 0..3 never overwrites one still to be moved.
Result<int> above_child_range(int fd, UniqueFd& holder) {
  if (fd >= kChildDescriptors) return fd;
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, kChildDescriptors);
  if (copy < 0) return fail(start_failure(errno_text(errno)));
  holder.reset(copy);
  return copy;
}

// Time the reader may take beyond a document's wall-clock limit, which it
// keeps itself, to start and to tell how the document's child ended.
constexpr std::chrono::milliseconds kReaderGrace{10'000};

// Starts the reader with its descriptors, limits and empty environment.
Result<pid_t> spawn_reader(const std::string& program, int socket_fd, const SandboxLimits& limits) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return fail(start_failure(errno_text(rc)));
  if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return fail(start_failure(errno_text(rc)));
  }
  int rc = 0;
  auto step = [&rc](int r) {
    if (rc == 0) rc = r;
  };
  step(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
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

  std::vector<std::string> args = {program,
                                   "--serve",
                                   std::to_string(limits.cpu_seconds),
                                   std::to_string(std::max<int64_t>(limits.wall.count(), 1)),
                                   std::to_string(limits.address_space_bytes),
                                   std::to_string(limits.max_file_bytes)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return fail(start_failure(errno_text(rc)));
  return pid;
}

// Reaps the reader, killing it first when asked to; its wait status.
int reap(pid_t pid, bool kill_first) {
  if (kill_first) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Waits until the child has ended or the deadline has passed; true when it ended.
bool wait_for_exit(pid_t pid, Clock::time_point deadline) {
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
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

// How reading one frame ended.
struct Answer {
  std::string header;
  std::string body;
  bool complete = false;
  bool timed_out = false;
  bool too_large = false;
  bool foreign = false;   // its first byte is not this build's format
  bool given_up = false;  // the give-up descriptor became readable first
};

// Reads until `into` holds `want` bytes; false when the reader closed its
// end or failed first, the deadline passed (then `timed_out` is set), or
// `give_up` became readable (then `given_up` is set).
bool read_exactly(int fd, std::string& into, size_t want, Clock::time_point deadline, int give_up, Answer& a) {
  while (into.size() < want) {
    if (Clock::now() >= deadline) {
      a.timed_out = true;
      return false;
    }
    struct pollfd p[2] = {{fd, POLLIN, 0}, {give_up, POLLIN, 0}};
    int ready = ::poll(p, give_up >= 0 ? 2 : 1, milliseconds_until(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) continue;
    if (give_up >= 0 && (p[1].revents & POLLIN) != 0) {
      a.given_up = true;
      return false;
    }
    size_t had = into.size();
    into.resize(want);
    ssize_t n = ::read(fd, into.data() + had, std::min<size_t>(want - had, 1 << 20));
    into.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
  }
  return true;
}

Answer read_frame(int fd, Clock::time_point deadline, int give_up) {
  Answer a;
  // The first byte alone first: a reader of another build is known by it.
  if (!read_exactly(fd, a.header, 1, deadline, give_up, a)) return a;
  if (static_cast<uint8_t>(a.header[0]) != kReaderWireFormat) {
    a.foreign = true;
    return a;
  }
  if (!read_exactly(fd, a.header, kFrameHeaderBytes, deadline, give_up, a)) return a;
  auto length = frame_length(a.header);
  if (!length || *length > kMaxExtractAnswerBytes) {
    a.too_large = true;
    return a;
  }
  a.complete = read_exactly(fd, a.body, *length, deadline, give_up, a);
  return a;
}

}  // namespace

PdfReaderProcess::PdfReaderProcess(const SandboxLimits& limits) : limits_(limits) {}

PdfReaderProcess::~PdfReaderProcess() {
  end();
  while (!jobs_.empty()) forget(jobs_.begin()->first);
}

void PdfReaderProcess::end() {
  socket_.reset();
  // The reader's children end with it (PR_SET_PDEATHSIG).
  if (pid_ > 0) reap(pid_, true);
  pid_ = -1;
  for (Ticket t : sent_) {
    Job& job = jobs_.at(t);
    job.sent = false;
    job.answer_fd.reset();
  }
  sent_.clear();
}

Result<int> PdfReaderProcess::start() {
  auto program = pdf_reader_program();
  if (!program) return fail(start_failure(program.error()), program.code());
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return fail(start_failure(errno_text(errno)));
  UniqueFd ours(pair[0]), theirs(pair[1]);
  UniqueFd socket_holder;
  auto socket_end = above_child_range(theirs.get(), socket_holder);
  if (!socket_end) return socket_end.failure();
  auto pid = spawn_reader(*program, *socket_end, limits_);
  if (!pid) return pid.failure();
  pid_ = *pid;
  socket_ = std::move(ours);
  return pid_;
}

PdfReaderProcess::Outcome PdfReaderProcess::reader_ended(Clock::time_point deadline) {
  // It closed its end; one that goes on running is held to the same deadline.
  bool kill_first = !wait_for_exit(pid_, deadline);
  socket_.reset();
  int status = reap(pid_, kill_first);
  pid_ = -1;
  auto failed = [](std::string sentence, Failure f) { return Outcome{fail(std::move(sentence)), f}; };
  if (kill_first) return failed(time_sentence(static_cast<uint64_t>(limits_.wall.count() / 1000)), Failure::Time);
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == kReaderExitOutOfMemory) return Outcome{memory_failure(limits_), Failure::Memory};
    if (code == kReaderExitOtherFormat || code == kReaderExitUsage)
      return failed(kOtherVersionSentence, Failure::OtherVersion);
  }
  return failed(kStoppedSentence, Failure::Stopped);
}

void PdfReaderProcess::send(Job& job) {
  job.child_pid = -1;
  job.signal = 0;
  auto failed = [&job](std::string sentence) { job.outcome = Outcome{fail(std::move(sentence)), Failure::Start}; };
  if (pid_ <= 0) {
    auto started = start();
    if (!started) return failed(started.error());
  }
  job.deadline = Clock::now() + limits_.wall + kReaderGrace;
  // The document's own socket: only the child that reads it can answer for it.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return failed(start_failure(errno_text(errno)));
  UniqueFd theirs(pair[1]);
  job.answer_fd.reset(pair[0]);
  // The request (with the password) goes over the socket, never on the
  // command line where other processes could read it.
  std::string wire = frame_message(encode_request(job.request));
  // A reader that fails to take the request whole may still have said why
  // (one of another version answers at once and ends): it is read either way.
  send_request(socket_.get(), {job.pdf_fd.get(), theirs.get()}, wire, job.deadline);
  std::fill(wire.begin(), wire.end(), '\0');
  job.sent = true;
}

void PdfReaderProcess::send_waiting() {
  const bool given_up = readable_now(give_up_fd_);
  for (auto& [ticket, job] : jobs_) {
    if (sent_.size() >= kReadingsAtOnce) return;
    if (job.sent || job.outcome) continue;
    // Nothing more is started once the caller has given up.
    if (given_up) {
      job.outcome = Outcome{fail(kGivenUpSentence), Failure::GivenUp};
      continue;
    }
    send(job);
    if (job.sent) sent_.push_back(ticket);
  }
}

PdfReaderProcess::Outcome PdfReaderProcess::collect(Job& job) {
  auto failed = [](std::string sentence, Failure f) { return Outcome{fail(std::move(sentence)), f}; };
  const auto deadline = job.deadline;
  const auto given_up = [&] {
    end();
    return failed(kGivenUpSentence, Failure::GivenUp);
  };
  Answer answer;
  if (job.answer_fd.get() >= 0) answer = read_frame(job.answer_fd.get(), deadline, give_up_fd_);
  if (answer.given_up) return given_up();
  // Whatever the child still writes goes nowhere: an answer that is not of
  // this format, or too long, ends it at its next write.
  job.answer_fd.reset();
  Answer told = read_frame(socket_.get(), deadline, give_up_fd_);
  if (told.given_up) return given_up();
  if (!told.complete) {
    if (told.foreign) {
      end();
      return failed(kOtherVersionSentence, Failure::OtherVersion);
    }
    if (told.timed_out || told.too_large) {
      end();
      return failed(time_sentence(static_cast<uint64_t>(limits_.wall.count() / 1000)), Failure::Time);
    }
    Outcome ended = reader_ended(deadline);
    end();
    return ended;
  }
  auto ending = decode_ending(told.body);
  if (!ending) {
    end();
    return failed(kStoppedSentence, Failure::Stopped);
  }
  job.child_pid = static_cast<int>(ending->pid);
  const int status = static_cast<int>(ending->status);
  if (WIFSIGNALED(status)) job.signal = WTERMSIG(status);
  if (ending->timed_out)
    return failed(time_sentence(static_cast<uint64_t>(limits_.wall.count() / 1000)), Failure::Time);
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    // SIGXCPU at the soft CPU limit; SIGKILL at the hard one should that
    // signal have been caught or ignored.
    if (sig == SIGXCPU || (sig == SIGKILL && ending->cpu_milliseconds >= limits_.cpu_seconds * 1000))
      return failed(time_sentence(limits_.cpu_seconds), Failure::Time);
    return failed(kStoppedSentence, Failure::Stopped);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kReaderExitOutOfMemory)
    return Outcome{memory_failure(limits_), Failure::Memory};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer.complete) {
    auto e = decode_extraction(answer.body);
    if (e && e->outcome == ExtractOutcome::OutOfMemory) return Outcome{memory_failure(limits_), Failure::Memory};
    if (e) return {std::move(*e), Failure::None};
  }
  return failed(kStoppedSentence, Failure::Stopped);
}

void PdfReaderProcess::collect_one() {
  const Ticket ticket = sent_.front();
  sent_.pop_front();
  Job& job = jobs_.at(ticket);
  Outcome outcome = collect(job);
  job.sent = false;
  if (job.dropped) return forget(ticket);
  // A crash is tried once more, in a fresh child.
  if (outcome.failure == Failure::Stopped && !job.retried) {
    job.retried = true;
    return;
  }
  job.outcome = std::move(outcome);
}

void PdfReaderProcess::forget(Ticket ticket) {
  auto it = jobs_.find(ticket);
  if (it == jobs_.end()) return;
  Job& job = it->second;
  job.pdf_fd.reset();
  job.answer_fd.reset();
  if (job.request.password) std::fill(job.request.password->begin(), job.request.password->end(), '\0');
  jobs_.erase(it);
}

PdfReaderProcess::Ticket PdfReaderProcess::add(int pdf_fd, ReaderRequest request) {
  const Ticket ticket = next_ticket_++;
  Job& job = jobs_[ticket];
  job.request = std::move(request);
  job.pdf_fd.reset(::fcntl(pdf_fd, F_DUPFD_CLOEXEC, kChildDescriptors));
  if (job.pdf_fd.get() < 0) job.outcome = Outcome{fail(start_failure(errno_text(errno))), Failure::Start};
  send_waiting();
  return ticket;
}

PdfReaderProcess::Ticket PdfReaderProcess::begin(int pdf_fd, const std::optional<std::string>& password) {
  ReaderRequest request;
  request.password = password;
  request.task = std::exchange(next_task_, ReaderTask::Read);
  return add(pdf_fd, std::move(request));
}

Result<Extraction> PdfReaderProcess::finish(Ticket ticket) {
  for (;;) {
    auto it = jobs_.find(ticket);
    if (it == jobs_.end()) return fail(kStoppedSentence);
    if (it->second.outcome) {
      Result<Extraction> result = std::move(it->second.outcome->result);
      last_child_pid_ = it->second.child_pid;
      last_signal_ = it->second.signal;
      forget(ticket);
      return result;
    }
    send_waiting();
    if (sent_.empty()) continue;  // it was answered without the reader
    collect_one();
    // The next waiting reading goes to the reader now, so it is read while
    // the caller deals with this one's answer.
    send_waiting();
  }
}

void PdfReaderProcess::drop(Ticket ticket) {
  auto it = jobs_.find(ticket);
  if (it == jobs_.end()) return;
  if (!it->second.sent) return forget(ticket);
  it->second.dropped = true;
  it->second.answer_fd.reset();
}

bool PdfReaderProcess::answered(Ticket ticket) const {
  auto it = jobs_.find(ticket);
  // A finish of a ticket no longer held answers at once.
  if (it == jobs_.end()) return true;
  const Job& job = it->second;
  if (job.outcome) return true;
  if (!job.sent || sent_.empty() || sent_.front() != ticket) return false;
  if (job.answer_fd.get() >= 0) return readable_now(job.answer_fd.get());
  return readable_now(socket_.get());
}

Result<Extraction> PdfReaderProcess::extract(int pdf_fd, const std::optional<std::string>& password) {
  return finish(begin(pdf_fd, password));
}

Result<Extraction> PdfReaderProcess::TEST_run(int pdf_fd, ReaderTask task) {
  return finish(TEST_begin(pdf_fd, task));
}

PdfReaderProcess::Ticket PdfReaderProcess::TEST_begin(int pdf_fd, ReaderTask task) {
  ReaderRequest request;
  request.task = task;
  return add(pdf_fd, std::move(request));
}

Result<std::string> pdf_reader_program() {
  if (const char* given = std::getenv(kPdfReaderVariable); given && *given) {
    if (given[0] != '/') return fail(std::string(kPdfReaderVariable) + " must be an absolute path");
    return std::string(given);
  }
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return system_failure("could not find the running program", ec);
  return (self.parent_path() / kPdfReaderName).string();
}

Result<Extraction> extract_pdf_sandboxed(int pdf_fd, const std::optional<std::string>& password,
                                         const SandboxLimits& limits) {
  PdfReaderProcess reader(limits);
  return reader.extract(pdf_fd, password);
}

Result<Extraction> TEST_run_reader(int pdf_fd, ReaderTask task, const SandboxLimits& limits) {
  PdfReaderProcess reader(limits);
  return reader.TEST_run(pdf_fd, task);
}

}  // namespace quill
