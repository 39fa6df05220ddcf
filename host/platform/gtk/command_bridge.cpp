/*
 * Carries messages from a page to the host and answers back. attach installs the script and
 * connects two signals that share one Endpoint: console lines go from on_console to standard
 * output, while commands go from on_message to dispatch. That checks origin, shape and size before
 * it calls the handler with a callback bound to a PendingReply. Answers may come from other
 * threads, so PendingReply brings them to the loop thread before touching WebKit objects. The
 * mutex guards only the handler pointer and is not held during a call.
 */
#include "host/platform/gtk/command_bridge.h"

#include <atomic>
#include <cstdio>

#include "host/platform/command_rejection.h"
#include "host/platform/gtk/app_origin.h"
#include "host/platform/gtk/bridge_script.h"

namespace tessel::platform::gtk {

// Signal user data, one per attach call. The bridge and view pointers are borrowed, so both must
// stay valid while the signals can fire.
struct CommandBridge::Endpoint {
  CommandBridge* bridge;
  WebKitWebView* view;
  std::string label;
};

namespace {

// Success passes the payload by length, so a zero byte inside it survives; the error path passes a
// C string, which ends at the first zero byte.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& payload) {
  if (ok) {
    GBytes* bytes = g_bytes_new(payload.data(), payload.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
  } else {
    webkit_script_message_reply_return_error_message(reply, payload.c_str());
  }
}

// One command awaiting its answer. The handler may answer from any thread,
// later, or never: the answer is delivered on the loop, only the first one
// counts, and a reply dropped unanswered rejects the page's promise.
class PendingReply {
 public:
  // Takes its own references because the reply and context are used after the signal handler has
  // returned.
  PendingReply(EventLoop& loop, WebKitScriptMessageReply* reply, JSCContext* context)
      : loop_(loop), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Runs when the last copy of the handler's callback is gone. The work captures plain pointers
  // and not `this`, since it may run after this object is destroyed; it also hands back the
  // references taken in the constructor.
  ~PendingReply() {
    bool unanswered = !answered_.exchange(true);
    auto* reply = reply_;
    auto* context = context_;
    on_loop([reply, context, unanswered] {
      if (unanswered) answer(reply, context, false, command_rejection(kRejectUnavailable, "the host gave no answer"));
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  void deliver(bool ok, const std::string& payload) {
    // The atomic exchange lets one caller through: if a handler answers and then throws, the
    // rejection from the catch block stops here.
    if (answered_.exchange(true)) return;
    // Extra references for the queued work, because the destructor may release the object's own
    // before that work runs.
    auto* reply = webkit_script_message_reply_ref(reply_);
    auto* context = JSC_CONTEXT(g_object_ref(context_));
    on_loop([reply, context, ok, payload] {
      answer(reply, context, ok, payload);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  void on_loop(std::function<void()> work) {
    if (loop_.is_loop_thread()) work();
    else loop_.post(std::move(work));
  }

  EventLoop& loop_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

// Gives nothing for a missing or non-string member and converts no other type: a `cmd` of 5 is
// refused, not read as "5". An empty string is still a value.
std::optional<std::string> string_member(JSCValue* object, const char* name) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (member != nullptr && jsc_value_is_string(member)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(member);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text = std::string(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
  }
  if (member != nullptr) g_object_unref(member);
  return text;
}

}  // namespace

void CommandBridge::set_handler(CommandHandler handler) {
  // An empty function is stored as a null pointer, which is what dispatch tests for.
  auto shared = handler ? std::make_shared<CommandHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(mutex_);
  handler_ = std::move(shared);
}

void CommandBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view, const std::string& label) {
  // Limits where the script is injected; the message handlers registered below are not bound by
  // this list.
  const char* allow_list[] = {"tessel://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kCommandChannel, nullptr);
  auto* endpoint = new Endpoint{this, view, label};
  webkit_user_content_manager_register_script_message_handler(manager, kConsoleChannel);
  // This connection only borrows the endpoint. The one below deletes it when its closure is
  // destroyed, so it is freed once.
  g_signal_connect(manager, "script-message-received::tessel_console", G_CALLBACK(on_console), endpoint);
  g_signal_connect_data(
      manager, "script-message-with-reply-received::tessel", G_CALLBACK(on_message), endpoint,
      [](gpointer data, GClosure*) { delete static_cast<Endpoint*>(data); }, static_cast<GConnectFlags>(0));
}

void CommandBridge::on_console(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* endpoint = static_cast<Endpoint*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  const char* page_uri = webkit_web_view_get_uri(endpoint->view);
  // Lines from pages outside the app's origin, and messages that are not strings, are dropped
  // silently.
  if (page_uri == nullptr || !is_app_origin_uri(page_uri) || !jsc_value_is_string(message)) return;
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // The limit counts bytes, not characters: of a 70000-byte line the first 65536 are printed.
  if (size > kMaxConsoleLineBytes) size = kMaxConsoleLineBytes;
  if (text != nullptr) std::fwrite(text, 1, size, stdout);
  std::fputc('\n', stdout);
  // Flushed per line so that output appears at once even when standard output is a pipe.
  std::fflush(stdout);
  g_bytes_unref(bytes);
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  auto* endpoint = static_cast<Endpoint*>(data);
  endpoint->bridge->dispatch(*endpoint, message, reply);
  // TRUE tells WebKit that the message is taken; the answer itself may follow later through the
  // referenced reply.
  return TRUE;
}

// Each refusal before the handler call answers the reply directly, as no PendingReply exists yet.
void CommandBridge::dispatch(const Endpoint& endpoint, JSCValue* message, WebKitScriptMessageReply* reply) {
  // The message handler exists on every page the view loads, so the page's
  // origin decides, not the user script's allow-list.
  const char* page_uri = webkit_web_view_get_uri(endpoint.view);
  if (page_uri == nullptr || !is_app_origin_uri(page_uri)) {
    webkit_script_message_reply_return_error_message(reply,
                                                     command_rejection(kRejectForbidden, "forbidden origin").c_str());
    return;
  }
  std::optional<std::string> command;
  std::optional<std::string> args;
  if (jsc_value_is_object(message)) {
    command = string_member(message, "cmd");
    args = string_member(message, "args");
  }
  // Empty `args` text passes on to the handler, but an empty command name does not.
  if (!command || !args || command->empty()) {
    webkit_script_message_reply_return_error_message(
        reply,
        command_rejection(kRejectInvalidArguments, "malformed host command: expected {cmd: string, args: JSON text}")
            .c_str());
    return;
  }
  // Sizes equal to the limits are accepted: 1048576 bytes of arguments pass, one more is refused.
  if (command->size() > kMaxCommandNameBytes || args->size() > kMaxCommandArgsBytes) {
    webkit_script_message_reply_return_error_message(
        reply, command_rejection(kRejectInvalidArguments, "host command too large").c_str());
    return;
  }
  std::shared_ptr<CommandHandler> handler;
  {
    // Copies the pointer under the lock and calls without it. A handler may thus call set_handler
    // without deadlock, and one replaced during a call lives until that call ends.
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler) {
    webkit_script_message_reply_return_error_message(
        reply, command_rejection(kRejectUnavailable, "no host command handler").c_str());
    return;
  }
  auto pending = std::make_shared<PendingReply>(loop_, reply, jsc_value_get_context(message));
  CommandRequest request{endpoint.label, std::move(*command), std::move(*args)};
  try {
    (*handler)(request, [pending](bool ok, const std::string& payload) { pending->deliver(ok, payload); });
  } catch (const std::exception& error) {
    // Exceptions end here because they must not unwind through the C frames of the signal
    // emission.
    pending->deliver(false,
                     command_rejection(kRejectCommandFailed, std::string("host command failed: ") + error.what()));
  } catch (...) {
    pending->deliver(false, command_rejection(kRejectCommandFailed, "host command failed"));
  }
}

}  // namespace tessel::platform::gtk
