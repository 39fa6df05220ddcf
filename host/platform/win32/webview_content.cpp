/*
 * Creates a web view for a window asynchronously, then connects it to the host. Once the
 * controller arrives, the content is attached to the window and started: settings, bridge script
 * and event handlers come first, navigation last. Resource requests go through the shared scheme
 * handler, and web messages through the shared command handler, whose replies return by way of the
 * event loop. A liveness flag shared with pending replies lets them outlast the view without
 * touching it.
 */
#include "host/platform/win32/webview_content.h"

#include <shlwapi.h>

#include <WebView2.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/platform/command_rejection.h"
#include "host/platform/gtk/reload_budget.h"
#include "host/platform/win32/app_origin.h"
#include "host/platform/win32/bridge_script.h"
#include "host/platform/win32/com_handler.h"
#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {

// Puts a new object in place rather than changing the old one, so a request that already fetched
// the previous handler can finish with it.
void WebHandlers::set_scheme_handler(SchemeHandler handler) {
  std::lock_guard lock(mutex_);
  scheme_ = std::make_shared<SchemeHandler>(std::move(handler));
}

void WebHandlers::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  command_ = std::make_shared<CommandHandler>(std::move(handler));
}

// The lock covers only the copy of the pointer. The caller runs the handler without the mutex
// held, so a handler may itself replace handlers without a deadlock.
std::shared_ptr<SchemeHandler> WebHandlers::scheme_handler() {
  std::lock_guard lock(mutex_);
  return scheme_;
}

std::shared_ptr<CommandHandler> WebHandlers::command_handler() {
  std::lock_guard lock(mutex_);
  return command_;
}

namespace {

// Largest JSON argument text a page may send with one command.
constexpr size_t kMaxCommandArgsBytes = 1 << 20;
// Counted in UTF-8 bytes, like the argument limit; a name of exactly 256 bytes is still accepted.
constexpr size_t kMaxCommandNameBytes = 256;
constexpr size_t kMaxConsoleLineBytes = 64 * 1024;

// A status not listed gets the neutral text "Status", so a scheme handler may return other codes,
// such as 418.
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Headers are joined into one text separated by line breaks, so a break inside a value would start
// another header: "a\r\nX: b" would add a header X.
bool header_safe(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// One window's web view. The window and the loop are held by reference and must outlive it. COM
// objects are held through counted references.
class WebViewContent : public WindowContent {
 public:
  WebViewContent(NativeWindow& window, EventLoop& loop, std::shared_ptr<WebHandlers> handlers,
                 ComRef<ICoreWebView2Environment> environment, ComRef<ICoreWebView2Controller> controller,
                 ComRef<ICoreWebView2> view)
      : window_(window),
        loop_(loop),
        handlers_(std::move(handlers)),
        environment_(std::move(environment)),
        controller_(std::move(controller)),
        view_(std::move(view)),
        alive_(std::make_shared<bool>(true)) {}

  // Must run on the loop thread, where posted replies read the flag. Clearing it makes replies
  // still in the queue do nothing.
  ~WebViewContent() override {
    *alive_ = false;
    // The event handlers hold a plain `this`, so the controller is closed before the members go
    // away.
    if (controller_) controller_->Close();
  }

  void start();

  void resize(const RECT& client) override { controller_->put_Bounds(client); }
  bool set_zoom(double zoom) override { return SUCCEEDED(controller_->put_ZoomFactor(zoom)); }
  // True means only that the script was accepted. It runs later, and its result is dropped because
  // no completion handler is given.
  bool evaluate_script(const std::string& script) override {
    return SUCCEEDED(view_->ExecuteScript(to_wide(script).c_str(), nullptr));
  }
  void set_visible(bool visible) override { controller_->put_IsVisible(visible ? TRUE : FALSE); }
  void focus() override { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

 private:
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void answer(int64_t id, bool ok, const std::string& payload);

  NativeWindow& window_;
  EventLoop& loop_;
  std::shared_ptr<WebHandlers> handlers_;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
  std::shared_ptr<bool> alive_;  // read and written on the loop thread only
  // Asked before each reload after a renderer failure; created with a count of 3 and a span of one
  // minute.
  gtk::ReloadBudget reloads_{3, std::chrono::minutes(1)};
};

// Called once, after the content is attached. Everything a page depends on is registered before
// Navigate at the end, so the first page already has the bridge and the app origin.
void WebViewContent::start() {
  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(settings.out())) && settings) {
    settings->put_IsStatusBarEnabled(FALSE);
    // The host sets the zoom; Ctrl+wheel would fight the page's layout.
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsBuiltInErrorPageEnabled(TRUE);
  }
  // The background colour needs a newer controller interface. Where the query fails, the window
  // keeps the default background. The first number of the colour is alpha, so 0 is fully
  // transparent.
  if (window_.spec().transparent) {
    ComRef<ICoreWebView2Controller2> controller2;
    if (SUCCEEDED(
            controller_->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller2.out()))))
      controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
  }
  view_->AddScriptToExecuteOnDocumentCreated(to_wide(bridge_script()).c_str(), nullptr);
  // Without a matching filter the resource event is not raised, and app pages would never reach
  // on_resource_requested.
  view_->AddWebResourceRequestedFilter(kAppOriginFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);

  // Reused by each registration below: the handlers stay for the life of the view, so no token is
  // needed for removal.
  EventRegistrationToken token{};
  auto* resource =
      ComHandler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebResourceRequestedEventArgs*>::make(IID_ICoreWebView2WebResourceRequestedEventHandler,
                                                                    [this](ICoreWebView2*,
                                                                           ICoreWebView2WebResourceRequestedEventArgs*
                                                                               args) {
                                                                      return on_resource_requested(args);
                                                                    });
  view_->add_WebResourceRequested(resource, &token);
  // The view holds its own reference after the add call. This drops the one from make(); the same
  // pair follows for each handler below.
  resource->Release();

  auto* navigation =
      ComHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                 ICoreWebView2NavigationStartingEventArgs*>::make(IID_ICoreWebView2NavigationStartingEventHandler,
                                                                  [this](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2NavigationStartingEventArgs* args) {
                                                                    return on_navigation_starting(args);
                                                                  });
  view_->add_NavigationStarting(navigation, &token);
  navigation->Release();

  auto* new_window =
      ComHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2NewWindowRequestedEventArgs*>::make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                                                                  [this](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2NewWindowRequestedEventArgs* args) {
                                                                    return on_new_window(args);
                                                                  });
  view_->add_NewWindowRequested(new_window, &token);
  new_window->Release();

  auto* message =
      ComHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebMessageReceivedEventArgs*>::make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                                                                  [this](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2WebMessageReceivedEventArgs* args) {
                                                                    return on_message(args);
                                                                  });
  view_->add_WebMessageReceived(message, &token);
  message->Release();

  auto* failed =
      ComHandler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>::make(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            // A page whose renderer dies on every load must not respawn it
            // in a tight loop.
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
              // When the budget refuses, the failed page is left as it is. Other kinds of process
              // failure do not reload at all.
              if (reloads_.take(gtk::ReloadBudget::Clock::now())) view_->Reload();
            }
            return S_OK;
          });
  view_->add_ProcessFailed(failed, &token);
  failed->Release();

  view_->Navigate(to_wide(app_page_uri(window_.spec().page)).c_str());
}

// Answers a request for the app origin from the scheme handler. Returning S_OK without a response
// leaves the request to the web view.
HRESULT WebViewContent::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.out())) || !request) return S_OK;
  CoText uri;
  request->get_Uri(uri.out());
  const auto path = app_request_path(to_utf8(uri.get()));
  if (!path) return S_OK;  // not ours: the web view's own handling
  SchemeResponse response;
  // Two checks: the pointer is null until a handler is set, and the function inside may itself be
  // empty. The local pointer keeps the handler alive during the call.
  if (auto scheme = handlers_->scheme_handler(); scheme && *scheme) {
    response = (*scheme)(*path);
  } else {
    response.status = 404;
    response.content_type = "text/plain";
  }
  std::string headers;
  // An unsafe header is left out while the rest of the response is still sent.
  if (!response.content_type.empty() && header_safe(response.content_type))
    headers += "Content-Type: " + response.content_type + "\r\n";
  for (const auto& [name, value] : response.headers)
    if (header_safe(name) && header_safe(value)) headers += name + ": " + value + "\r\n";
  // The memory stream takes its own copy of the body, so `response` may go away when this method
  // returns.
  ComRef<IStream> body(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()), static_cast<UINT>(response.body.size())));
  ComRef<ICoreWebView2WebResourceResponse> answer;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.get(), response.status,
                                                        to_wide(reason_phrase(response.status)).c_str(),
                                                        to_wide(headers).c_str(), answer.out())))
    args->put_Response(answer.get());
  return S_OK;
}

// Judges a navigation by its target and by whether the user caused it. An allowed one is left
// untouched; the other two verdicts cancel it.
HRESULT WebViewContent::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  CoText uri;
  args->get_Uri(uri.out());
  BOOL user_initiated = FALSE;
  args->get_IsUserInitiated(&user_initiated);
  const std::string target = to_utf8(uri.get());
  switch (judge_navigation(target, user_initiated != FALSE)) {
    case NavigationVerdict::allow: break;
    case NavigationVerdict::open_externally:
      // Cancelled even when no opener is set; the app page stays in the window either way.
      args->put_Cancel(TRUE);
      if (handlers_->open_external) handlers_->open_external(target);
      break;
    case NavigationVerdict::refuse:
      args->put_Cancel(TRUE);
      std::printf("[platform] refused navigation to %s\n", target.c_str());
      std::fflush(stdout);
      break;
  }
  return S_OK;
}

HRESULT WebViewContent::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // No second window: links meant for one open in the user's browser.
  args->put_Handled(TRUE);
  CoText uri;
  args->get_Uri(uri.out());
  BOOL user_initiated = FALSE;
  args->get_IsUserInitiated(&user_initiated);
  const std::string target = to_utf8(uri.get());
  // A window the page opens by script, without a user action, is dropped without a message.
  if (user_initiated && is_external_link(target) && handlers_->open_external) handlers_->open_external(target);
  return S_OK;
}

// Takes a message through checks of growing cost: origin, size, JSON shape, then fields. A message
// is either a console line, which gets no reply, or a command with `id`, `cmd` and `args`.
HRESULT WebViewContent::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only pages of the app origin may reach the host.
  CoText source;
  args->get_Source(source.out());
  if (!app_request_path(to_utf8(source.get()))) return S_OK;
  CoText json;
  if (FAILED(args->get_WebMessageAsJson(json.out()))) return S_OK;
  const std::string text = to_utf8(json.get());
  // Checked before parsing, so an oversized message costs no parse. The limit is 1,048,576 + 256 +
  // 256 = 1,049,088 bytes; the last 256 leave room for the id and the JSON around the fields.
  if (text.size() > kMaxCommandArgsBytes + kMaxCommandNameBytes + 256) return S_OK;
  // Without exceptions, bad JSON yields a discarded value, which is not an object and ends at the
  // next check.
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return S_OK;
  if (auto line = message.find("console"); line != message.end() && line->is_string()) {
    std::string printed = line->get<std::string>().substr(0, kMaxConsoleLineBytes);
    std::printf("%s\n", printed.c_str());
    std::fflush(stdout);
    return S_OK;
  }
  const auto id = message.find("id");
  const auto command = message.find("cmd");
  const auto command_args = message.find("args");
  // Without an integer id the page could not match a reply to its call, so the message is dropped.
  // From here on each rejection is answered.
  if (id == message.end() || !id->is_number_integer()) return S_OK;
  const int64_t request_id = id->get<int64_t>();
  // The order matters: the presence and type of a field are tested before get_ref, which throws on
  // a value that is not a string. `args` is JSON carried as a string and is passed on unparsed.
  if (command == message.end() || !command->is_string() ||
      command->get_ref<const std::string&>().size() > kMaxCommandNameBytes || command_args == message.end() ||
      !command_args->is_string() || command_args->get_ref<const std::string&>().size() > kMaxCommandArgsBytes) {
    answer(request_id, false, command_rejection(kRejectInvalidArguments, "malformed host command"));
    return S_OK;
  }
  auto handler = handlers_->command_handler();
  if (!handler || !*handler) {
    answer(request_id, false,
           command_rejection(kRejectUnknownCommand, "unknown command: " + command->get<std::string>()));
    return S_OK;
  }
  // The request owns copies of its texts, and the label tells the handler which window asked.
  CommandRequest request{window_.label(), command->get<std::string>(), command_args->get<std::string>()};
  // The reply may come from any thread and after this view is gone.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  (*handler)(request, [this, alive = alive_, answered, request_id, &loop = loop_](bool ok, const std::string& payload) {
    // Only the first reply counts, even when two threads reply at once. The flag is shared because
    // copies of the callback must see the same one.
    if (answered->exchange(true)) return;
    // The web view belongs to the loop thread, so the reply is moved there. `alive` is tested
    // inside the posted task, since the view may be destroyed while the task waits.
    loop.post([this, alive, request_id, ok, payload] {
      if (*alive) answer(request_id, ok, payload);
    });
  });
  return S_OK;
}

// Sends the result back under the page's own id. The payload travels as a JSON string, even when
// it holds JSON itself.
void WebViewContent::answer(int64_t id, bool ok, const std::string& payload) {
  const nlohmann::json message = {{"id", id}, {"ok", ok}, {"payload", payload}};
  // A payload with invalid UTF-8 would make the default dump throw; here the bad bytes become
  // U+FFFD and the page still gets its reply.
  const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  view_->PostWebMessageAsJson(to_wide(text).c_str());
}

}  // namespace

// Returns before the web view exists. `window` and `loop` are captured by reference and must still
// be there when the completion handler runs.
void create_webview(ICoreWebView2Environment* environment, NativeWindow& window, EventLoop& loop,
                    std::shared_ptr<WebHandlers> handlers, std::function<void(const std::string&)> on_failed) {
  auto held = ComRef<ICoreWebView2Environment>::borrow(environment);
  auto* completed =
      ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>::make(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [&window, &loop, handlers, held, on_failed](HRESULT result, ICoreWebView2Controller* controller) {
            // The controller is only lent for the callback, so the content needs a reference of
            // its own.
            auto kept = ComRef<ICoreWebView2Controller>::borrow(controller);
            ComRef<ICoreWebView2> view;
            if (FAILED(result) || !controller || FAILED(controller->get_CoreWebView2(view.out())) || !view) {
              char text[96];
              // The text is cut at 95 characters, so a long label cannot overrun the buffer. If
              // creation succeeded but gave no view, the code shown is 0x00000000.
              std::snprintf(text, sizeof text, "the web view of \"%s\" could not be created (0x%08lx)",
                            window.label().c_str(), static_cast<unsigned long>(result));
              if (on_failed) on_failed(text);
              return S_OK;
            }
            auto content = std::make_unique<WebViewContent>(window, loop, handlers, held, kept, view);
            // Taken before the move, which leaves `content` empty. The window owns the object from
            // then on.
            WebViewContent* started = content.get();
            window.attach(std::move(content));
            started->start();
            return S_OK;
          });
  const HRESULT result = environment->CreateCoreWebView2Controller(window.handle(), completed);
  completed->Release();
  // Covers a call that is refused at once; a failure during creation is reported by the handler
  // above.
  if (FAILED(result) && on_failed) on_failed("the web view of \"" + window.label() + "\" could not be created");
}

}  // namespace tessel::platform::win32
