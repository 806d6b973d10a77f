#include "script_dialogs.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvex::window {

namespace {

// Holds the page's dialog until the native one answers or goes away; closes it exactly once.
struct OpenDialog {
  WebKitScriptDialog* dialog;
  bool confirm;
  bool closed = false;

  void close(bool confirmed) {
    if (closed) return;
    closed = true;
    if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
    webkit_script_dialog_close(dialog);
  }
};

void on_response(GtkDialog* box, int response, gpointer data) {
  static_cast<OpenDialog*>(data)->close(response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(box));
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  open->close(false);  // the window went away unanswered: a confirm counts as Cancel
  webkit_script_dialog_unref(open->dialog);
  delete open;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;

  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* box = gtk_message_dialog_new(parent, flags, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(dialog));
  if (parent != nullptr) gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(parent));
  if (confirm) gtk_dialog_add_button(GTK_DIALOG(box), "Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "Ok", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  // Answered asynchronously: the main loop keeps running while the dialog is up.
  auto* open = new OpenDialog{webkit_script_dialog_ref(dialog), confirm};
  g_signal_connect(box, "response", G_CALLBACK(on_response), open);
  g_signal_connect(box, "destroy", G_CALLBACK(on_destroy), open);
  gtk_widget_show(box);
  return TRUE;
}

}  // namespace

void use_native_script_dialogs(WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace quorvex::window
