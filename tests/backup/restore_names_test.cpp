// The longest names a library holds (241 to 255 bytes do not fit beside the
// trash's stamp) through a backup's restore, its undo with files made after
// the restore going to the trash, a put-back from the trash, and an export of
// the activity that names them. ASCII and CJK (three bytes a character).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backup/csv_export.h"
#include "kill_steps.h"
#include "library/trash.h"
#include "library_state.h"
#include "restore_fixture.h"
#include "support/long_names.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

using testing::LibraryState;
using testing::long_name;
using testing::long_names;
using testing::state_of;

class RestoreLongNames : public testing::RestoreApp {};

TEST_F(RestoreLongNames, RestoreUndoAndTheTrashKeepEveryName) {
  const std::vector<std::string> names = long_names();
  for (const std::string& n : names) {
    put(n, "backup " + n);
    put("Bills/" + n, "backup in Bills " + n);
  }
  const fs::path backup = outside() / "b.quilbackup";
  auto made = make(backup);
  ASSERT_TRUE(made.ok()) << made.error();
  // Today: each file at the root changed, those in Bills gone, and one more.
  for (const std::string& n : names) {
    put(n, "today " + n);
    fs::remove(library() / "Bills" / n);
  }
  put("today.txt", "today only");
  const LibraryState before = state_of(library());

  ASSERT_TRUE(prepare(backup).ok());
  auto applied = backup_restore_apply(app());
  ASSERT_TRUE(applied.ok()) << applied.error();
  const LibraryState restored = state_of(library());
  for (const std::string& n : names) {
    EXPECT_EQ(restored.files.at(n), "backup " + n) << n.size();
    EXPECT_EQ(restored.files.at("Bills/" + n), "backup in Bills " + n) << n.size();
  }
  EXPECT_FALSE(restored.files.contains("today.txt"));

  // After the restore the person writes a note under each long name.
  for (const std::string& n : names) put("notes/" + n, "note " + n);
  auto undo = prepare(data() / kUndoCopyName);
  ASSERT_TRUE(undo.ok()) << undo.error();
  EXPECT_EQ(undo->to_trash, names.size());
  auto undone = backup_restore_apply(app());
  ASSERT_TRUE(undone.ok()) << undone.error();
  EXPECT_EQ(undone->trashed, names.size());
  const LibraryState now = state_of(library());
  EXPECT_EQ(now.files, before.files);
  std::map<std::string, std::string> notes;
  for (const std::string& n : names) notes["notes/" + n] = "note " + n;
  EXPECT_EQ(now.trashed, notes);

  // Each note comes back from the trash under its own name.
  auto listed = list_trash(library());
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), names.size());
  for (const TrashEntry& e : *listed) {
    auto back = library_restore(app(), db(), e.id);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, e.original_name);
    EXPECT_EQ(read_text(library() / *back), notes.at(*back));
  }
  EXPECT_TRUE(list_trash(library())->empty());
}

TEST_F(RestoreLongNames, TheActivityExportNamesEachTrashedFile) {
  const std::vector<std::string> names = long_names();
  for (const std::string& n : names) {
    put(n, n);
    auto id = library_trash(app(), db(), n);
    ASSERT_TRUE(id.ok()) << id.error();
  }
  const fs::path out = outside() / "export";
  fs::create_directories(out);
  auto written = export_data(db(), out.string(), Choices{false, false, true, false});
  ASSERT_TRUE(written.ok()) << written.error();
  const std::string csv = read_text(out / "activity.csv");
  for (const std::string& n : names) EXPECT_NE(csv.find(n), std::string::npos) << n.size();
}

}  // namespace
}  // namespace quill
