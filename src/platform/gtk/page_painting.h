// Chooses, once at start, whether the window's page paints on the graphics
// card or on the CPU (platform/painting.h says why), and sets WebKit up for it.
//
// Thread safety: GTK thread only, before the first web view exists.
#pragma once

#include "platform/painting.h"

namespace quill {

// Looks at this computer's GL: its render nodes, LIBGL_ALWAYS_SOFTWARE,
// QUILLOMERE_PAINTING, and, where a render node exists, the renderer a
// surfaceless EGL context reports.
GlFacts probe_gl();

// For the CPU: Skia rasterizes the page on CPU threads, so no GL painting
// thread runs in the page's process (WebKit's compositor still puts the
// painted tiles together with GL). WebKit's processes read the environment as
// they start, so this runs before the web context exists; a value the person
// set is kept. For the GPU nothing changes.
//
// The page is not taken off accelerated compositing altogether (hardware
// acceleration policy NEVER, WEBKIT_DISABLE_COMPOSITING_MODE, or
// WEBKIT_DISABLE_DMABUF_RENDERER, which on X11 comes to the same): in
// WebKitGTK 2.50 that mode never answers a snapshot of the view, so the
// window could no longer be driven and shot by its tests.
void set_painting_environment(Painting painting);

}  // namespace quill
