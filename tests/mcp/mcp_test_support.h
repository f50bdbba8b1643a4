// Test helpers of the MCP area: a fake bridge server on a real Unix socket, and
// the real `quillomere --mcp` driven over pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; McpProcess copies the variables from it for its
// child.
extern char** environ;

namespace quill::testing {

// Listens on `folder`/quillomere.sock and answers every connection with
// answer(line) after `delay`, recording each line it read. A line for which
// `hold` says true is never answered: its connection stays open, unanswered,
// until the peer closes it or the bridge goes.
class FakeBridge {
 public:
  // The socket is listening before the constructor returns, so a client may connect at once. Both
  // callbacks run on the connections' threads, possibly several at a time, so whatever they share
  // needs its own locking.
  FakeBridge(const std::filesystem::path& folder, std::function<std::string(const std::string&)> answer,
             std::chrono::milliseconds delay = std::chrono::milliseconds(0),
             std::function<bool(const std::string&)> hold = nullptr)
      : answer_(std::move(answer)), delay_(delay), hold_(std::move(hold)) {
    path_ = folder / "quillomere.sock";
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte less than the array is copied, so the last zero of the cleared address always ends
    // the path. The folder must be short enough for the whole path to fit, which on Linux means
    // 107 bytes.
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    // bind fails when the socket file already exists, so two bridges cannot share a folder at the
    // same time.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) std::abort();
    // Started in the body, when all members are constructed, including the mutex and the vectors
    // declared after the thread.
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: stop_ is set first, so that when the shutdown makes accept fail, serve()
  // returns instead of retrying. A connection that has sent no newline must be closed by its peer,
  // or the join of its thread keeps waiting.
  ~FakeBridge() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    released_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // Only the accepting thread adds to workers_, so once it has ended the list can be walked
    // without the lock.
    thread_.join();
    for (auto& t : workers_) t.join();
    std::filesystem::remove(path_);
  }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }
  // Waits until `n` lines arrived (bounded, so a broken server fails the test).
  bool wait_lines(size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (lines().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Answers written so far (held connections never count).
  size_t answered() {
    std::lock_guard<std::mutex> hold(mutex_);
    return answered_;
  }

 private:
  void serve() {
    for (;;) {
      // Close-on-exec keeps the connection out of any process started meanwhile; a copy held there
      // would hide the end of the stream from the peer.
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (stop_) return;
        continue;
      }
      std::lock_guard<std::mutex> hold(mutex_);
      workers_.emplace_back([this, c] { handle(c); });
    }
  }
  void handle(int c) {
    std::string line;
    char ch;
    // Read byte by byte to stop exactly at the newline, which stays part of the recorded line. A
    // peer that closes without sending anything is recorded as an empty line.
    while (::read(c, &ch, 1) == 1) {
      line += ch;
      if (ch == '\n') break;
    }
    {
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.push_back(line);
    }
    // hold_ is empty by default, and calling an empty std::function throws, so it is tested first.
    if (hold_ && hold_(line)) {
      // Held until the bridge goes or the peer gives up (a readable end of stream).
      for (;;) {
        {
          std::unique_lock<std::mutex> hold(mutex_);
          // The wait gives up the mutex, so other connections can still record their lines. It
          // ends every 50 ms to let the poll below look at the peer, which the condition variable
          // knows nothing about.
          if (released_.wait_for(hold, std::chrono::milliseconds(50), [&] { return stop_.load(); })) break;
        }
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) break;
      }
      ::close(c);
      return;
    }
    // Delay and answer happen outside the lock, so a slow answer holds up no other connection.
    std::this_thread::sleep_for(delay_);
    std::string out = answer_(line);
    (void)!::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    {
      // Counted before the close, so a client that has seen the end of the stream finds its answer
      // included.
      std::lock_guard<std::mutex> hold(mutex_);
      ++answered_;
    }
    ::close(c);
  }

  std::filesystem::path path_;
  int fd_ = -1;
  std::function<std::string(const std::string&)> answer_;
  std::chrono::milliseconds delay_;
  std::function<bool(const std::string&)> hold_;
  // Atomic because serve() reads it without the mutex.
  std::atomic<bool> stop_{false};
  std::condition_variable released_;
  size_t answered_ = 0;  // GUARDED_BY(mutex_)
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::thread> workers_;
};

// The executable under test: QUILLOMERE_BINARY, else the one built beside the
// test programs (build/tests/… -> build/quillomere).
inline std::string quillomere_binary() {
  if (const char* b = std::getenv("QUILLOMERE_BINARY"); b != nullptr && *b != '\0') return b;
  std::error_code ec;
  // With the error code form a failed lookup gives an empty path instead of throwing, and the
  // result is then just "quillomere".
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "quillomere").string();
}

// The real binary in --mcp mode with pipes on its three standard streams.
class McpProcess {
 public:
  explicit McpProcess(std::map<std::string, std::string> env_overrides, std::vector<std::string> args = {"--mcp"}) {
    std::string binary_path = quillomere_binary();
    const char* binary = binary_path.c_str();
    int in[2], out[2], err[2];
    // The copies made on 0, 1 and 2 lose the close-on-exec flag, while the original ends close in
    // the child. Otherwise the child would hold the writing end of its own input and never see it
    // end after close_input().
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Keyed by name, so an override replaces the inherited value rather than adding a second
    // entry. A variable can be set to empty this way but not removed.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string kv = *e;
      size_t eq = kv.find('=');
      if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (auto& [k, v] : env_overrides) env[k] = v;
    std::vector<std::string> env_text;
    for (auto& [k, v] : env) env_text.push_back(k + "=" + v);
    // The pointers are taken only once env_text is complete, because a growing vector moves its
    // strings. The arguments below are built in the same two steps.
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{binary};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_text) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, binary, &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    // After this the parent drops its copies of the child's ends; with the writing ends still open
    // here, reads would never reach the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  // Kills a child still running without giving it time to finish. A test that wants the real exit
  // code calls wait_exit() first, which clears pid_.
  ~McpProcess() {
    close_input();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      (void)wait_exit();
    }
    ::close(out_);
    ::close(err_);
  }

  void send(const std::string& line) { (void)!::write(in_, (line + "\n").data(), line.size() + 1); }
  void send_json(const nlohmann::json& message) { send(message.dump()); }
  // May be called again: the -1 keeps a second call, such as the destructor's, from closing a
  // descriptor number that has since been reused.
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // The next line of standard output, or nothing after `timeout`.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Fixed once, so output trickling in without a newline cannot stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // One read can bring several lines, so the buffer is searched before polling; the rest waits
      // there for later calls.
      size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the check of the time left ends the
      // loop.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[8192];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      // At the end of the stream an unfinished line stays in the buffer, where rest_of_output()
      // finds it.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::optional<nlohmann::json> read_json(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto line = read_line(timeout);
    if (!line) return std::nullopt;
    return nlohmann::json::parse(*line);
  }

  // Waits for the exit (bounded) and answers the exit code, -1 when killed.
  int wait_exit() {
    // Once the child has been collected, further calls answer the stored code.
    if (pid_ <= 0) return exit_code_;
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_code_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Clearing the pid keeps the destructor from signalling a number the system may have given to
    // another process.
    pid_ = -1;
    return -1;
  }
  // Reads until the child's end closes, so it blocks while the child runs; call it once the child
  // has exited or is about to.
  std::string error_text() {
    std::string all;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(err_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
    return all;
  }
  pid_t pid() const { return pid_; }
  std::string rest_of_output() {
    // Starts with what read_line() took in but did not hand out. Like error_text(), it blocks
    // until the stream ends.
    std::string all = buffer_;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(out_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
    return all;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  int exit_code_ = -1;
  std::string buffer_;
};

inline const char* const kToolNames[6] = {"what_can_you_see",
                                          "monthly_summaries",
                                          "transactions_without_descriptions",
                                          "transactions_with_aliases",
                                          "transactions_with_real_names",
                                          "spending_by_category"};

inline nlohmann::json initialize_request(int id, const std::string& version, const nlohmann::json& client_info) {
  nlohmann::json params{{"protocolVersion", version}, {"capabilities", nlohmann::json::object()}};
  // A null client_info leaves the key out altogether, which lets a test send a request without it.
  if (!client_info.is_null()) params["clientInfo"] = client_info;
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", "initialize"}, {"params", params}};
}

inline nlohmann::json modern_meta(const std::string& version = "2026-07-28") {
  // Each inner pair starts with a string, so the library builds a JSON object here and not an
  // array.
  return {{"io.modelcontextprotocol/protocolVersion", version},
          {"io.modelcontextprotocol/clientCapabilities", nlohmann::json::object()}};
}

}  // namespace quill::testing
