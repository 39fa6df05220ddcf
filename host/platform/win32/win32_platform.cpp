/*
 * Joins the Win32 helpers into one Platform that keeps its windows, tray and dialogs on the
 * event-loop thread. Calls that create windows or a tray block until the loop thread has done the
 * work. The first window starts the web view environment, and each window gets its web view once
 * that environment is ready, all sharing one set of handlers. A failure on that path is stored in
 * failure_ and ends the loop, so run() returns it. The window map can be read from other threads
 * and is guarded by windows_mutex_.
 */
#include "host/platform/win32/win32_platform.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <WebView2.h>

#include <cstdio>
#include <map>

#include "host/bundle/csp.h"
#include "host/platform/win32/app_origin.h"
#include "host/platform/win32/autostart.h"
#include "host/platform/win32/bridge_script.h"
#include "host/platform/win32/com_handler.h"
#include "host/platform/win32/event_loop.h"
#include "host/platform/win32/fullscreen_query.h"
#include "host/platform/win32/known_folders.h"
#include "host/platform/win32/monitors.h"
#include "host/platform/win32/native_window.h"
#include "host/platform/win32/notify_tray.h"
#include "host/platform/win32/save_dialog.h"
#include "host/platform/win32/single_instance.h"
#include "host/platform/win32/system_theme.h"
#include "host/platform/win32/webview_content.h"
#include "host/platform/win32/webview_runtime.h"
#include "host/platform/win32/wide_text.h"

namespace tessel::platform {
namespace {

using namespace win32;

// The web view environment: made once, asynchronously; windows created
// before it is ready get their web view when it is.
class WebEnvironment {
 public:
  using Ready = std::function<void(ICoreWebView2Environment*)>;

  // A failure can arrive in two ways, as the result of the call itself or later through the
  // completion handler, and both end in on_failed. The handler captures this, so the object must
  // outlive a creation still under way.
  void start(CreateEnvironmentEntry entry, bool fixed_version, const std::wstring& user_data,
             std::function<void(const std::string&)> on_failed) {
    // Stored before entry is called, because the completion handler reads it.
    on_failed_ = std::move(on_failed);
    auto* completed =
        ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                   ICoreWebView2Environment*>::make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                    [this](HRESULT result, ICoreWebView2Environment* environment) {
                                                      // A success code without an environment object
                                                      // counts as a failure too; the text then shows
                                                      // 0x00000000.
                                                      if (FAILED(result) || !environment) {
                                                        char text[80];
                                                        std::snprintf(text, sizeof text,
                                                                      "the web view runtime did not start (0x%08lx)",
                                                                      static_cast<unsigned long>(result));
                                                        on_failed_(text);
                                                        // The failure has already gone out through
                                                        // on_failed_, so the handler itself still answers
                                                        // S_OK.
                                                        return S_OK;
                                                      }
                                                      // Set before the waiting callbacks run, so a
                                                      // when_ready call made from inside one of them is
                                                      // answered at once instead of being queued.
                                                      environment_ =
                                                          ComRef<ICoreWebView2Environment>::borrow(environment);
                                                      // Moved to a local, which empties the member: each
                                                      // callback runs once, and what it captured is freed
                                                      // when the handler returns.
                                                      auto waiting = std::move(waiting_);
                                                      for (auto& ready : waiting) ready(environment_.get());
                                                      return S_OK;
                                                    });
    // 0 asks for the installed runtime, 1 for a fixed-version folder.
    const HRESULT result =
        entry(true, fixed_version ? 1 : 0, user_data.empty() ? nullptr : user_data.c_str(), nullptr, completed);
    // Gives up this function's reference; by COM rules the runtime holds its own for as long as it
    // still has to call the handler.
    completed->Release();
    if (FAILED(result)) {
      char text[80];
      std::snprintf(text, sizeof text, "the web view runtime did not start (0x%08lx)",
                    static_cast<unsigned long>(result));
      on_failed_(text);
    }
  }

  // Runs the callback at once when the environment exists, otherwise queues it in call order.
  // There is no lock: Win32Platform calls this on the loop thread, and WebView2 completes on the
  // thread that began the creation.
  void when_ready(Ready ready) {
    if (environment_) {
      ready(environment_.get());
      return;
    }
    waiting_.push_back(std::move(ready));
  }

 private:
  ComRef<ICoreWebView2Environment> environment_;
  std::vector<Ready> waiting_;
  std::function<void(const std::string&)> on_failed_;
};

class Win32Platform : public Platform {
 public:
  explicit Win32Platform(std::optional<CreateEnvironmentEntry> entry, bool fixed_version)
      : entry_(entry), fixed_version_(fixed_version), handlers_(std::make_shared<WebHandlers>()) {
    // Links opened through the shared handlers pass the same is_external_link check as direct
    // calls. The lambda holds this, so it must not be called after the platform is gone.
    handlers_->open_external = [this](const std::string& url) { return open_external(url); };
  }

  ~Win32Platform() override {
    windows_.clear();
    CoUninitialize();
  }

  InstanceRole claim_single_instance(const std::string& app_id, const std::vector<std::string>& args,
                                     const std::string& cwd, HandOverHandler on_hand_over) override {
    return instance_.claim(app_id, args, cwd, std::move(on_hand_over));
  }

  std::optional<std::filesystem::path> settings_folder(const std::string& app_id) override {
    return roaming_app_folder(app_id);
  }
  std::optional<std::filesystem::path> data_folder(const std::string& app_id) override {
    // Remembered for start_environment, which puts the web view's data under this app's local
    // folder. It has an effect only when data_folder is called before the first window is made.
    data_app_id_ = app_id;
    return local_app_folder(app_id);
  }

  // The steady clock does not jump when the system time is set. Its epoch is unspecified, so only
  // differences between two values mean anything.
  std::chrono::nanoseconds now() override { return std::chrono::steady_clock::now().time_since_epoch(); }
  void post(std::function<void()> work) override { loop_.post(std::move(work)); }
  void run_on_loop(std::function<void()> work) override { loop_.run_and_wait(work); }
  bool is_loop_thread() const override { return loop_.is_loop_thread(); }

  Status run() override {
    const int code = loop_.run();
    // Checked before the code, because fail() also quits with 1 and its reason says more than the
    // number. With no stored reason, a code of 3 gives "the event loop ended with code 3".
    if (!failure_.empty()) return Status::failure(failure_);
    if (code != 0) return Status::failure("the event loop ended with code " + std::to_string(code));
    return Status::ok();
  }
  void quit(int exit_code) override { loop_.quit(exit_code); }

  void set_scheme_handler(SchemeHandler handler) override { handlers_->set_scheme_handler(std::move(handler)); }
  void set_command_handler(CommandHandler handler) override { handlers_->set_command_handler(std::move(handler)); }
  std::vector<std::string> injected_script_sources() const override {
    // The source is a hash of the exact script text, so it has to be computed from the same
    // bridge_script() that is injected.
    return {host::csp_script_hash_source(bridge_script())};
  }

  Window* create_window(const WindowSpec& spec, Status* status) override {
    Window* created = nullptr;
    // The lambda writes to locals and parameters by reference, which works because the call waits
    // for it to finish.
    loop_.run_and_wait([&] { created = create_window_on_loop(spec, status); });
    return created;
  }

  // The lock covers the lookup, not the use of the window. The pointer stays owned by the map,
  // whose entries are dropped only in the destructor. An unknown label gives null.
  Window* window(std::string_view label) override {
    std::lock_guard lock(windows_mutex_);
    auto found = windows_.find(std::string(label));
    return found == windows_.end() ? nullptr : found->second.get();
  }

  bool open_external(const std::string& url) override {
    // Checked first, because ShellExecuteW opens files and programs as readily as web addresses.
    if (!is_external_link(url)) return false;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number dressed as a handle: above 32 is success, and lower values
    // are error codes, such as 2 for a file not found.
    return result > 32;
  }

  std::optional<Monitor> monitor_from_point(Point point) override { return monitor_nearest_point(point); }
  // The win32:: prefix is needed: without it the name would find this member function, which would
  // call itself forever.
  std::optional<Point> cursor_position() override { return win32::cursor_position(); }
  std::optional<bool> primary_button_down() override { return win32::primary_button_down(); }

  std::unique_ptr<Tray> create_tray(TraySpec spec, Status* status) override {
    std::unique_ptr<Tray> tray;
    loop_.run_and_wait([&] { tray = NotifyTray::create(std::move(spec), status); });
    return tray;
  }

  void register_autostart(const std::string& app_id, const std::string& launch_argument) override {
    // Until this has run autostart_ is null: the state reads as failed, and enabling or disabling
    // answers false.
    autostart_ = std::make_unique<Autostart>(to_wide(app_id));
    autostart_->register_entry(launch_argument);
  }
  AutostartState autostart_state() override { return autostart_ ? autostart_->state() : AutostartState::failed; }
  bool enable_autostart() override { return autostart_ && autostart_->enable(); }
  bool disable_autostart() override { return autostart_ && autostart_->disable(); }

  bool system_theme_dark() override { return apps_use_dark_theme(); }
  bool fullscreen_app_running() override { return d3d_fullscreen_running(); }

  // Posted, so the caller returns at once; the dialog's modal loop keeps
  // running the event loop's posted work meanwhile.
  void choose_save_path(const std::string& parent_label, const std::string& suggested_name,
                        std::function<void(std::optional<std::filesystem::path>)> done) override {
    // Everything is captured by value, since the work runs after the caller has returned.
    post([this, parent_label, suggested = to_wide(suggested_name), done = std::move(done)] {
      HWND owner = nullptr;
      {
        // Released before the dialog opens. Its modal loop runs other work on this thread, and a
        // window lookup there would deadlock on a mutex still held here. An unknown label leaves
        // owner null, so the dialog has no owner.
        std::lock_guard lock(windows_mutex_);
        if (auto found = windows_.find(parent_label); found != windows_.end()) owner = found->second->handle();
      }
      HRESULT failure = S_OK;
      std::optional<std::filesystem::path> chosen;
      if (auto dialog = make_save_dialog(suggested, &failure)) chosen = run_save_dialog(dialog.get(), owner, &failure);
      if (FAILED(failure))
        std::fprintf(stderr, "[shell] the save dialog failed (0x%08lx)\n", static_cast<unsigned long>(failure));
      // Called whether or not the dialog worked, so the caller gets an answer; if the dialog could
      // not be made, chosen is empty.
      done(std::move(chosen));
    });
  }

 private:
  Window* create_window_on_loop(const WindowSpec& spec, Status* status) {
    {
      std::lock_guard lock(windows_mutex_);
      // A duplicate label is refused before a native window is made. The lock is then dropped,
      // because creating a window runs window procedures on this thread.
      if (windows_.count(spec.label)) {
        if (status) *status = Status::failure("a window \"" + spec.label + "\" exists already");
        return nullptr;
      }
    }
    auto window = NativeWindow::create(loop_, spec, status);
    if (!window) return nullptr;
    NativeWindow* raw = window.get();
    if (entry_) {
      start_environment();
      // With the environment ready this runs at once, before the window is in the map, so it works
      // on the raw pointer rather than the label. The pointer stays good later because the map
      // keeps the window.
      environment_.when_ready([this, raw](ICoreWebView2Environment* environment) {
        create_webview(environment, *raw, loop_, handlers_, [this](const std::string& text) { fail(text); });
      });
    }
    if (spec.visible) raw->show();
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(spec.label, std::move(window));
    return raw;
  }

  void start_environment() {
    if (environment_started_) return;
    // Set before the attempt and never cleared, so a failed start is not tried again for the next
    // window.
    environment_started_ = true;
    // Stays empty when data_folder was not called or the folder is unavailable; start() then
    // passes null and WebView2 picks its default place.
    std::wstring user_data;
    if (!data_app_id_.empty()) {
      if (auto folder = local_app_folder(data_app_id_)) user_data = (*folder / L"WebView2").wstring();
    }
    environment_.start(*entry_, fixed_version_, user_data, [this](const std::string& text) { fail(text); });
  }

  // A web view that cannot be made ends the run with its reason.
  void fail(const std::string& text) {
    // The first reason is kept, so a later failure cannot hide the one that ended the run.
    if (failure_.empty()) failure_ = text;
    loop_.quit(1);
  }

  // Declared first and so destroyed last: the windows and web views are handed a reference to it.
  EventLoop loop_;
  std::optional<CreateEnvironmentEntry> entry_;
  bool fixed_version_ = false;
  std::string data_app_id_;
  bool environment_started_ = false;
  WebEnvironment environment_;
  std::shared_ptr<WebHandlers> handlers_;
  std::string failure_;  // loop thread
  SingleInstance instance_;
  std::unique_ptr<Autostart> autostart_;
  std::mutex windows_mutex_;
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
};

void prepare_loop_thread() {
  // The web view and the shell's objects want a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Has to come before the first window, which takes its DPI awareness from the thread at
  // creation.
  become_dpi_aware();
}

}  // namespace

std::unique_ptr<Platform> make_win32_platform(Status* failure) {
  auto runtime = find_webview_runtime();
  if (!runtime) {
    if (failure) *failure = Status::failure(kRuntimeMissing);
    return nullptr;
  }
  std::string error;
  auto entry = load_environment_entry(*runtime, error);
  if (!entry) {
    if (failure) *failure = Status::failure(error);
    return nullptr;
  }
  // Reached only when the runtime is found and its entry loaded, so a failed call leaves the
  // thread's COM state and DPI awareness unchanged.
  prepare_loop_thread();
  return std::make_unique<Win32Platform>(entry, runtime->fixed_version);
}

std::unique_ptr<Platform> make_win32_platform_without_web_views() {
  prepare_loop_thread();
  // Without an entry the environment is not started, so the false is not read.
  return std::make_unique<Win32Platform>(std::nullopt, false);
}

}  // namespace tessel::platform
