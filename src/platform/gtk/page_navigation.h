// Where the page may go: the view stays on the application's own origin (or
// the development server), a web, mail or telephone link the person follows
// opens with the system's handler, and anything else, new windows among it, is
// refused. The window's methods of it (page_uri, is_own_uri, open_outside,
// on_decide_policy, on_create, on_context_menu) are defined in
// page_navigation.cpp.
//
// Thread safety: the functions below are pure and run on any thread.
#pragma once

#include <string>

namespace quill {

// The scheme of `uri`, in lower case; empty when it names none.
std::string scheme_of(const std::string& uri);

// True for a link the system's handler opens: http, https, mailto and tel.
bool opens_outside(const std::string& uri);

// True for the embedded page's own origin and what lies below it.
bool is_page_uri(const std::string& uri);

#ifdef QUILLOMERE_AUTOMATION
// Test builds driven by WebDriver: the page to start on in place of the
// application's own, so the window benchmark can time a static page of the
// same size in the same window. Null when not set.
const char* automation_start_uri();
#endif

}  // namespace quill
