// CSV export: the person's figures and the system's history as up to four CSV
// files (transactions, statements, activity, disclosures) and `coverage.txt`,
// a note naming the months the statements cover and those they miss. Only
// reads the database; writes no action-log row and sends no event.
//
// CSV form: UTF-8 without a byte-order mark, CR LF after every line, a header
// row first. A text cell starting with "=", "+", "-", "@", a tab or a CR gets
// an apostrophe in front, so a spreadsheet never runs it as a formula, unless
// it is a plain number (a stored balance such as -1679.59), which is written
// as it is so a spreadsheet can add it; a cell holding a comma, a double
// quote, CR or LF is quoted with inner quotes doubled. Money cells (cents
// written as units) are written as they are. "figures proved" says yes only
// for a statement proven row by row by arithmetic, not for one the person
// confirmed.
//
// Each file is forced to the disk, then renamed into place, then its folder
// forced to the disk, before the export says it is written.
//
// Thread safety: the commands run on the commands worker; export_data holds the
// Database lock from the guard to its answer, so all its files see one state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.h"
#include "backup/coverage_note.h"
#include "base/result.h"
#include "db/database.h"

namespace quill {

// Which CSV files to write.
struct Choices {
  bool transactions = false;
  bool statements = false;
  bool activity = false;
  bool disclosures = false;
};

// An object with those keys (absent: false; other keys ignored) or an array
// of at most four booleans in that order.
template <>
struct ArgRead<Choices> {
  static std::optional<std::string> read(const nlohmann::json& value, Choices& out);
};

struct ExportedFile {
  std::string name;
  uint64_t rows = 0;
};
void to_json(nlohmann::ordered_json& j, const ExportedFile& f);

struct ExportCounts {
  int64_t transactions = 0;
  int64_t statements = 0;
  int64_t activity = 0;
  int64_t disclosures = 0;
};
void to_json(nlohmann::ordered_json& j, const ExportCounts& c);

// The rows of transactions.csv, newest first, as one query. export_data reads
// the same rows unsorted and puts them in this order itself: the engine's sort
// of a million wide rows costs more than the rest of the export together.
std::string transactions_query();

// Cell forms; money cells are money_text (documents/records.h).
std::string csv_quote(std::string_view text);
std::string csv_cell(std::string_view text);
// True iff `text` is a plain number: an optional "-", then digits with at
// most one "." among them.
bool is_plain_number(std::string_view text);
// True iff csv_cell puts an apostrophe in front of `text` (see the CSV form).
bool needs_formula_guard(std::string_view text);
std::string yes_no(int64_t stored);

struct CsvText {
  std::string text;
  uint64_t rows = 0;
};
CsvText csv_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

// Writes `text` into a new file of its own in `folder`, forces it to the disk
// and renames it to `name`, then forces the folder to the disk, so no file but
// that new one is ever written and a power cut leaves the old file or the new
// one. A link, a folder or a
// special file of that name is refused and left as it was; a link made there
// after that look is replaced as a name, the file it reached untouched.
// With `records` (the application data folder) the working file is named in
// a record there first and cleared at the next start if the run is killed
// (work_files.h). Failure: a sentence naming the file and what to do.
Result<ExportedFile> write_csv_file(const std::filesystem::path& folder, const std::string& name, const CsvText& text,
                                    const std::filesystem::path& records = {});

// Test seam: called with each file's name after what stands at that name was
// looked at and before the new file is renamed into place. Tests install a
// hook that swaps the name for a link there; nothing else sets it.
using ExportStepHook = void (*)(std::string_view name);
void TEST_set_export_step_hook(ExportStepHook hook);

Result<ExportCounts> export_counts(Database& db);
// `records` as for write_csv_file; the command gives the application data folder.
Result<std::vector<ExportedFile>> export_data(Database& db, const std::string& folder, const Choices& choices,
                                              const std::filesystem::path& records = {});

}  // namespace quill
