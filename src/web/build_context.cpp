// The application's build-time configuration; see build_context.h. Built once per run before any window exists,
// and the only place where a development build differs.
#include "web/build_context.h"

#include <curl/curl.h>

#include "app/build_config.h"
#include "updates/updates.h"

#ifndef QUILLOMERE_UPDATE_ENDPOINT
#define QUILLOMERE_UPDATE_ENDPOINT ""
#endif
#ifndef QUILLOMERE_UPDATE_PUBKEY
#define QUILLOMERE_UPDATE_PUBKEY ""
#endif
#ifndef QUILLOMERE_DEV_SERVER
#define QUILLOMERE_DEV_SERVER 0
#endif

namespace quill {
namespace {

// Answers the scheme and host of `url`, or why it does not parse.
Result<std::pair<std::string, std::string>> url_parts(const std::string& url) {
  CURLU* u = curl_url();
  // Both start null because either may stay unset when an earlier step of the chain below fails,
  // and curl_free accepts null.
  char* scheme = nullptr;
  char* host = nullptr;
  std::optional<std::pair<std::string, std::string>> parts;
  // No flag asks curl to supply or guess a scheme, so an address without one fails here. The
  // strings curl returns are copied into parts before they are freed below.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    parts.emplace(scheme, host);
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  if (!parts) return fail("\"" + url + "\" is not an address");
  return *parts;
}

}  // namespace

std::string content_security_policy(bool development) {
  std::string script = "'self'";
  std::string connect = "'self'";
  if (development) {
    script += " 'unsafe-inline' 'unsafe-eval'";
    // The web socket needs its own entry, since a source expression with the http scheme does not
    // cover ws.
    connect += " http://localhost:1420 ws://localhost:1420";
  }
  // base-uri and form-action do not fall back to default-src, so leaving them out would lift those
  // limits altogether.
  return "default-src 'self'; script-src " + script +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' "
         "data:; connect-src " +
         connect + "; object-src 'none'; frame-src 'none'; base-uri 'self'; form-action 'none'";
}

BuildSettings compiled_build_settings() {
  BuildSettings s;
  s.version = kAppVersion;
  s.update_endpoint = QUILLOMERE_UPDATE_ENDPOINT;
  s.update_pubkey = QUILLOMERE_UPDATE_PUBKEY;
  s.development = QUILLOMERE_DEV_SERVER != 0;
  return s;
}

Result<BuildContext> generated_context(const BuildSettings& settings, std::span<const EmbeddedFile> assets) {
  BuildContext c;
  // A failed parse ends the test before front() is read, so an empty version that does not parse
  // is not touched. A form such as v1.2.3 is refused even if the parser takes it.
  if (auto v = parse_semver(settings.version); !v.ok() || settings.version.front() == 'v')
    return fail("the version \"" + settings.version + "\" is not a semantic version");
  c.version = settings.version;
  c.development = settings.development;
  c.dev_url = kDevServer;
  // Checked in production builds too; the scheme and host themselves are dropped.
  if (auto parts = url_parts(c.dev_url); !parts.ok()) return parts.failure();
  c.csp = content_security_policy(settings.development);

  // The key must pass even when no update endpoint is set.
  if (settings.update_pubkey.size() != 152) return fail("the update key is not a 152-character Minisign public key");
  if (auto key = read_minisign_pubkey(settings.update_pubkey); !key.ok()) return key.failure();
  c.updater.pubkey = settings.update_pubkey;
  if (!settings.update_endpoint.empty()) {
    // Trailing slashes go first so that exactly one stands before the file name: a base ending in
    // app// gives app/latest.json. A base of slashes alone becomes empty and is then refused as an
    // address.
    std::string base = settings.update_endpoint;
    while (!base.empty() && base.back() == '/') base.pop_back();
    auto parts = url_parts(base);
    if (!parts.ok()) return fail("the update endpoint " + parts.error().substr(0), parts.code());
    if (parts->first != "https") return fail("the update endpoint \"" + base + "\" is not an https address");
    c.updater.endpoints.push_back(base + "/latest.json");
  }

  if (!settings.development && !resolve_embedded_path(assets, "/index.html").has_value())
    return fail("the embedded web files hold no index.html");
  // Only a view is stored, so the embedded files must outlive the returned context.
  c.assets = assets;
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  return c;
}

}  // namespace quill
