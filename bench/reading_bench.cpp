// Benchmarks of statement reading: read_statement alone on a 100-page
// synthetic statement (target: at least 2,000 pages per second) and on the
// benchmarks' set of statements laid out the way banks print them, and the PDF
// layer on the same statement as a PDF, in-process and through read_pdf (the
// reader program, as the application runs it). The ratio against poppler's own
// text extraction is measured by scripts/bench-pdf-ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <variant>

#include "banking/check.h"
#include "documents/pdf_extract.h"
#include "documents/pdf_reading.h"
#include "statement_set.h"
#include "synthetic_statement.h"

namespace {

constexpr int kPages = 100;

const bool kReaderFound = [] { return ::setenv(quill::kPdfReaderVariable, QUILLOMERE_PDF_READER_BUILT, 0) == 0; }();

void BM_ReadStatement(benchmark::State& state) {
  auto items = quill::bench::statement_items(kPages);
  for (auto _ : state) {
    auto v = quill::read_statement(items);
    if (!std::holds_alternative<quill::Proven>(v)) state.SkipWithError("the synthetic statement was not proven");
    benchmark::DoNotOptimize(v);
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadStatement)->Unit(benchmark::kMillisecond);

// read_statement over the items of the benchmarks' set of 37 statements laid
// out the way banks print them (bench/statement_set.h), as the reading queue
// reads them after the PDF layer: the reading's own share of the queue.
void BM_ReadStatementSet(benchmark::State& state) {
  std::vector<std::vector<quill::TextItem>> set;
  uint32_t pages = 0;
  for (const auto& s : quill::bench::statement_set()) {
    auto e = quill::extract_pdf(s.pdf, std::nullopt);
    if (e.outcome != quill::ExtractOutcome::Ok) {
      state.SkipWithError("a statement of the set could not be read");
      return;
    }
    pages += static_cast<uint32_t>(s.pages);
    set.push_back(std::move(e.items));
  }
  for (auto _ : state) {
    for (const auto& items : set) {
      auto v = quill::read_statement(items);
      benchmark::DoNotOptimize(v);
    }
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadStatementSet)->Unit(benchmark::kMillisecond);

void BM_ExtractPdfInProcess(benchmark::State& state) {
  std::string pdf = quill::bench::statement_pdf(kPages);
  for (auto _ : state) {
    auto e = quill::extract_pdf(pdf, std::nullopt);
    benchmark::DoNotOptimize(e);
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExtractPdfInProcess)->Unit(benchmark::kMillisecond);

void BM_ReadPdfAndProve(benchmark::State& state) {
  char path[] = "/tmp/quillomere-bench-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0 || !kReaderFound) {
    state.SkipWithError("could not make a temporary file");
    return;
  }
  ::close(fd);
  std::ofstream(path, std::ios::binary) << quill::bench::statement_pdf(kPages);
  for (auto _ : state) {
    auto r = quill::read_pdf(path, std::nullopt);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    auto v = quill::read_statement(r->items);
    benchmark::DoNotOptimize(v);
  }
  std::remove(path);
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time: the work happens in the reader process.
BENCHMARK(BM_ReadPdfAndProve)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
