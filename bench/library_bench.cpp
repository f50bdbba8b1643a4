// Library costs at the scale of a large personal archive: listing and hashing
// 10,000 files (cold: every document's hash still to compute; warm: hashes
// stored, so a listing only walks and reads the table), and importing a 100 MB
// file with and without a same-sized candidate to hash.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "db/database.h"
#include "db/open.h"
#include "library/import.h"
#include "library/library_root.h"
#include "library/listing.h"
#include "platform/headless_platform.h"
#include "root/area_hooks.h"

namespace fs = std::filesystem;
using namespace quill;

namespace {

// Measures walking, hashing, listing and importing against real files on disk. Each benchmark
// function builds its own Library: a temporary root, an app whose platform folders point into that
// root, 10,000 small files and, on request, a document row for each. The setup runs before the
// timed loop, and the destructor deletes the whole tree. Work that has to be undone between passes
// is done with the timer paused.
constexpr int kFiles = 10000;
// 104,857,600 bytes, an exact multiple of the 1 MiB blocks written below, so each big file is 100
// whole blocks.
constexpr size_t kImportBytes = 100u << 20;

// Keeps app data, documents and home below the benchmark's root, so deleting that root removes
// them all.
class BenchPlatform : public HeadlessPlatform {
 public:
  explicit BenchPlatform(fs::path root) : root_(std::move(root)) {}
  Result<fs::path> app_data_dir() override { return root_ / "data"; }
  Result<fs::path> documents_dir() override { return root_ / "docs"; }
  Result<fs::path> home_dir() override { return root_; }

 private:
  fs::path root_;
};

struct Library {
  fs::path root;
  fs::path lib;
  std::unique_ptr<App> app;

  explicit Library(bool with_documents) {
    std::string pattern = (fs::temp_directory_path() / "quillomere-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so pattern holds the real path
    // only after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = fs::canonical(pattern);
    lib = root / "lib";
    app = std::make_unique<App>(std::make_unique<BenchPlatform>(root), std::vector<std::string>{"bench"});
    manage_area_hooks(*app);
    (void)write_config(*app, lib);
    auto conn = open_and_migrate(*app, nullptr);
    if (!conn.ok()) throw std::runtime_error(conn.error());
    Connection& c = *conn;
    (void)c.exec("BEGIN");
    for (int i = 0; i < kFiles; ++i) {
      // Spreads the files evenly, 200 to a folder: number 123 becomes folder23/statement-123.pdf.
      const std::string rel = "folder" + std::to_string(i % 50) + "/statement-" + std::to_string(i) + ".pdf";
      fs::create_directories((lib / rel).parent_path());
      // One repeated letter, then the file's number. For i = 1030 that is 4102 times 'q' and the
      // digits 1030, 4106 bytes in all. The closing number makes every file's content different,
      // even where sizes match.
      std::ofstream(lib / rel) << std::string(static_cast<size_t>(4096 + i % 1024), static_cast<char>('a' + i % 26))
                               << i;
      if (with_documents)
        (void)c.execute("INSERT INTO documents (id, path, created_at, updated_at) VALUES (?1, ?2, 'x', 'x')",
                        {"id-" + std::to_string(i), rel});
    }
    (void)c.exec("COMMIT");
    // The connection moves into the app here; from now on it is reached through db().
    app->manage<Database>(std::move(c));
  }
  ~Library() {
    // The app, which owns the database, goes before its files are deleted. The error_code form of
    // remove_all reports a failed deletion without throwing from the destructor.
    app.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Database& db() { return app->state<Database>(); }
};

void BM_WalkLibrary10k(benchmark::State& state) {
  Library library(false);
  for (auto _ : state) {
    // A new vector on each pass, so results don't pile up across passes.
    std::vector<LibraryFile> rows;
    (void)walk_library(library.lib, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WalkLibrary10k)->Unit(benchmark::kMillisecond);

void BM_HashLibrary10k(benchmark::State& state) {
  Library library(false);
  std::vector<LibraryFile> rows;
  (void)walk_library(library.lib, rows);
  for (auto _ : state) {
    // The paths were collected before the loop, so the walk isn't part of this time.
    for (const auto& r : rows) benchmark::DoNotOptimize(file_content_hash(library.lib / r.path));
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_HashLibrary10k)->Unit(benchmark::kMillisecond);

// Cold: no document has its hash yet, so the listing hashes all 10,000 files.
void BM_ListFiles10kCold(benchmark::State& state) {
  Library library(true);
  for (auto _ : state) {
    state.PauseTiming();
    {
      // The inner block ends the guard's life before the listing below uses the same database.
      auto guard = with_database(library.db());
      (void)guard->connection().exec("UPDATE documents SET content_hash = NULL");
    }
    state.ResumeTiming();
    auto rows = library_list_files(*library.app, library.db());
    benchmark::DoNotOptimize(rows.ok());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ListFiles10kCold)->Unit(benchmark::kMillisecond);

// Warm: hashes are stored; a listing walks the folder and reads the table.
void BM_ListFiles10kWarm(benchmark::State& state) {
  Library library(true);
  (void)library_list_files(*library.app, library.db());
  for (auto _ : state) {
    auto rows = library_list_files(*library.app, library.db());
    benchmark::DoNotOptimize(rows.ok());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ListFiles10kWarm)->Unit(benchmark::kMillisecond);

// range(0): 1 when a library file of the same size must be hashed as well.
void BM_Import100MB(benchmark::State& state) {
  Library library(false);
  // Outside lib, so the source isn't itself a library file.
  const fs::path source = library.root / "incoming" / "big.bin";
  fs::create_directories(source.parent_path());
  {
    std::ofstream out(source, std::ios::binary);
    std::string block(1 << 20, 'q');
    for (size_t i = 0; i < kImportBytes / block.size(); ++i) out << block;
  }
  if (state.range(0) == 1) {
    std::ofstream out(library.lib / "same-size.bin", std::ios::binary);
    // A different letter from the source's 'q': the sizes match but the contents don't, so this
    // file is no duplicate of the import.
    std::string block(1 << 20, 'r');
    for (size_t i = 0; i < kImportBytes / block.size(); ++i) out << block;
  }
  for (auto _ : state) {
    auto r = library_import_file(*library.app, library.db(), source.string(), std::nullopt, std::nullopt);
    if (!r.ok() || r->status != "imported") state.SkipWithError("import failed");
    state.PauseTiming();
    // Takes the imported copy away untimed; otherwise the next pass would meet a file with the
    // same name and bytes.
    fs::remove(library.lib / "big.bin");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImportBytes));
}
BENCHMARK(BM_Import100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
