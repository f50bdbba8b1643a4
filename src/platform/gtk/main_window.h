// The window `main`: one GtkWindow holding a WebKitGTK view of the page.
//
// - The page is served from the embedded files through the "quillomere" URI
//   scheme (registered secure and CORS-enabled so module scripts and dynamic
//   imports load), with the security policy on every HTML answer.
// - The page's calls arrive through the script-message handler "quill" and are
//   answered with an envelope {ok, value | bytes | error}. Commands run on a
//   serial worker (the synchronous ones, in order) or on the async pool; the
//   answer is handed back on the GTK thread as one script string that the
//   page parses itself, so no script value of an answer is ever built here.
//   An envelope over kInlineReplyBytes is left under a one-time path below
//   kReplyPath instead, and the page is answered {ok, fetch: path}; the page
//   fetches it from the scheme once (ReplyStore: a page that goes away drops
//   what was left for it, and an answer that arrives after its page has gone
//   is not kept); a long list of records is left as {ok, table} with its keys
//   written once (src/web/reply_table.h). The native dialogs are served here.
//   Test builds (QUILLOMERE_AUTOMATION) driven by WebDriver also take the call
//   "automation_dialog_answer" {value}: the next dialog answers that value
//   instead of showing itself, since a native chooser cannot be driven under
//   Xvfb.
// - Events go to the page as arguments of a fixed function call, never as text
//   pasted into script.
// - When the page's process ends without the window asking it to, the reason
//   goes to standard error and the page is loaded again with
//   ?reloaded=<reason>, so the page says it was reloaded and what may not have
//   been kept; a page that ends three times within a minute is not reloaded
//   again: the window locks protected records and shows a plain message with
//   the reason and a way to quit (platform/page_losses.h).
// - Before the page goes, it writes what the person typed and it has not
//   written yet (a note's last words): the close button (the window manager's
//   WM_DELETE_WINDOW, GTK's delete-event), the view's own close, a signal to
//   end and a reload each ask the page first (window.__quill_save_all) and
//   go on once it answers, or after kPageSaveBound whatever it does. The
//   view's own close (asked by a script or the window's driver) waits for
//   the answer in a loop of its own, so the view still goes before the close
//   returns, as its asker expects. A page that has not answered by the time
//   the window goes (its process frozen or stopped) has its process ended by
//   the window, which would otherwise outlive the program: it cannot read
//   that its window went.
// - Where GL is software the page is rasterized on the CPU (platform/painting.h).
// - Navigation stays on the application's origin; web, mail and telephone
//   links open with the system's handler; new windows are refused; files
//   dragged over the window become drag events with absolute paths and never
//   navigate the view.
//
// Thread safety: a MainWindow is made, attached, detached and destroyed on the
// GTK thread, and every method and callback here runs there, but for the
// command threads' part of a call: the task send_to_core posts runs on the
// "quill-commands" worker, and the answer is made on that worker (a Serial
// command) or on a "quill-async" worker (an Async one). That part touches no
// member of the window: it is handed the App, the table and where its answer
// goes (ReplyRoute) by value, and shares with the GTK thread only the
// CallGate, which guards what it holds with its own mutex
// (platform/call_gate.h). The members below are grouped by who touches them;
// those of the GTK thread are GUARDED_BY its role (gtk_thread), the methods
// that touch them REQUIRE it, and each callback GTK or WebKit calls, and each
// task posted to the GTK thread, asserts it: clang's -Wthread-safety refuses a
// command thread's code that reaches for one.
//
// Detaching closes the gate: it waits until every call handed over, Serial or
// Async, has ended, and an answer made after that goes nowhere. So a backup,
// a restore or a check still running when the window closes ends on its
// worker (a backup or a check at its next safe point, once the App's stop is
// asked; a restore's apply when it has finished) while the table, the App's
// states and the build's context are still there, and never reaches a window
// or a web context that has gone.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "app/dispatcher.h"
#include "platform/call_gate.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_channel.h"
#include "platform/gtk/page_navigation.h"
#include "platform/gtk/reply_store.h"
#include "platform/page_losses.h"
#include "platform/painting.h"
#include "platform/work_queue.h"
#include "web/build_context.h"
#include "web/page_tables.h"

namespace quill {

class MainWindow {
 public:
  struct Options {
    const BuildContext* context = nullptr;
    std::filesystem::path web_data;  // localStorage and the view's other data (0700)
    bool automation = false;         // the view is driven by WebDriver (test builds)
  };

  explicit MainWindow(Options options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Starts answering the page's calls with `table` on `app`.
  void attach(App& app, const CommandTable& table) REQUIRES(gtk_thread);
  // Answers no more and waits until every command already handed over, on
  // the commands worker or on the asynchronous pool, has ended: called once
  // the window has closed, while the table and what the commands use are
  // still alive. A second call does nothing.
  void detach() REQUIRES(gtk_thread);
  // Loads the page (embedded, or the development server).
  void load() REQUIRES(gtk_thread);
  // How the page paints, chosen once when the window was made.
  Painting painting() const { return painting_; }

  // Asks the page to write what it holds unwritten and calls `then` once it
  // has, or once kPageSaveBound has passed, whichever comes first; at once
  // when there is no page to ask (none attached yet, or given up on).
  void save_page_then(std::function<void()> then) REQUIRES(gtk_thread);
  // Closes the window once the page has written what it holds
  // (save_page_then). A call while a close waits does nothing.
  void close_after_saving() REQUIRES(gtk_thread);
  // Destroys the window, first ending the page's process when the page left
  // its last request to write unanswered (end_unanswered_page).
  void destroy_window() REQUIRES(gtk_thread);
  // Ends the page's process when the page left its last request to write
  // unanswered: a stopped process would outlive the window, or the process
  // that replaces this one, holding what it shows. Its end is no page loss to
  // recover from. Does nothing when the page answered.
  void end_unanswered_page() REQUIRES(gtk_thread);

  void minimise() REQUIRES(gtk_thread);
  // Brings the window forward for a second launch; a hidden window stays hidden.
  void present() REQUIRES(gtk_thread);
  // Calls the page's event receiver with the event's name and JSON payload.
  void deliver_event(const std::string& event, const std::string& payload_json) REQUIRES(gtk_thread);

  GtkWindow* window() REQUIRES(gtk_thread) { return window_; }
  WebKitWebView* view() REQUIRES(gtk_thread) { return view_; }

  // Called when the window has gone; the event loop ends there.
  std::function<void()> on_closed;

 private:
  static void serve_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void finish_not_found(WebKitURISchemeRequest* request, const std::string& why);
  // Answers `request` with `stream` (taken) of `size` bytes; an HTML answer carries the policy.
  void finish_request(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                      const std::string& content_type, bool html) REQUIRES(gtk_thread);
  // Serves the answer left under `path` and forgets it; a second request finds nothing.
  void serve_reply(WebKitURISchemeRequest* request, const std::string& path) REQUIRES(gtk_thread);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  // Loads the page again after its process ended for `end`.
  void reload_after(PageEnd end) REQUIRES(gtk_thread);
  // Shows the plain message in place of the page, which is not loaded again.
  void give_up_after(PageEnd end) REQUIRES(gtk_thread);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  // Drag and drop of files over the view.
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                           gpointer self);
  static gboolean finish_leave(gpointer self);

  // A call from the page: the command's name and its arguments.
  struct PageCall {
    std::string name;
    nlohmann::json args;
    uint64_t held = 0;  // the answer of this command the page holds (PageTables), 0 for none
  };
  // The page's call {cmd, args, held?}; nothing when it names no command.
  static std::optional<PageCall> read_page_call(JSCValue* value);
  // Answers the calls the window serves itself (dialogs, test answers, and any
  // call before the core is attached); false when the call is the core's.
  bool answer_in_window(const PageCall& call, WebKitScriptMessageReply* reply, JSCContext* context)
      REQUIRES(gtk_thread);
  // Where one call's answer goes. Copied onto the command threads, which
  // never touch the window through it: only the task they post to the GTK
  // thread does, and only while the gate is open.
  struct ReplyRoute {
    MainWindow* window = nullptr;
    std::shared_ptr<CallGate> gate;
    // The call is in flight while a copy of the route holds it.
    std::shared_ptr<const CallGate::Ticket> ticket;
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    uint64_t page = 0;
    // The tables the page was answered with, the command and what the page holds of its answers.
    std::shared_ptr<PageTables> tables;
    std::string command;
    uint64_t held = 0;
    // The development page comes from another origin, which the policy does
    // not let fetch from this one: it is answered inline whatever the size.
    bool inline_only = false;
  };
  // Runs the call of the page `page` on the command worker; the answer comes back by post_reply.
  void send_to_core(PageCall call, WebKitScriptMessageReply* reply, JSCContext* context, uint64_t page)
      REQUIRES(gtk_thread);
  // Makes the envelope of an answer on the worker that made it and hands it
  // to the GTK thread; there it reaches the page only while the gate is open.
  static void post_reply(const ReplyRoute& route, Answer answer);
  // Answers the page with `envelope` and lets go of the reply and its context.
  void reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) REQUIRES(gtk_thread);
  // Leaves `envelope` for the page `page` to fetch and answers it with where;
  // when that page has gone, nothing is kept.
  void reply_by_fetch(WebKitScriptMessageReply* reply, JSCContext* context, ReplyEnvelope envelope, uint64_t page)
      REQUIRES(gtk_thread);
  void run_dialog(const std::string& kind, const nlohmann::json& options, WebKitScriptMessageReply* reply,
                  JSCContext* context) REQUIRES(gtk_thread);
  bool is_own_uri(const std::string& uri) const;
  void open_outside(const std::string& uri) REQUIRES(gtk_thread);

  // The page's address; `reloaded` names why it is loaded again, if it is.
  std::string page_uri(std::string_view reloaded = {}) const;

  // Constant after construction (the destructor lets the objects go).
  const Options options_;
  Painting painting_ = Painting::cpu;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // Shared with the command threads; it guards its own state.
  const std::shared_ptr<CallGate> gate_ = CallGate::make();

  // The state below is touched on the GTK thread only.
  PageLosses losses_ GUARDED_BY(gtk_thread);
  GtkWindow* window_ GUARDED_BY(gtk_thread) = nullptr;
  GtkWidget* frame_ GUARDED_BY(gtk_thread) = nullptr;  // holds the view, or the plain message once given up
  WebKitWebView* view_ GUARDED_BY(gtk_thread) = nullptr;
  // Set by attach, cleared by detach once no call uses them; a call takes
  // them by value when it is handed over.
  App* app_ GUARDED_BY(gtk_thread) = nullptr;
  const CommandTable* table_ GUARDED_BY(gtk_thread) = nullptr;
  std::unique_ptr<SerialWorker> commands_ GUARDED_BY(gtk_thread);
  // Large answers waiting for the page to fetch them, by their one-time path.
  ReplyStore replies_ GUARDED_BY(gtk_thread);
  // Shared with the command threads; it guards its own state.
  const std::shared_ptr<PageTables> tables_ = std::make_shared<PageTables>();
  // A close waits for the page's writes.
  bool closing_ GUARDED_BY(gtk_thread) = false;
  // The page ended too often and is not shown again: nobody is left to ask.
  bool given_up_ GUARDED_BY(gtk_thread) = false;
  // The page's last request to write what it holds passed its bound
  // unanswered; cleared by the next answer. Shared with the request, which
  // may end after the window.
  std::shared_ptr<bool> page_unanswered_ GUARDED_BY(gtk_thread) = std::make_shared<bool>(false);

  // The drag under way: its paths, once read, and what happens when they arrive.
  struct Drag {
    GdkDragContext* context = nullptr;
    std::optional<std::vector<std::string>> paths;
    bool requested = false;
    bool dropping = false;
    bool leave_pending = false;
    int x = 0, y = 0;
    guint time = 0;

    // Follows the pointer of `over`, starting afresh when it is a new drag;
    // asks for the dragged paths once, the first time they are needed.
    void track(GdkDragContext* over, int at_x, int at_y);
    void request_paths(GtkWidget* widget, guint at_time);
  } drag_ GUARDED_BY(gtk_thread);

#ifdef QUILLOMERE_AUTOMATION
  // Answers the test set for the next dialogs, first set first answered.
  std::deque<nlohmann::json> dialog_answers_ GUARDED_BY(gtk_thread);
#endif
};

}  // namespace quill
