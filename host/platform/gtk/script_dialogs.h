// The page's alert, confirm and prompt dialogs as the app's own: a modal
// dialog over the page's window with the app's title, the page's text and
// Chinese buttons, instead of WebKit's default "JavaScript - <address>".
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tessel::platform::gtk {

inline constexpr const char* kDialogCancel = "取消";
inline constexpr const char* kDialogConfirm = "确定";

// On the loop thread, once per view.
void attach_script_dialogs(WebKitWebView* view, GtkWindow* parent);

}  // namespace tessel::platform::gtk
