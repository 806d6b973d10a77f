#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quorvex::window {

// The page's alert and confirm as native message dialogs over the view's window; confirm offers
// "Ok" and "Cancel" and answers true for "Ok". Other dialogs keep WebKit's own handling.
void use_native_script_dialogs(WebKitWebView* view);

}  // namespace quorvex::window
