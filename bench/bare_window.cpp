// The peer of bench/typing.sh: a bare WebKitGTK window set up as the program's own (no accelerated
// compositing by default, an ephemeral context, the same cache model and settings, 1280 x 840, dark)
// showing one page with one focused text field and no script at all.
//
//   bench_bare_window        (its window is titled "Bare WebKit")
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Bare WebKit</title>
<style>
  html, body { margin: 0; height: 100%; background: #04060c; color: #eef2fb; font: 14px sans-serif; }
  form { padding: 40px; }
  input { width: 320px; height: 36px; padding: 0 12px; font: inherit; color: inherit; background: #0b0f1a;
          border: 1px solid #6d8bff; border-radius: 9px; }
</style></head>
<body><form><input aria-label="Name" autofocus></form></body></html>)";

}  // namespace

int main(int argc, char** argv) {
  // The program's defaults, which a caller's environment may override as it may the program's.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  if (std::string_view(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) != "0") {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("GDK_GL", "disable", 0);
  }
  if (!gtk_init_check(&argc, &argv)) return 1;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new_with_settings("enable-back-forward-navigation-gestures", FALSE,
                                                               "enable-page-cache", FALSE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  constexpr GdkRGBA kInk{4 / 255.0, 6 / 255.0, 12 / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &kInk);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_main();
  g_object_unref(context);
  return 0;
}
