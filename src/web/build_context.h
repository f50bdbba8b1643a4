// The application's build-time configuration: identity, the one window, the
// page's two security policies, where the page comes from, the update source
// and the embedded web files. Built once per run on the start-up thread with
// an 8 MiB stack, before any window exists, and read-only afterwards.
//
// Development and production builds differ in two places only: the policy and
// the page's source (the development server on port 1420 instead of the
// embedded files).
//
// Thread safety: a BuildContext is an immutable value once built.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "web/embedded_files.h"

namespace quill {

struct WindowSettings {
  std::string label = "main";
  std::string title = "Quillomere";
  int width = 1280, height = 800;         // logical pixels at start
  int min_width = 900, min_height = 600;  // both set
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, visible = true, focused = true;
  bool drag_drop = true;  // file drags become the page's drag events
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // manifest addresses; empty: updates not set up
  std::string pubkey;                  // base64 of the Minisign public-key file, 152 characters
};

struct BuildContext {
  std::string product_name = "Quillomere";
  std::string version;
  std::string identifier = "com.quillomere.desktop";
  std::string description = "Local-first organizing assistant";
  std::string authors = "Quillomere";
  std::string package_name = "quillomere";
  std::string dev_url;  // the development server, parsed
  bool development = false;
  WindowSettings window;
  std::string csp;  // the policy in force for this build kind
  UpdaterSettings updater;
  std::span<const EmbeddedFile> assets;
  std::vector<std::string> icons;
};

inline constexpr const char* kDevServer = "http://localhost:1420/";

// The production or development content security policy, directives in order.
// It allows only what the page uses: its own origin (the window's own scheme),
// data: and blob: images (a receipt's picture is a blob), and in development
// the development server. Commands and events travel on the window's script
// messages, which no policy governs, so no command or asset origin is named:
// an http origin there (asset.localhost, ipc.localhost) would let the page
// reach whatever listens on this computer's port 80.
std::string content_security_policy(bool development);

// The settings compiled into this build.
struct BuildSettings {
  std::string version;
  std::string update_endpoint;  // base address; "" when updates are not set up
  std::string update_pubkey;
  bool development = false;
};
BuildSettings compiled_build_settings();

// Builds and checks the configuration: the version must be a semantic version,
// the development address must parse, the update key must be a Minisign key,
// the update address must be https, and the assets must hold "/index.html".
// Failure: what is wrong (the start-up thread then ends the process with 101).
Result<BuildContext> generated_context(const BuildSettings& settings, std::span<const EmbeddedFile> assets);

}  // namespace quill
