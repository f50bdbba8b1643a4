// Extraction in a separate process; see pdf_sandbox.h.
//
// Wire form, all integers little-endian:
//   u8 outcome | u32 error length, bytes | u32 markdown length, bytes |
//   u32 item count | per item: u32 text length, bytes, f32 x, f32 y, f32 width, u32 page
#include "documents/pdf_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill {
namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_f32(std::string& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(out, v);
}
void put_bytes(std::string& out, std::string_view s) {
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}

struct Reader {
  std::string_view in;
  size_t pos = 0;
  bool ok = true;
  uint32_t u32() {
    if (in.size() - pos < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    return v;
  }
  float f32() {
    uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  std::string bytes() {
    uint32_t n = u32();
    if (!ok || in.size() - pos < n) {
      ok = false;
      return {};
    }
    std::string s(in.substr(pos, n));
    pos += n;
    return s;
  }
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

[[noreturn]] void run_child(int fd, std::string_view bytes, const std::optional<std::string>& password,
                            const SandboxLimits& limits, const ExtractWork& work) {
  struct rlimit cpu {};
  cpu.rlim_cur = cpu.rlim_max = static_cast<rlim_t>(limits.cpu_seconds);
  setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Address sanitizers reserve terabytes of address space up front, so the
  // limit is only set in ordinary builds.
  struct rlimit as {};
  as.rlim_cur = as.rlim_max = static_cast<rlim_t>(limits.address_space_bytes);
  setrlimit(RLIMIT_AS, &as);
#endif
  int code = 1;
  try {
    Extraction e = work(bytes, password);
    code = write_all(fd, encode_extraction(e)) ? 0 : 1;
  } catch (...) {
    code = 1;
  }
  ::close(fd);
  _exit(code);
}

}  // namespace

std::string encode_extraction(const Extraction& e) {
  std::string out;
  out.push_back(static_cast<char>(e.outcome));
  put_bytes(out, e.error);
  put_bytes(out, e.markdown);
  put_u32(out, static_cast<uint32_t>(e.items.size()));
  for (const auto& it : e.items) {
    put_bytes(out, it.text);
    put_f32(out, it.x);
    put_f32(out, it.y);
    put_f32(out, it.width);
    put_u32(out, it.page);
  }
  return out;
}

std::optional<Extraction> decode_extraction(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  Reader r{bytes, 1};
  Extraction e;
  unsigned char outcome = static_cast<unsigned char>(bytes[0]);
  if (outcome > 2) return std::nullopt;
  e.outcome = static_cast<ExtractOutcome>(outcome);
  e.error = r.bytes();
  e.markdown = r.bytes();
  uint32_t count = r.u32();
  // Each item takes at least 20 bytes: refuse counts the buffer cannot hold.
  if (!r.ok || count > (bytes.size() - r.pos) / 20) return std::nullopt;
  e.items.reserve(count);
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    TextItem it;
    it.text = r.bytes();
    it.x = r.f32();
    it.y = r.f32();
    it.width = r.f32();
    it.page = r.u32();
    e.items.push_back(std::move(it));
  }
  if (!r.ok || r.pos != bytes.size()) return std::nullopt;
  return e;
}

Result<Extraction> TEST_extract_with(std::string_view bytes, const std::optional<std::string>& password,
                                     const SandboxLimits& limits, const ExtractWork& work) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("could not start the PDF reader: ") + std::strerror(errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return fail(std::string("could not start the PDF reader: ") + std::strerror(err));
  }
  if (pid == 0) {
    ::close(fds[0]);
    run_child(fds[1], bytes, password, limits, work);
  }
  ::close(fds[1]);

  std::string answer;
  bool timed_out = false, too_large = false;
  auto deadline = std::chrono::steady_clock::now() + limits.wall;
  char buf[65536];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    struct pollfd p {
      fds[0], POLLIN, 0
    };
    int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
    if (answer.size() > kMaxExtractAnswerBytes) {
      too_large = true;
      break;
    }
  }
  ::close(fds[0]);
  if (timed_out || too_large) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.wall).count();
    return fail("the PDF reader took longer than " + std::to_string(seconds) + " seconds");
  }
  if (too_large || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("the PDF reader stopped unexpectedly");
  auto e = decode_extraction(answer);
  if (!e) return fail("the PDF reader stopped unexpectedly");
  return std::move(*e);
}

Result<Extraction> extract_pdf_sandboxed(std::string_view bytes, const std::optional<std::string>& password,
                                         const SandboxLimits& limits) {
  return TEST_extract_with(bytes, password, limits, &extract_pdf);
}

}  // namespace quill
