#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quorvex::window {

// True for the items of WebKit's context menu that edit or copy text (cut, copy, paste, select
// all, spelling, input methods) and for the inspector; false for browsing items such as Back,
// Forward, Stop, Reload and the link, image and media items.
[[nodiscard]] bool keeps_context_action(int action);  // a WebKitContextMenuAction

// Leaves only the kept items in the view's context menus, and shows no menu where none is
// left: a right click on the page itself shows nothing, in a text field the editing menu.
void use_editing_context_menu(WebKitWebView* view);

}  // namespace quorvex::window
