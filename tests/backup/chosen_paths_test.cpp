// A path the person chooses is opened without ever waiting: a named pipe
// chosen as a backup (to inspect, check or restore), put where an export
// writes a file, or chosen as an attachment is refused at once with a
// sentence, and nothing stays busy afterwards.
//
// A call that waits on the pipe would hang the test; each call runs on a
// thread, and one still waiting after ten seconds is a failure that the test
// then releases by opening the pipe from both ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "backup/csv_export.h"
#include "backup/restore_prepare.h"
#include "backup_fixture.h"
#include "ledger/attachments.h"
#include "library/folder_fd.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

template <class F>
auto answered_at_once(const fs::path& fifo, F call) {
  auto future = std::async(std::launch::async, std::move(call));
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waited on the named pipe " << fifo;
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  return future.get();
}

class ChosenPaths : public testing::BackupApp {
 protected:
  void SetUp() override {
    BackupApp::SetUp();
    app().manage<Pending>();
    // A writer released by the watchdog must fail its write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
  }

  fs::path fifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }

  template <class R>
  static std::string error_of(const R& r) {
    return r.ok() ? std::string("(no error)") : r.error();
  }
};

TEST_F(ChosenPaths, ANamedPipeChosenAsABackupIsRefusedAtOnce) {
  const fs::path pipe = fifo(outside() / "pipe.quilbackup");
  const std::string refused = std::string("could not open that file: ") + kNotAFile;

  EXPECT_EQ(error_of(answered_at_once(pipe, [&] { return backup_inspect(pipe.string()); })), refused);
  EXPECT_EQ(error_of(answered_at_once(
                pipe, [&] { return backup_check(app(), pipe.string(), testing::kTestPassphrase, false); })),
            refused);
  EXPECT_EQ(error_of(answered_at_once(
                pipe, [&] { return backup_restore_prepare(app(), pipe.string(), testing::kTestPassphrase, false); })),
            refused);
  EXPECT_EQ(error_of(answered_at_once(
                pipe, [&] { return backup_restore_prepare(app(), pipe.string(), made_.recovery_text, true); })),
            refused)
      << "a refused prepare leaves the restore free for the next";

  // Chosen as the destination of a new backup, the pipe is never opened: the
  // finished backup takes its name.
  auto made = answered_at_once(pipe, [&] { return make(pipe); });
  EXPECT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(fs::is_regular_file(pipe));

  // A folder is no backup either, and says so in words that say what to do.
  EXPECT_EQ(error_of(backup_inspect(outside().string())),
            "That is a folder, not a backup. Choose the backup file itself.");

  // And a real backup prepares afterwards: nothing was left busy.
  put("kept.txt", "kept");
  const fs::path real = outside() / "real.quilbackup";
  ASSERT_TRUE(make(real).ok());
  auto prepared = backup_restore_prepare(app(), real.string(), testing::kTestPassphrase, false);
  EXPECT_TRUE(prepared.ok()) << prepared.error();
  backup_restore_cancel(app());
}

TEST_F(ChosenPaths, ABackupThePersonMayNotReadSaysWhatToDo) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads anything";
  const fs::path locked = outside() / "locked.quilbackup";
  ASSERT_TRUE(make(locked).ok());
  fs::permissions(locked, fs::perms::none);
  EXPECT_EQ(error_of(backup_inspect(locked.string())),
            "Quillomere is not allowed to read that file. Choose another copy of the backup, or move it somewhere "
            "Quillomere can read it.");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ChosenPaths, AnExportNeverWritesIntoANamedPipe) {
  const fs::path folder = outside() / "export";
  const fs::path pipe = fifo(folder / "activity.csv");
  auto written = answered_at_once(pipe, [&] {
    return export_data(db(), folder.string(), Choices{false, false, true});
  });
  EXPECT_EQ(error_of(written), kNotAFile);
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left as it was";

  // A pipe chosen as the folder itself is no folder.
  const fs::path pipe_folder = fifo(outside() / "not-a-folder");
  EXPECT_EQ(error_of(answered_at_once(pipe_folder,
                                      [&] {
                                        return export_data(db(), pipe_folder.string(), Choices{false, false, true});
                                      })),
            "that folder is not there any more");

  // An ordinary file there is still replaced, and a new one is the owner's alone.
  fs::remove(pipe);
  testing::write_file(folder / "activity.csv", std::string(10'000, 'x'));
  auto again = export_data(db(), folder.string(), Choices{false, false, true, true});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(testing::read_file(folder / "activity.csv").rfind("when,action,who,document,detail\r\n", 0), 0u);
  EXPECT_LT(fs::file_size(folder / "activity.csv"), 10'000u);
  ASSERT_EQ(::stat((folder / "disclosures.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ChosenPaths, ANamedPipeChosenAsAnAttachmentIsRefusedAtOnce) {
  const fs::path pipe = fifo(outside() / "receipt.pdf");
  const Status checked = answered_at_once(pipe, [&] { return attachments_check({pipe.string()}); });
  EXPECT_EQ(checked.ok() ? std::string("(no error)") : checked.error(),
            "receipt.pdf can't be attached. That is a named pipe, socket or device, not a file.");
}

}  // namespace
}  // namespace quill
