// How the window's page is painted: on the graphics card, or on the CPU.
//
// WebKit paints the page with Skia on GL threads of its web process. Where GL
// is Mesa's software rasterizer (no graphics card: virtual machines, CI,
// remote desktops) that paints on the CPU anyway, through an emulated GPU
// whose painting threads have crashed the page process under load; painting
// on the CPU directly is then both safer and no slower. The choice is made
// once, at start, before the page's process exists (platform/gtk/page_painting.h
// says how it is carried out).
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill {

enum class Painting { gpu, cpu };

// What the window found out about this computer's GL.
struct GlFacts {
  bool render_node = false;             // a /dev/dri/renderD* exists
  bool forced_software = false;         // LIBGL_ALWAYS_SOFTWARE asks for software GL
  std::optional<std::string> renderer;  // GL_RENDERER, when a context could be made
  std::optional<std::string> forced;    // QUILLOMERE_PAINTING: "gpu" or "cpu" overrides the rest
};

// True iff `renderer` names a software rasterizer (llvmpipe, softpipe,
// swrast, SwiftShader, Microsoft's WARP…), compared without case.
bool is_software_renderer(std::string_view renderer);

// The CPU unless a real GPU is known to be there: a render node and a GL
// renderer that is not software.
Painting choose_painting(const GlFacts& facts);

std::string_view painting_name(Painting painting);

}  // namespace quill
