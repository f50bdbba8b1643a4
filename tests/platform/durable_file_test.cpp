// The one durable write of every file the application owns. The results
// (contents, permissions, nothing left behind) are checked directly; the order
// of the system calls, which is what survives a power cut, is checked by
// running every real writer in a child process under strace and reading the
// calls it made: the temporary file is written and synced before it takes the
// target's name, and the folder is synced after the rename.
#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "connect/config_file.h"
#include "library/library_root.h"
#include "platform/autostart.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "updates/updates.h"
#include "vault/vault_file.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Every name in `dir`; a write must leave nothing but its target.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

struct ModeCase {
  const char* name;
  FileMode mode;
  std::optional<mode_t> existing;  // the replaced file's mode; none: a new file
  mode_t expected;
};

class DurableFileModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DurableFileModes, GivesTheFileItsPermissions) {
  const ModeCase& c = GetParam();
  ScopedUmask mask(022);
  TempDir dir;
  const fs::path target = dir / "target";
  if (c.existing) {
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
  }
  Status s = write_file_durably(target, "new contents", DurableWrite{c.mode, {}});
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(read_file(target), "new contents");
  EXPECT_EQ(mode_of(target), c.expected) << std::oct << mode_of(target);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DurableFileModes,
    ::testing::Values(ModeCase{"NewFileGetsTheUsualMode", FileMode::kKeep, std::nullopt, 0644},
                      ModeCase{"ReplacedFileKeepsItsMode", FileMode::kKeep, 0640, 0640},
                      ModeCase{"ReplacedPrivateFileStaysPrivate", FileMode::kKeep, 0600, 0600},
                      ModeCase{"NewSecretIsPrivate", FileMode::kSecret, std::nullopt, 0600},
                      ModeCase{"SecretOverAnOpenFileBecomesPrivate", FileMode::kSecret, 0644, 0600},
                      ModeCase{"NewExecutableIsExecutable", FileMode::kKeepExecutable, std::nullopt, 0755},
                      ModeCase{"ReplacedExecutableKeepsItsMode", FileMode::kKeepExecutable, 0750, 0750},
                      ModeCase{"ReplacedProgramStaysRunnable", FileMode::kKeepExecutable, 0644, 0755}),
    [](const ::testing::TestParamInfo<ModeCase>& test) { return std::string(test.param.name); });

TEST(DurableFile, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  const fs::path target = dir / "taken";
  fs::create_directory(target);
  write_file(target / "inside", "kept");
  DurableStep step = DurableStep::kWrite;
  Status s = write_file_durably(target, "bytes", {}, &step);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(step, DurableStep::kReplace);
  EXPECT_EQ(s.error(), "Is a directory");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_EQ(read_file(target / "inside"), "kept");
}

TEST(DurableFile, AMissingFolderFailsAtTheWriteStep) {
  TempDir dir;
  DurableStep step = DurableStep::kReplace;
  Status s = write_file_durably(dir / "no-such-folder" / "f", "bytes", {}, &step);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(step, DurableStep::kWrite);
  EXPECT_EQ(s.error(), "No such file or directory");
}

TEST(DurableFile, AFixedTemporaryNameReplacesALeftoverAndNeverFollowsALink) {
  TempDir dir;
  const fs::path outside = dir / "outside";
  write_file(outside, "must stay");
  fs::create_directory(dir / "app");
  fs::create_symlink(outside, dir / "app" / "vault.json-new");
  Status s = write_file_durably(dir / "app" / "vault.json", "{}", DurableWrite{FileMode::kSecret, "vault.json-new"});
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(read_file(outside), "must stay");
  EXPECT_EQ(read_file(dir / "app" / "vault.json"), "{}");
  EXPECT_EQ(names_in(dir / "app"), std::vector<std::string>{"vault.json"});
}

TEST(DurableFile, RenameDurablyMovesTheFile) {
  TempDir dir;
  write_file(dir / "a", "one");
  write_file(dir / "b", "two");
  ASSERT_TRUE(rename_durably(dir / "a", dir / "b").ok());
  EXPECT_EQ(read_file(dir / "b"), "one");
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(rename_durably(dir / "a", dir / "b").error(), "No such file or directory");
}

// ---- The order of the system calls, read from strace ----

constexpr const char* kChildDirVariable = "QUILLOMERE_DURABLE_WRITE_DIR";

// The writers of every file the application owns, run in the child under
// strace. Disabled, so that it runs only when the test below asks for it.
TEST(DurableFileChild, DISABLED_WriteEveryOwnedFile) {
  const char* dir_text = std::getenv(kChildDirVariable);
  ASSERT_NE(dir_text, nullptr);
  const fs::path dir(dir_text);
  Vault vault;
  vault.settings = Settings{64, 1, 1};
  ASSERT_TRUE(write_vault_file(dir / "data", vault).ok());
  vault.attempts.failures = 1;
  ASSERT_TRUE(write_pending_vault_file(dir / "data", vault).ok());
  ASSERT_TRUE(promote_pending_vault_file(dir / "data").ok());
  App app(std::make_unique<testing::FakePlatform>(dir / "app"), {});
  ASSERT_TRUE(write_config(app, fs::path("/home/someone/Quillomere")).ok());
  ASSERT_TRUE(write_config_text(dir / "claude" / "claude_desktop_config.json", "{\"mcpServers\":{}}").ok());
  ASSERT_TRUE(autostart_enable_at(dir / "config", "/opt/quillomere").ok());
  ASSERT_TRUE(replace_file_atomically(dir / "bin" / "quillomere", {0x7f, 'E', 'L', 'F'}).ok());
}

// One traced call: its name, its arguments' text and its result.
struct Call {
  std::string name;
  std::string args;
  std::string result;
};

std::vector<Call> read_trace(const fs::path& log) {
  static const std::regex kLine(R"(^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+).*$)");
  std::vector<Call> calls;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) calls.push_back({m[1], m[2], m[3]});
  }
  return calls;
}

bool quoted_in(const std::string& args, const fs::path& p) {
  return args.find("\"" + p.string() + "\"") != std::string::npos;
}

// With strace -y every descriptor argument reads "fd<path>".
bool on_fd_of(const std::string& args, const fs::path& p) {
  return args.find("<" + p.string() + ">") != std::string::npos;
}

// Checks that `target` was written as the durable write does it, and answers
// a description of the first step out of order (empty when all is well).
std::string check_durable_order(const std::vector<Call>& calls, const fs::path& target) {
  const fs::path folder = target.parent_path();
  // The rename that gave the target its name, and the file it came from.
  std::optional<size_t> rename_at;
  fs::path temp;
  static const std::regex kRenameArgs(
      R"re(^(?:AT_FDCWD(?:<[^>]*>)?, )?"([^"]+)", (?:AT_FDCWD(?:<[^>]*>)?, )?"([^"]+)".*)re");
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    if (c.name.rfind("rename", 0) != 0 || c.result != "0") continue;
    std::smatch m;
    if (std::regex_match(c.args, m, kRenameArgs) && fs::path(m[2].str()) == target) {
      rename_at = i;
      temp = m[1].str();
      break;  // the first: vault.json is later also the target of the pending vault's promotion
    }
  }
  if (!rename_at) return "no rename onto " + target.string();
  if (temp.parent_path() != folder) return "the temporary file " + temp.string() + " is not in the target's folder";

  std::optional<size_t> created_at, last_write_at, file_sync_at, folder_sync_at;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    if (i < *rename_at) {
      if (c.name == "openat" && quoted_in(c.args, temp) && c.args.find("O_CREAT") != std::string::npos) {
        if (c.args.find("O_EXCL") == std::string::npos) return "the temporary file is not created exclusively";
        created_at = i;
      }
      if (c.name == "write" && on_fd_of(c.args, temp)) last_write_at = i;
      if ((c.name == "fsync" || c.name == "fdatasync") && on_fd_of(c.args, temp)) file_sync_at = i;
      if (c.name == "openat" && quoted_in(c.args, target) &&
          (c.args.find("O_WRONLY") != std::string::npos || c.args.find("O_RDWR") != std::string::npos))
        return "the target was opened for writing in place";
    } else if (i > *rename_at && !folder_sync_at && c.name == "fsync" && on_fd_of(c.args, folder)) {
      folder_sync_at = i;
    }
  }
  if (!created_at) return "the temporary file was not created";
  if (!last_write_at || *last_write_at < *created_at) return "nothing was written to the temporary file";
  if (!file_sync_at || *file_sync_at < *last_write_at) return "the temporary file was not synced after its last write";
  if (!folder_sync_at) return "the folder was not synced after the rename";
  return "";
}

TEST(DurableFile, EveryOwnedFileIsSyncedBeforeItsRenameAndItsFolderAfter) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  for (const char* sub : {"data", "app/data", "claude", "config", "bin"}) fs::create_directories(dir / sub);
  write_file(dir / "claude" / "claude_desktop_config.json", "{}");
  write_file(dir / "bin" / "quillomere", "old program");
  ASSERT_EQ(::chmod((dir / "bin" / "quillomere").c_str(), 0755), 0);

  const fs::path log = dir / "trace.log";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kChildDirVariable, dir.path().c_str(), 1);
    // LeakSanitizer stops the world with ptrace, which a traced process cannot.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ::execlp("strace", "strace", "-f", "-y", "-qq", "-e", "signal=none", "-e",
             "trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,fchmod", "-o", log.c_str(), self.c_str(),
             "--gtest_also_run_disabled_tests", "--gtest_filter=DurableFileChild.DISABLED_WriteEveryOwnedFile",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the traced writer failed: " << status;

  const std::vector<Call> calls = read_trace(log);
  ASSERT_FALSE(calls.empty()) << read_file(log);
  const fs::path config_json = dir / "app" / "data" / "config.json";
  for (const fs::path& target : {dir / "data" / "vault.json", dir / "data" / "vault.json-pending", config_json,
                                 dir / "claude" / "claude_desktop_config.json", autostart_entry_path(dir / "config"),
                                 dir / "bin" / "quillomere"}) {
    EXPECT_EQ(check_durable_order(calls, target), "") << target;
  }
  EXPECT_EQ(mode_of(dir / "data" / "vault.json"), 0600u);
  EXPECT_EQ(mode_of(dir / "bin" / "quillomere"), 0755u);

  // The pending vault takes the name vault.json by a rename, then the folder is synced.
  bool promoted = false;
  for (size_t i = 0; i < calls.size() && !promoted; ++i) {
    if (calls[i].name.rfind("rename", 0) == 0 && quoted_in(calls[i].args, dir / "data" / "vault.json-pending") &&
        quoted_in(calls[i].args, dir / "data" / "vault.json")) {
      for (size_t j = i + 1; j < calls.size(); ++j)
        if (calls[j].name == "fsync" && on_fd_of(calls[j].args, dir / "data")) promoted = true;
    }
  }
  EXPECT_TRUE(promoted) << "promoting the pending vault must sync its folder after the rename";
}

}  // namespace
}  // namespace quill
