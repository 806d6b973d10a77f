#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "command_handler.hpp"
#include "command_thread.hpp"
#include "event_channel.hpp"
#include "event_listeners.hpp"
#include "gobject_ref.hpp"
#include "main_thread_queue.hpp"
#include "page_source.hpp"
#include "pending_reply.hpp"
#include "quorvex/core/error.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace quorvex::window {

struct WindowOptions {
  std::string name = "main";
  std::string title = "Quorvex Switch";
  int width = 1280;
  int height = 840;
  int min_width = 1000;
  int min_height = 680;
  std::string start_path = "/index.html";
  // Writes to stderr, with the time, each command's name when it arrives ("command") and when it
  // is answered ("answer", or "error" followed by the error for a failure).
  bool trace_commands = false;
};

// The app scheme and its origin; the bridge answers pages of this origin only.
inline constexpr std::string_view kScheme = "quorvex";
inline constexpr std::string_view kOrigin = "quorvex://localhost";

// One top-level window with a web view showing a page set under the app scheme, the bridge to
// the command handler, and native alert and confirm. Lives and dies on the main thread.
class WebWindow : public std::enable_shared_from_this<WebWindow> {
 public:
  // Shows the window and starts loading the start page. backend.start runs first on `commands`;
  // events reach the page through `events` once this returns.
  [[nodiscard]] static Result<std::shared_ptr<WebWindow>> open(WindowOptions options, PageSource pages,
                                                               CommandBackend backend,
                                                               std::unique_ptr<CommandThread> commands,
                                                               std::shared_ptr<MainThreadQueue> queue,
                                                               std::shared_ptr<EventChannel> events);

  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  // Joins the command thread (waits for a running command), rejects unanswered calls, destroys the window.
  ~WebWindow();

  // Runs when the user closes the window.
  void on_closed(std::function<void()> callback) { on_closed_ = std::move(callback); }

  // Window icon from PNG bytes; ignored when they do not decode.
  void set_icon_png(std::string_view png);

  // Main thread: hands the event to the page's listeners of that name.
  void deliver_event(std::string_view name, std::string_view payload_json);

  [[nodiscard]] GtkWidget* widget() const { return window_.get(); }
  [[nodiscard]] WebKitWebView* view() const { return view_; }

 private:
  WebWindow(WindowOptions options, PageSource pages, CommandBackend backend, std::unique_ptr<CommandThread> commands,
            std::shared_ptr<MainThreadQueue> queue);

  Status build();
  void receive(JSCValue* value, WebKitScriptMessageReply* reply);
  void run_command(std::string name, nlohmann::json args, PendingReply reply);
  void answer(std::uint64_t serial, const std::string& name, bool ok, std::string_view value_json);
  void listen(const nlohmann::json& args, PendingReply& reply);
  void unlisten(const nlohmann::json& args, PendingReply& reply);
  void serve(WebKitURISchemeRequest* request);
  [[nodiscard]] bool from_app_page() const;
  void trace(std::string_view what, std::string_view name, std::string_view detail = {}) const;

  // True: the message is ours and is (or will be) answered.
  static int on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, void* self);
  static void on_scheme_request(WebKitURISchemeRequest* request, void* self);
  static void on_destroy(GtkWidget*, void* self);
  static void on_load_changed(WebKitWebView*, int event, void* self);
  static int on_decide_policy(WebKitWebView*, void* decision, int type, void* self);

  WindowOptions options_;
  PageSource pages_;
  CommandHandler handler_;
  std::function<app::CommandThreading(std::string_view)> threading_;
  std::shared_ptr<MainThreadQueue> queue_;
  std::unique_ptr<CommandThread> commands_;
  // The console commands, one at a time in their order; none when no thread could be had.
  std::unique_ptr<CommandThread> console_;

  GObjectRef<WebKitWebContext> context_;
  GObjectRef<WebKitUserContentManager> content_;
  GObjectRef<GtkWidget> window_;  // kept until the destructor, even after the user closed it
  WebKitWebView* view_ = nullptr;  // owned by window_
  bool destroyed_ = false;
  std::function<void()> on_closed_;

  EventListeners listeners_;
  std::map<std::uint64_t, PendingReply> pending_;
  std::uint64_t next_serial_ = 0;
};

}  // namespace quorvex::window
