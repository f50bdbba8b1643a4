// The web interface's built files, embedded when the window mode is built
// (generated from the web build by tools/embed_web_files).
//
// Thread safety: read-only data.
#pragma once

#include <span>

#include "web/embedded_files.h"

namespace quill {

std::span<const EmbeddedFile> web_files();

}  // namespace quill
