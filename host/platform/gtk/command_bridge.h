// The host side of the command channel: receives the page's messages, keeps
// pages of other origins out, and hands commands to the CommandHandler.
// Also prints the page's console lines on standard output.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>

#include "host/platform/gtk/event_loop.h"
#include "host/platform/platform.h"

namespace tessel::platform::gtk {

// Largest JSON argument text a page may send with one command.
inline constexpr size_t kMaxCommandArgsBytes = 1 << 20;
inline constexpr size_t kMaxCommandNameBytes = 256;
// Longer console lines are cut to this many bytes on standard output.
inline constexpr size_t kMaxConsoleLineBytes = 64 * 1024;

class CommandBridge {
 public:
  explicit CommandBridge(EventLoop& loop) : loop_(loop) {}
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  void set_handler(CommandHandler handler);

  // Injects the bridge script into `manager` and serves its messages as
  // coming from the window `label`, whose view is `view`. Both outlive us.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view, const std::string& label);

 private:
  struct Endpoint;
  static void on_console(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer endpoint);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer endpoint);
  void dispatch(const Endpoint& endpoint, JSCValue* message, WebKitScriptMessageReply* reply);

  EventLoop& loop_;
  std::mutex mutex_;
  std::shared_ptr<CommandHandler> handler_;  // guarded by mutex_
};

}  // namespace tessel::platform::gtk
