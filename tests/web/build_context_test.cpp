// The build-time configuration: the two security policies word for word, the
// window settings, and the checks that stop a start with a broken build.
#include "web/build_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

const std::vector<unsigned char>& page_stream() {
  // "<p>" as one Brotli stream (quality 0).
  static const std::vector<unsigned char> s = {0x0f, 0x01, 0x80, 0x3c, 0x70, 0x3e, 0x03};
  return s;
}

std::vector<EmbeddedFile> page_table() {
  return {{"/index.html", page_stream().data(), page_stream().size()}};
}

// The page reaches its own origin, data: and blob: images, and in development
// the development server; no http origin of this computer besides that one.
TEST(BuildContext, ProductionPolicy) {
  EXPECT_EQ(content_security_policy(false),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' data:; "
            "connect-src 'self'; object-src 'none'; frame-src 'none'; base-uri 'self'; form-action 'none'");
}

TEST(BuildContext, DevelopmentPolicy) {
  EXPECT_EQ(content_security_policy(true),
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; "
            "font-src 'self' data:; connect-src 'self' http://localhost:1420 ws://localhost:1420; "
            "object-src 'none'; frame-src 'none'; base-uri 'self'; form-action 'none'");
}

TEST(BuildContext, CompiledSettingsBuild) {
  auto table = page_table();
  auto c = generated_context(compiled_build_settings(), table);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->version, "0.6.0");
  EXPECT_EQ(c->identifier, "com.quillomere.desktop");
  EXPECT_EQ(c->product_name, "Quillomere");
  EXPECT_EQ(c->window.label, "main");
  EXPECT_EQ(c->window.title, "Quillomere");
  EXPECT_EQ(c->window.width, 1280);
  EXPECT_EQ(c->window.height, 800);
  EXPECT_EQ(c->window.min_width, 900);
  EXPECT_EQ(c->window.min_height, 600);
  EXPECT_TRUE(c->window.drag_drop);
  EXPECT_EQ(c->updater.pubkey.size(), 152u);
  // The default build has no endpoint: updates answer that they are not set up.
  EXPECT_TRUE(c->updater.endpoints.empty());
  EXPECT_EQ(c->csp, content_security_policy(false));
}

TEST(BuildContext, EndpointGetsTheManifestPath) {
  auto table = page_table();
  BuildSettings s = compiled_build_settings();
  s.update_endpoint = "https://downloads.quillomere.app/";
  auto c = generated_context(s, table);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->updater.endpoints, std::vector<std::string>{"https://downloads.quillomere.app/latest.json"});
}

TEST(BuildContext, BrokenSettingsAreRefused) {
  auto table = page_table();
  struct Case {
    const char* what;
    void (*change)(BuildSettings&);
  };
  const Case cases[] = {
      {"version", [](BuildSettings& s) { s.version = "0.6"; }},
      {"v-prefixed version", [](BuildSettings& s) { s.version = "v0.6.0"; }},
      {"short key", [](BuildSettings& s) { s.update_pubkey = "abc"; }},
      {"key that is no Minisign key", [](BuildSettings& s) { s.update_pubkey = std::string(152, 'A'); }},
      {"plain http endpoint", [](BuildSettings& s) { s.update_endpoint = "http://downloads.quillomere.app"; }},
      {"endpoint that is no address", [](BuildSettings& s) { s.update_endpoint = "::::"; }},
  };
  for (const Case& c : cases) {
    BuildSettings s = compiled_build_settings();
    c.change(s);
    EXPECT_FALSE(generated_context(s, table).ok()) << c.what;
  }
}

TEST(BuildContext, MissingPageIsRefusedInProduction) {
  std::vector<EmbeddedFile> none;
  auto c = generated_context(compiled_build_settings(), none);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "the embedded web files hold no index.html");
  BuildSettings dev = compiled_build_settings();
  dev.development = true;
  EXPECT_TRUE(generated_context(dev, none).ok());
}

}  // namespace
}  // namespace quill
