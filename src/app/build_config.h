// Build settings the core reads: the version and the maker's web site. The
// window's full build-time configuration lives with the window layer.
#pragma once

namespace quill {

#ifndef QUILLOMERE_VERSION
#error "QUILLOMERE_VERSION is set by the build"
#endif
#ifndef QUILLOMERE_WEBSITE
#define QUILLOMERE_WEBSITE "https://quillomere.app"
#endif

inline constexpr const char* kAppVersion = QUILLOMERE_VERSION;
inline constexpr const char* kMakerWebsite = QUILLOMERE_WEBSITE;

}  // namespace quill
