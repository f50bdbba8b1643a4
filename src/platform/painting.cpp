// Whether the page paints on the graphics card or on the CPU; see painting.h. A decision that needs no window, so
// it is tested without one.
#include "platform/painting.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quill {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // Mesa's llvmpipe, softpipe and swrast ("Software Rasterizer"), Google's
  // SwiftShader, and Microsoft's WARP as Mesa's d3d12 driver reports it.
  static constexpr std::array<std::string_view, 7> kSoftware = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "basic render driver", "lavapipe"};
  const std::string text = lower(renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return text.find(name) != std::string::npos; });
}

Painting choose_painting(const GlFacts& facts) {
  if (facts.forced == "gpu") return Painting::gpu;
  if (facts.forced == "cpu") return Painting::cpu;
  if (facts.forced_software || !facts.render_node || !facts.renderer) return Painting::cpu;
  return is_software_renderer(*facts.renderer) ? Painting::cpu : Painting::gpu;
}

std::string_view painting_name(Painting painting) {
  return painting == Painting::gpu ? "the graphics card" : "the CPU";
}

}  // namespace quill
