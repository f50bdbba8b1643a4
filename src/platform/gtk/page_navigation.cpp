// Where the page may go: see page_navigation.h.
#include "platform/gtk/page_navigation.h"

#include <cstdio>
#include <cstdlib>

#include "platform/gtk/main_window.h"

namespace quill {

// Sorts addresses by their text and applies the verdict to navigations WebKit asks about.
// on_decide_policy first tries is_own_uri, which accepts whatever page_uri can load, and lets
// those through. Otherwise a link the person followed goes to open_outside, which passes on only
// the schemes opens_outside lists, and the view itself stays where it is.
std::string scheme_of(const std::string& uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string::npos) return {};
  std::string s = uri.substr(0, colon);
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// The comparison can be exact because scheme_of lowers the case: "MAILTO:x" gives "mailto" and
// passes, while text without a colon gives an empty scheme and fails.
bool opens_outside(const std::string& uri) {
  const std::string scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool is_page_uri(const std::string& uri) {
  return uri.starts_with(std::string(kPageOrigin) + "/") || uri == kPageOrigin;
}

#ifdef QUILLOMERE_AUTOMATION
const char* automation_start_uri() {
  const char* start = std::getenv("QUILLOMERE_START_URI");
  return start != nullptr && *start != '\0' ? start : nullptr;
}
#endif

std::string MainWindow::page_uri(std::string_view reloaded) const {
  std::string uri = options_.context->development ? std::string(kDevServer) : std::string(kPageOrigin) + "/";
#ifdef QUILLOMERE_AUTOMATION
  // A start address is returned as it stands, without the reloaded mark.
  if (const char* start = automation_start_uri(); options_.automation && start != nullptr) return start;
#endif
  if (!reloaded.empty()) uri += "?reloaded=" + std::string(reloaded);
  return uri;
}

bool MainWindow::is_own_uri(const std::string& uri) const {
#ifdef QUILLOMERE_AUTOMATION
  if (const char* start = automation_start_uri(); options_.automation && start != nullptr && uri == start) return true;
#endif
  if (options_.context->development) return uri.starts_with(kDevServer);
  return is_page_uri(uri);
}

void MainWindow::open_outside(const std::string& uri) {
  if (!opens_outside(uri)) return;
  if (app_ == nullptr) return;
  if (Status s = app_->platform().open_url(uri); !s.ok())
    std::fprintf(stderr, "could not open %s: %s\n", uri.c_str(), s.error().c_str());
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self_ptr) {
  gtk_thread.assert_held();
  auto* self = static_cast<MainWindow*>(self_ptr);
  // Other decisions, such as those on responses, are left to WebKit's default; the cast below is
  // valid only for these two types.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A new window is never let through, even for an own address: it falls to the ignore below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->is_own_uri(uri)) {
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD) {
      // The page shown goes: it writes what it holds first, and the reload is
      // let through once it has (the decision is made later, on its answer).
      g_object_ref(decision);
      // WebKit may drop its reference once this handler returns, so the one taken above keeps the
      // decision alive until the callback has used it.
      self->save_page_then([decision] {
        webkit_policy_decision_use(decision);
        g_object_unref(decision);
      });
      // TRUE says the decision is taken care of, though still pending; FALSE would let WebKit
      // decide at once.
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the view; a link the person followed opens
  // with the system's handler when it is a web, mail or telephone link.
  if (webkit_navigation_action_is_user_gesture(action)) self->open_outside(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

}  // namespace quill
