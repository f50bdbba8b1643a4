// Setting WebKit to paint the page on the graphics card or on the CPU; see page_painting.h. The choice itself is
// platform/painting.h's, which needs no window to test.
#include "platform/gtk/page_painting.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quill {
namespace {

constexpr EGLint kGlRenderer = 0x1F01;  // GL_RENDERER, without the GL headers

bool has_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// The renderer of a GLES context on Mesa's surfaceless platform: it drives
// the render node as the page's process would, without a window or a display
// connection, and shares nothing with the display WebKit opens later.
std::optional<std::string> surfaceless_renderer() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr) return std::nullopt;
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return std::nullopt;
  std::optional<std::string> renderer;
  const EGLint config_wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  const EGLint context_wanted[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE &&
      eglChooseConfig(display, config_wanted, &config, 1, &configs) == EGL_TRUE && configs > 0) {
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_wanted);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE) {
        using GetString = const unsigned char* (*)(unsigned int);
        auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
        const unsigned char* text = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
        if (text != nullptr) renderer = reinterpret_cast<const char*>(text);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  eglReleaseThread();
  return renderer;
}

}  // namespace

GlFacts probe_gl() {
  GlFacts facts;
  if (const char* forced = std::getenv("QUILLOMERE_PAINTING"); forced != nullptr && *forced != '\0')
    facts.forced = forced;
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  facts.forced_software = software != nullptr && *software != '\0' && std::string(software) != "0";
  facts.render_node = has_render_node();
  // Without a render node GL can only be software: no driver is loaded to ask.
  if (facts.render_node && !facts.forced && !facts.forced_software) facts.renderer = surfaceless_renderer();
  return facts;
}

void set_painting_environment(Painting painting) {
  if (painting == Painting::gpu) return;
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

}  // namespace quill
