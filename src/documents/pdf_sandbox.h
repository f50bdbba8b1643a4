// Extraction in a separate process. A PDF that crashes or hangs the PDF
// library must not take the application down: the poppler work runs in a
// forked child with a CPU-time and address-space limit, which writes its
// answer to a pipe in a length-prefixed form and ends with _exit. The parent
// waits with a wall-clock limit, kills and reaps the child when it runs over,
// and turns a crash or a timeout into the reason of a "could not read" sentence.
//
// Thread safety: may be called from any thread; each call owns its child.
// Callers must not hold the database lock while it runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"
#include "documents/pdf_extract.h"

namespace quill {

// A statement of a few hundred pages takes well under a second of poppler's
// time; a minute of wall clock and half a minute of CPU leave room for slow
// machines while a looping parser still ends.
inline constexpr std::chrono::milliseconds kExtractWallLimit{60'000};
inline constexpr uint64_t kExtractCpuSeconds = 30;
// Enough for poppler on very large documents (it keeps decoded streams in
// memory), small enough that a hostile file cannot exhaust the machine.
inline constexpr uint64_t kExtractAddressSpaceBytes = 4ULL << 30;
// The largest answer the parent accepts from the child.
inline constexpr uint64_t kMaxExtractAnswerBytes = 512ULL << 20;

struct SandboxLimits {
  std::chrono::milliseconds wall = kExtractWallLimit;
  uint64_t cpu_seconds = kExtractCpuSeconds;
  uint64_t address_space_bytes = kExtractAddressSpaceBytes;
};

using ExtractWork = std::function<Extraction(std::string_view bytes, const std::optional<std::string>& password)>;

// Runs extract_pdf in a child process. On success gives the child's
// Extraction (which may itself report Encrypted or Failed). Fails with the
// reason only (the caller wraps it as "could not read {}: {}"):
// "the PDF reader stopped unexpectedly", "the PDF reader took longer than {}
// seconds", or "could not start the PDF reader: {}".
Result<Extraction> extract_pdf_sandboxed(std::string_view bytes, const std::optional<std::string>& password,
                                         const SandboxLimits& limits = SandboxLimits{});

// The same with other work in the child; for the tests of crashes and hangs.
Result<Extraction> TEST_extract_with(std::string_view bytes, const std::optional<std::string>& password,
                                     const SandboxLimits& limits, const ExtractWork& work);

// The length-prefixed form of an Extraction, and its reading back. Exposed
// for the tests; decoding refuses any length that overruns the buffer.
std::string encode_extraction(const Extraction& e);
std::optional<Extraction> decode_extraction(std::string_view bytes);

}  // namespace quill
