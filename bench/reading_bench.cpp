// Benchmarks of statement reading: read_statement alone on a 100-page
// synthetic statement (target: at least 2,000 pages per second), and the PDF
// layer on the same statement as a PDF, in-process and in its sandbox. The
// ratio against poppler's own text extraction is measured by
// scripts/bench-pdf-ratio.
#include <benchmark/benchmark.h>

#include <variant>

#include "banking/check.h"
#include "documents/pdf_extract.h"
#include "documents/pdf_sandbox.h"
#include "synthetic_statement.h"

namespace {

constexpr int kPages = 100;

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

void BM_ExtractPdfSandboxedAndProve(benchmark::State& state) {
  std::string pdf = quill::bench::statement_pdf(kPages);
  for (auto _ : state) {
    auto e = quill::extract_pdf_sandboxed(pdf, std::nullopt);
    if (!e) {
      state.SkipWithError(e.error().c_str());
      break;
    }
    auto v = quill::read_statement(e->items);
    benchmark::DoNotOptimize(v);
  }
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time: the work happens in the child process.
BENCHMARK(BM_ExtractPdfSandboxedAndProve)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
