// The page's alert and confirm become native GTK message dialogs.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>

#include "main_loop.hpp"
#include "test_window.hpp"

namespace quorvex::window {
namespace {

using nlohmann::json;
using testing::run_main_loop_until;
using testing::TestWindow;

GtkMessageDialog* find_message_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_MESSAGE_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

struct Shown {
  std::string text;
  std::vector<std::string> buttons;
  bool modal = false;
  bool has_parent = false;
};

// Waits for the dialog, reads it and answers it with the button labelled `press`.
Shown answer_dialog(const std::string& press) {
  GtkMessageDialog* dialog = nullptr;
  EXPECT_TRUE(run_main_loop_until([&] { return (dialog = find_message_dialog()) != nullptr; }));
  Shown shown;
  if (dialog == nullptr) return shown;
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  shown.text = text != nullptr ? text : "";
  g_free(text);
  shown.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
  shown.has_parent = gtk_window_get_transient_for(GTK_WINDOW(dialog)) != nullptr;
  int response = GTK_RESPONSE_NONE;
  for (const int candidate : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), candidate);
    if (button == nullptr) continue;
    const std::string label = gtk_button_get_label(GTK_BUTTON(button));
    shown.buttons.push_back(label);
    if (label == press) response = candidate;
  }
  gtk_dialog_response(GTK_DIALOG(dialog), response);
  return shown;
}

TEST(ScriptDialogs, ConfirmAsksWithOkAndCancelAndAlertShowsTheText) {
  TestWindow window(R"js(
    window.answers = [];
    window.ask = () => setTimeout(() => { window.answers.push(confirm('Remove host?\n\nconsole-1')); });
    window.tell = () => setTimeout(() => { alert('Saved'); window.answers.push('alerted'); });
    window.ready = true;
  )js",
                    CommandBackend{});
  ASSERT_TRUE(window.wait_for("window.ready"));

  (void)window.eval("window.ask()");
  const Shown ok = answer_dialog("Ok");
  EXPECT_EQ(ok.text, "Remove host?\n\nconsole-1");
  EXPECT_EQ(ok.buttons, (std::vector<std::string>{"Cancel", "Ok"}));
  EXPECT_TRUE(ok.modal);
  EXPECT_TRUE(ok.has_parent);
  ASSERT_TRUE(window.wait_for("window.answers.length === 1"));

  (void)window.eval("window.ask()");
  EXPECT_EQ(answer_dialog("Cancel").text, "Remove host?\n\nconsole-1");
  ASSERT_TRUE(window.wait_for("window.answers.length === 2"));

  (void)window.eval("window.tell()");
  const Shown alert = answer_dialog("Ok");
  EXPECT_EQ(alert.text, "Saved");
  EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Ok"}));
  ASSERT_TRUE(window.wait_for("window.answers.length === 3"));

  EXPECT_EQ(*window.eval("window.answers"), json::parse(R"([true,false,"alerted"])"));
}

}  // namespace
}  // namespace quorvex::window
