// Timing whole processes for the benchmarks that set ours beside another
// tool: each side is started, run to its end and waited for, so both pay for
// their start, their libraries and their exit alike. Header only, as every
// bench/*_bench.cpp is its own program.
// Thread safety: none needed; a bench runs its sides one after the other.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace quill::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// This program's own file, to run itself as the child of a round.
inline const std::string& self_path() {
  static const std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
  return path;
}

// The rounds asked for by BENCH_ROUNDS, 9 when it is not set.
inline int rounds_asked() {
  const char* asked = std::getenv("BENCH_ROUNDS");
  return std::max(1, asked ? std::atoi(asked) : 9);
}

inline std::string cpus_label() {
  const char* cpus = std::getenv("BENCH_CPUS");
  return cpus && *cpus ? "CPUs " + std::string(cpus) + " for the whole run (one taskset)"
                       : "all CPUs (BENCH_CPUS not set)";
}

// With BENCH_CPUS (a CPU list for taskset: "1" for one core, "0,1") runs this
// program again under one taskset on those CPUs, so both sides and everything
// they start share them for the whole run and none pays for a taskset of its
// own. Returns when the program is already pinned or nothing was asked.
inline void pin_once(int argc, char** argv) {
  const char* cpus = std::getenv("BENCH_CPUS");
  if (!cpus || !*cpus) return;
  const char* pinned = std::getenv("BENCH_PINNED");
  if (pinned && std::string(pinned) == cpus) return;
  ::setenv("BENCH_PINNED", cpus, 1);
  std::vector<std::string> args = {"taskset", "-c", cpus, self_path()};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> exec_argv;
  for (auto& a : args) exec_argv.push_back(a.data());
  exec_argv.push_back(nullptr);
  ::execvp("taskset", exec_argv.data());
  std::fprintf(stderr, "could not run taskset: %s\n", std::strerror(errno));
  std::exit(1);
}

// A side's time from before it is started to after it is waited for, and
// the CPU it and its own waited-for children used, user and system.
struct Took {
  double wall = 0;
  double cpu = 0;
  Took& operator+=(const Took& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

inline double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs a pipeline of COMMANDS (each found on PATH), the output of each the
// input of the next, the first reading IN (this program's input when empty)
// and the last writing OUT, every one's errors to ERR (this program's when
// empty); waits for every one of them. Ends this program
// when one fails, since a comparison with a side that did not finish
// measures nothing.
inline Took run_pipeline(const std::vector<std::vector<std::string>>& commands, const std::string& in,
                         const std::string& out, const std::string& err = "") {
  const size_t n = commands.size();
  // pipes[i] joins command i to command i + 1; close-on-exec, so each child
  // keeps only the ends it was handed as its input and output.
  std::vector<int> pipes(2 * (n - 1));
  for (size_t i = 0; i + 1 < n; ++i)
    if (::pipe2(&pipes[2 * i], O_CLOEXEC) != 0) {
      std::fprintf(stderr, "no pipe: %s\n", std::strerror(errno));
      std::exit(1);
    }
  std::vector<pid_t> pids;
  const auto start = Clock::now();
  for (size_t i = 0; i < n; ++i) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (i > 0)
      ::posix_spawn_file_actions_adddup2(&actions, pipes[2 * (i - 1)], 0);
    else if (!in.empty())
      ::posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (i + 1 < n)
      ::posix_spawn_file_actions_adddup2(&actions, pipes[2 * i + 1], 1);
    else
      ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err.empty()) ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    for (const auto& a : commands[i]) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
      std::fprintf(stderr, "could not start %s: %s\n", argv[0], std::strerror(started));
      std::exit(1);
    }
    pids.push_back(pid);
  }
  // The parent's ends closed, each reader sees the end of its input when its writer exits.
  for (int fd : pipes) ::close(fd);
  Took took;
  bool failed = false;
  for (size_t i = 0; i < n; ++i) {
    int status = 0;
    struct rusage used {};
    if (::wait4(pids[i], &status, 0, &used) != pids[i]) std::exit(1);
    took.cpu += seconds_of(used.ru_utime) + seconds_of(used.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      const auto& args = commands[i];
      std::fprintf(stderr, "%s %s failed\n", args[0].c_str(), args.size() > 1 ? args[1].c_str() : "");
      failed = true;
    }
  }
  took.wall = seconds_since(start);
  if (failed) std::exit(1);
  return took;
}

// Runs ARGS (found on PATH) as one process; see run_pipeline.
inline Took run_process(const std::vector<std::string>& args, const std::string& in, const std::string& out,
                        const std::string& err = "") {
  return run_pipeline({args}, in, out, err);
}

// Runs both sides of round ROUND, ours first in the odd rounds and theirs
// first in the even ones (round 0, the uncounted warm-up, among them).
template <class Ours, class Theirs>
void in_turn(int round, Took& ours, Took& theirs, Ours run_ours, Theirs run_theirs) {
  if (round % 2 == 1) {
    ours = run_ours();
    theirs = run_theirs();
  } else {
    theirs = run_theirs();
    ours = run_ours();
  }
}

// Which side in_turn runs first in ROUND, their side called THEIRS.
inline const char* first_in(int round, const char* theirs = "theirs") {
  return round % 2 == 1 ? "ours" : theirs;
}

// Each round's pair of sides, ours and theirs, wall and CPU, and the ratios ours / theirs.
struct SideBySide {
  std::vector<double> ours_wall, ours_cpu, theirs_wall, theirs_cpu, ratio_wall, ratio_cpu;
  void add(const Took& ours, const Took& theirs) {
    ours_wall.push_back(ours.wall);
    ours_cpu.push_back(ours.cpu);
    theirs_wall.push_back(theirs.wall);
    theirs_cpu.push_back(theirs.cpu);
    ratio_wall.push_back(ours.wall / theirs.wall);
    ratio_cpu.push_back(ours.cpu / theirs.cpu);
  }
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// "median (min to max)".
inline std::string spread(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  char text[64];
  std::snprintf(text, sizeof text, "%6.2f (%.2f to %.2f)", median(v), *lo, *hi);
  return text;
}

}  // namespace quill::bench
