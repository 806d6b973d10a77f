#include "context_menu.hpp"

#include <webkit2/webkit2.h>

#include <vector>

namespace quorvex::window {

bool keeps_context_action(int action) {
  switch (static_cast<WebKitContextMenuAction>(action)) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

namespace {

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Decide on a copy of the list: removing an item changes the menu's own list.
  std::vector<WebKitContextMenuItem*> items;
  for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(i->data));
  }
  bool kept_any = false;
  bool last_was_separator = true;  // no separator at the top or two in a row
  for (WebKitContextMenuItem* item : items) {
    const bool separator = webkit_context_menu_item_is_separator(item);
    const bool keep = separator ? !last_was_separator
                                : keeps_context_action(webkit_context_menu_item_get_stock_action(item));
    if (!keep) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    kept_any = kept_any || !separator;
    last_was_separator = separator;
  }
  GList* rest = webkit_context_menu_get_items(menu);
  GList* last = g_list_last(rest);
  if (last != nullptr && webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(last->data))) {
    webkit_context_menu_remove(menu, WEBKIT_CONTEXT_MENU_ITEM(last->data));
  }
  return kept_any ? FALSE : TRUE;  // TRUE: handled, no menu is shown
}

}  // namespace

void use_editing_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace quorvex::window
