// The window is dark before the page paints, and a right click shows no browsing menu: nothing
// on the page itself, the editing menu in a text field.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "context_menu.hpp"
#include "main_loop.hpp"
#include "test_window.hpp"

namespace quorvex::window {
namespace {

using testing::run_main_loop_until;
using testing::TestWindow;

TEST(WindowLook, WindowAndViewArePaintedInThePageColourBeforeTheFirstPaint) {
  // The page never draws: what shows is the window's and the view's own background.
  TestWindow window("window.ready = true;", CommandBackend{});
  GdkRGBA background{};
  GtkStyleContext* style = gtk_widget_get_style_context(window.window().widget());
  GdkRGBA* value = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &value, nullptr);
  ASSERT_NE(value, nullptr);
  background = *value;
  gdk_rgba_free(value);
  EXPECT_EQ(gdk_rgba_to_string(&background), std::string("rgb(4,6,12)"));

  GdkRGBA view{};
  webkit_web_view_get_background_color(window.view(), &view);
  EXPECT_EQ(gdk_rgba_to_string(&view), std::string("rgb(4,6,12)"));

  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);
}

TEST(WindowLook, KeepsOnlyEditingItemsOfTheContextMenu) {
  for (const auto action : {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                            WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
                            WEBKIT_CONTEXT_MENU_ACTION_DELETE}) {
    EXPECT_TRUE(keeps_context_action(action)) << action;
  }
  for (const auto action : {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                            WEBKIT_CONTEXT_MENU_ACTION_STOP, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                            WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
                            WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK}) {
    EXPECT_FALSE(keeps_context_action(action)) << action;
  }
}

// What a right click at a point of the page led to: whether WebKit asked for a menu at all, and
// the actions of the menu that would be shown (nothing when none is shown).
struct RightClick {
  bool asked = false;
  std::optional<std::vector<int>> shown;
};

gboolean note_shown(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  std::vector<int> actions;
  for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
    actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(i->data)));
  }
  static_cast<RightClick*>(data)->shown = actions;
  return TRUE;  // the test shows no real menu
}

gboolean note_asked(GSignalInvocationHint*, guint, const GValue*, gpointer data) {
  static_cast<RightClick*>(data)->asked = true;
  return TRUE;
}

RightClick right_click(TestWindow& window, double x, double y) {
  RightClick click;
  const guint signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
  const gulong hook = g_signal_add_emission_hook(signal, 0, note_asked, &click, nullptr);
  const gulong after = g_signal_connect(window.view(), "context-menu", G_CALLBACK(note_shown), &click);

  GtkWidget* view = GTK_WIDGET(window.view());
  GdkDisplay* display = gtk_widget_get_display(view);
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->button.x = x;
    event->button.y = y;
    event->button.button = 3;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_widget_event(view, event);
    gdk_event_free(event);
  }
  // Give a menu that is not asked for the same time to show up.
  (void)run_main_loop_until([&] { return click.shown.has_value(); }, std::chrono::seconds(3));

  g_signal_handler_disconnect(window.view(), after);
  g_signal_remove_emission_hook(signal, hook);
  return click;
}

TEST(WindowLook, RightClickShowsNoBrowserMenuButTextFieldsKeepTheirs) {
  TestWindow window(R"js(
    document.body.style.margin = '0';
    document.body.innerHTML =
      '<input id="field" value="some text" style="position:absolute;left:10px;top:10px;width:200px;height:30px">';
    window.ready = true;
  )js",
                    CommandBackend{});
  ASSERT_TRUE(window.wait_for("window.ready"));
  ASSERT_TRUE(run_main_loop_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.view())); }));

  const RightClick page = right_click(window, 600, 400);
  EXPECT_TRUE(page.asked);
  EXPECT_FALSE(page.shown.has_value());

  const RightClick field = right_click(window, 50, 25);
  EXPECT_TRUE(field.asked);
  ASSERT_TRUE(field.shown.has_value());
  const auto& actions = *field.shown;
  for (const auto wanted : {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                            WEBKIT_CONTEXT_MENU_ACTION_PASTE}) {
    EXPECT_NE(std::find(actions.begin(), actions.end(), wanted), actions.end()) << wanted;
  }
  for (const int action : actions) {
    EXPECT_TRUE(action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION || keeps_context_action(action)) << action;
  }
}

}  // namespace
}  // namespace quorvex::window
