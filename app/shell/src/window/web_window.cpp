#include "web_window.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge_script.hpp"
#include "context_menu.hpp"
#include "environment_defaults.hpp"
#include "json_text.hpp"
#include "script_dialogs.hpp"

namespace quorvex::window {

namespace {

constexpr std::string_view kListen = "plugin:event|listen";
constexpr std::string_view kUnlisten = "plugin:event|unlisten";

std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause) {
  return json_string(fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause));
}

// A whole number from 0 to 2^32 - 1, or nothing.
std::optional<std::uint32_t> u32_arg(const nlohmann::json& args, std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto value = it->get<std::uint64_t>();
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

void finish_with(WebKitURISchemeRequest* request, unsigned status, std::string_view reason, std::string_view type,
                 std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);

  // Module scripts and fetch read the header, the loader the response's own type: set both.
  const std::string mime(type);
  webkit_uri_scheme_response_set_status(response, status, std::string(reason).c_str());
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Opens a web address with the desktop's handler: xdg-open with the address as its one argument,
// in the user's environment (not the renderer defaults this program set for itself).
void open_with_desktop(const char* uri) {
  const char* argv[] = {"xdg-open", uri, nullptr};
  auto environment = environment_without_defaults();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), envp.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    g_error_free(error);
  }
}

bool has_prefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The page's background colour (ink-0), #04060c.
constexpr GdkRGBA kInk{4 / 255.0, 6 / 255.0, 12 / 255.0, 1.0};

// The page is dark only: the window is painted in its colour from its first frame, before the
// web view has drawn anything, and GTK's own parts (client-side title bar, dialogs) go dark too.
void paint_window_dark(GtkWidget* window) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #04060c; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

Result<std::shared_ptr<WebWindow>> WebWindow::open(WindowOptions options, PageSource pages, CommandBackend backend,
                                                   std::unique_ptr<CommandThread> commands,
                                                   std::shared_ptr<MainThreadQueue> queue,
                                                   std::shared_ptr<EventChannel> events) {
  auto start = std::move(backend.start);
  std::shared_ptr<WebWindow> self(
      new WebWindow(std::move(options), std::move(pages), std::move(backend), std::move(commands), std::move(queue)));
  TRY(self->build());
  events->bind(self);
  if (start) self->commands_->post(std::move(start));
  webkit_web_view_load_uri(self->view_, fmt::format("{}{}", kOrigin, self->options_.start_path).c_str());
  return self;
}

WebWindow::WebWindow(WindowOptions options, PageSource pages, CommandBackend backend,
                     std::unique_ptr<CommandThread> commands, std::shared_ptr<MainThreadQueue> queue)
    : options_(std::move(options)),
      pages_(std::move(pages)),
      handler_(std::move(backend.handle)),
      threading_(std::move(backend.threading)),
      queue_(std::move(queue)),
      commands_(std::move(commands)) {
  if (auto console = CommandThread::start("console")) console_ = std::move(*console);
}

Status WebWindow::build() {
  // Nothing of the page is kept on disk: an ephemeral context, no caches or storage files.
  context_ = GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  if (!context_) return fail(CoreError::message("cannot create the web context"));
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  const std::string scheme(kScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context_.get(), scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) { on_scheme_request(request, data); },
      new std::weak_ptr<WebWindow>(weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<WebWindow>*>(data); });

  content_ = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserScript* script =
      webkit_user_script_new(std::string(bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_script_unref(script);
  const std::string handler_name(kMessageHandlerName);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler_name.c_str(),
                                                                              nullptr)) {
    return fail(CoreError::message("cannot register the bridge's message handler"));
  }
  g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler_name).c_str(),
                   G_CALLBACK(&WebWindow::on_message), this);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", g_getenv("QUORVEX_DEVTOOLS") != nullptr, "enable-write-console-messages-to-stdout",
      options_.trace_commands, "enable-back-forward-navigation-gestures", FALSE, "enable-page-cache", FALSE,
      nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content_.get(), "settings", settings, nullptr));
  g_object_unref(settings);
  // The page's own background, so the window shows no white flash before the first paint.
  webkit_web_view_set_background_color(view_, &kInk);
  use_native_script_dialogs(view_);
  use_editing_context_menu(view_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebWindow::on_decide_policy), this);

  window_ = GObjectRef<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_widget_set_name(window_.get(), options_.name.c_str());
  gtk_window_set_role(window, options_.name.c_str());
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_default_size(window, options_.width, options_.height);
  paint_window_dark(window_.get());
  GdkGeometry hints{};
  hints.min_width = options_.min_width;
  hints.min_height = options_.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  g_signal_connect(window, "destroy", G_CALLBACK(&WebWindow::on_destroy), this);
  gtk_widget_show_all(window_.get());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

WebWindow::~WebWindow() {
  // The command thread first: its tasks hand work to the console queue.
  commands_.reset();
  console_.reset();
  pending_.clear();
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (!destroyed_) gtk_widget_destroy(window_.get());
  }
}

void WebWindow::set_icon_png(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return;
  const bool written =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);  // always closed, written or not
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) gtk_window_set_icon(GTK_WINDOW(window_.get()), pixbuf);
  g_object_unref(loader);
}

void WebWindow::deliver_event(std::string_view name, std::string_view payload_json) {
  if (destroyed_) return;
  const auto listeners = listeners_.of(name);
  if (listeners.empty()) return;
  const std::string script = event_script(name, listeners, payload_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

int WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, void* self) {
  static_cast<WebWindow*>(self)->receive(value, reply);
  return TRUE;
}

void WebWindow::receive(JSCValue* value, WebKitScriptMessageReply* raw_reply) {
  PendingReply reply(raw_reply, jsc_value_get_context(value));
  if (!from_app_page()) {
    reply.reject(json_string("this page may not call the back end"));
    return;
  }
  nlohmann::json message;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    reply.reject(json_string("malformed bridge message"));
    return;
  }
  std::string name = message["cmd"].get<std::string>();
  nlohmann::json args = message.contains("args") ? std::move(message["args"]) : nlohmann::json::object();
  trace("command", name);
  if (name == kListen) {
    listen(args, reply);
  } else if (name == kUnlisten) {
    unlisten(args, reply);
  } else {
    run_command(std::move(name), std::move(args), std::move(reply));
  }
}

void WebWindow::listen(const nlohmann::json& args, PendingReply& reply) {
  const auto event = args.find("event");
  if (event == args.end() || !event->is_string() || !valid_event_name(event->get_ref<const std::string&>())) {
    reply.reject(invalid_args("event", "listen", "expected an event name of letters, digits, '-', '/', ':' or '_'"));
    return;
  }
  const auto handler = u32_arg(args, "handler");
  if (!handler) {
    reply.reject(invalid_args("handler", "listen", "expected a callback number"));
    return;
  }
  const std::uint32_t id = listeners_.listen(event->get_ref<const std::string&>(), *handler);
  reply.resolve(std::to_string(id));
}

void WebWindow::unlisten(const nlohmann::json& args, PendingReply& reply) {
  const auto event = args.find("event");
  if (event == args.end() || !event->is_string()) {
    reply.reject(invalid_args("event", "unlisten", "expected an event name"));
    return;
  }
  const auto id = u32_arg(args, "eventId");
  if (!id) {
    reply.reject(invalid_args("eventId", "unlisten", "expected a listener number"));
    return;
  }
  listeners_.unlisten(event->get_ref<const std::string&>(), *id);  // unknown ids are no error
  reply.resolve("null");
}

void WebWindow::run_command(std::string name, nlohmann::json args, PendingReply reply) {
  const std::uint64_t serial = ++next_serial_;
  pending_.emplace(serial, std::move(reply));
  const app::CommandThreading threading = threading_ ? threading_(name) : app::CommandThreading::in_turn;
  auto work = [window = weak_from_this(), queue = queue_, handler = handler_, serial, name = std::move(name),
               args = std::move(args)]() mutable {
    bool ok = false;
    std::string value;
    try {
      app::DispatchOutcome outcome = handler(name, args);
      if (!outcome.known) {
        value = json_string(fmt::format("Command {} not found", name));
      } else if (!outcome.result) {
        value = json_string(outcome.result.error());
      } else if (is_json(*outcome.result)) {
        ok = true;
        value = std::move(*outcome.result);
      } else {
        value = json_string(fmt::format("command {} gave an answer that is not JSON", name));
      }
    } catch (const std::exception& e) {
      value = json_string(e.what());
    }
    queue->post([window, serial, name = std::move(name), ok, value = std::move(value)] {
      if (auto w = window.lock()) w->answer(serial, name, ok, value);
    });
  };
  switch (threading) {
    case app::CommandThreading::own_thread:
      // Its turn comes in arrival order; it then runs beside the commands after it.
      commands_->post([work = std::move(work)]() mutable {
        try {
          std::thread(work).detach();
        } catch (const std::system_error&) {
          work();  // no thread to be had: run it in line
        }
      });
      return;
    case app::CommandThreading::console_queue:
      if (console_) {
        // Handed on in its turn, so the console commands keep the order they came in.
        commands_->post([console = console_.get(), work = std::move(work)]() mutable { console->post(std::move(work)); });
        return;
      }
      break;
    case app::CommandThreading::in_turn: break;
  }
  commands_->post(std::move(work));
}

void WebWindow::answer(std::uint64_t serial, const std::string& name, bool ok, std::string_view value_json) {
  const auto it = pending_.find(serial);
  if (it == pending_.end()) return;
  if (ok) {
    it->second.resolve(value_json);
  } else {
    it->second.reject(value_json);
  }
  pending_.erase(it);
  trace(ok ? "answer" : "error", name, ok ? "" : value_json);
}

bool WebWindow::from_app_page() const {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr) return false;
  const std::string_view page(uri);
  return has_prefix(page, kOrigin) && (page.size() == kOrigin.size() || page[kOrigin.size()] == '/');
}

void WebWindow::on_scheme_request(WebKitURISchemeRequest* request, void* data) {
  if (auto self = static_cast<std::weak_ptr<WebWindow>*>(data)->lock()) {
    self->serve(request);
  } else {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "window closed");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

void WebWindow::serve(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = pages_(path != nullptr ? path : "/");
  if (!file) {
    finish_with(request, 404, "Not Found", "text/plain", "not found");
    return;
  }
  finish_with(request, 200, "OK", file->content_type, std::move(file->body));
}

void WebWindow::on_destroy(GtkWidget*, void* data) {
  auto* self = static_cast<WebWindow*>(data);
  self->destroyed_ = true;
  if (self->on_closed_) self->on_closed_();
}

void WebWindow::on_load_changed(WebKitWebView*, int event, void* data) {
  // A new document has none of the old one's callbacks.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebWindow*>(data)->listeners_.clear();
}

int WebWindow::on_decide_policy(WebKitWebView*, void* raw_decision, int type, void*) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(raw_decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri != nullptr ? uri : "";
  const bool app_page = has_prefix(target, kOrigin) || has_prefix(target, "about:");
  if (app_page && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // The window shows only its own pages; web links go to the desktop's browser.
  if (has_prefix(target, "https://") || has_prefix(target, "http://") || has_prefix(target, "mailto:")) {
    open_with_desktop(uri);
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

void WebWindow::trace(std::string_view what, std::string_view name, std::string_view detail) const {
  if (!options_.trace_commands) return;
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::fprintf(stderr, "quorvex-switch: %.*s %.*s %lld.%06lld%s%.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(name.size()), name.data(), static_cast<long long>(now / 1000000),
               static_cast<long long>(now % 1000000), detail.empty() ? "" : " ", static_cast<int>(detail.size()),
               detail.data());
}

}  // namespace quorvex::window
