// The system web view inside a NativeWindow: the controller and its
// web view, the bridge script added before page scripts, the app origin
// served through the resource-request hook, navigation kept on the app
// origin, host commands over web messages, zoom and script evaluation.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "host/platform/platform.h"
#include "host/platform/win32/event_loop.h"
#include "host/platform/win32/native_window.h"

struct ICoreWebView2Environment;

namespace tessel::platform::win32 {

// Handlers shared by every web view of the process; set at any time.
class WebHandlers {
 public:
  void set_scheme_handler(SchemeHandler handler);
  void set_command_handler(CommandHandler handler);
  std::shared_ptr<SchemeHandler> scheme_handler();
  std::shared_ptr<CommandHandler> command_handler();
  std::function<bool(const std::string&)> open_external;

 private:
  std::mutex mutex_;
  std::shared_ptr<SchemeHandler> scheme_;
  std::shared_ptr<CommandHandler> command_;
};

// Starts creating the web view of `window` in `environment`; it attaches
// itself to the window when ready (scripts evaluated before that fail, the
// zoom waits). `on_failed` gets the reason when the web view cannot be made.
void create_webview(ICoreWebView2Environment* environment, NativeWindow& window, EventLoop& loop,
                    std::shared_ptr<WebHandlers> handlers, std::function<void(const std::string&)> on_failed);

}  // namespace tessel::platform::win32
