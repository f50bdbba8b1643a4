// Chooses, once at start, whether the window's page paints on the graphics
// card or on the CPU (platform/painting.h says why), and sets WebKit up for it.
//
// Thread safety: GTK thread only, before the first web view exists.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/painting.h"

namespace quill {

// Looks at this computer's GL: its render nodes, LIBGL_ALWAYS_SOFTWARE,
// QUILLOMERE_PAINTING, and, where a render node exists, the renderer a
// surfaceless EGL context reports.
GlFacts probe_gl();

// For the CPU: Skia rasterizing on the CPU and no DMA-BUF renderer. WebKit's
// processes read the environment as they start, so this runs before the web
// context exists; a variable the person set is kept. For the GPU nothing changes.
void set_painting_environment(Painting painting);
// For the CPU: the view's hardware acceleration off. For the GPU nothing changes.
void set_painting_policy(Painting painting, WebKitSettings* settings);

}  // namespace quill
