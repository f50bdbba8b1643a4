// The road of a call between the page and the core as the window carries it:
// the "quillomere" scheme that serves the embedded page and the large answers
// left for the page to fetch, the script messages that arrive, and their
// answers made into envelopes {ok, value | bytes | table | fetch | error}. The
// window's methods of it (serve_scheme, on_message, send_to_core, post_reply,
// reply, reply_by_fetch) are defined in page_channel.cpp; see main_window.h for
// the threads each part runs on.
//
// Thread safety: the functions below are pure and run on any thread.
#pragma once

#include <glib.h>

#include <cstddef>
#include <string>

#include "app/dispatcher.h"
#include "platform/gtk/reply_store.h"

namespace quill {

inline constexpr const char* kPageScheme = "quillomere";
inline constexpr const char* kPageOrigin = "quillomere://localhost";
// Where the page fetches a large answer left for it: this path and a one-time id.
inline constexpr const char* kReplyPath = "/reply/";
// The largest envelope handed over as one script string. The string is copied
// on its way to the page (into the engine's string, its serialised form and
// the message between the processes): a megabyte of that costs less than a
// second request, while a list of tens of megabytes is fetched instead, the
// window holding nothing but its text until the page has read it.
inline constexpr size_t kInlineReplyBytes = size_t{1} << 20;

// The envelope of `answer`, taken whole: its JSON text (or its bytes in
// base64) becomes the middle piece as it lies, never copied to be wrapped.
ReplyEnvelope envelope_of(Answer answer);

// Bytes that own `text`, for a stream GLib reads and lets go of later.
GBytes* bytes_owning(std::string text);

}  // namespace quill
