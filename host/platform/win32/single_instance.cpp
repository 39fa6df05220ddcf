#include "host/platform/win32/single_instance.h"

#include <climits>
#include <thread>

// The message format is the one the Linux host sends over its socket: a
// length header, then the JSON body.
#include "host/platform/gtk/hand_over_message.h"
#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {
namespace {

constexpr ULONG_PTR kHandOverTag = 0x54534c31;  // "TSL1"
constexpr UINT kDeliver = WM_APP + 20;

std::wstring instance_name(const std::string& app_id, const wchar_t* suffix) {
  std::wstring name = to_wide(app_id);
  // Kernel object names may not hold backslashes.
  for (wchar_t& c : name)
    if (c == L'\\') c = L'_';
  return name + suffix;
}

}  // namespace

SingleInstance::~SingleInstance() {
  if (window_) DestroyWindow(window_);
  if (mutex_) CloseHandle(mutex_);
}

InstanceRole SingleInstance::claim(const std::string& app_id, const std::vector<std::string>& args,
                                   const std::string& cwd, HandOverHandler on_hand_over,
                                   std::chrono::milliseconds timeout) {
  const std::wstring class_name = instance_name(app_id, L".instance");
  // "Local\": one instance per log-on session, as the user sees it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + instance_name(app_id, L".instance")).c_str());
  const bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
  if (mutex && !exists) {
    mutex_ = mutex;
    on_hand_over_ = std::move(on_hand_over);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name.c_str();
    RegisterClassExW(&window_class);
    window_ = CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return InstanceRole::primary;
  }
  if (mutex) CloseHandle(mutex);

  // Always within the size limit: what does not fit is left out, and the
  // start itself still counts.
  std::string frame = gtk::encode_hand_over({args, cwd});
  COPYDATASTRUCT data{};
  data.dwData = kHandOverTag;
  data.cbData = static_cast<DWORD>(frame.size());
  data.lpData = frame.data();

  // The running instance may still be starting: its window can come a
  // moment after its mutex.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return InstanceRole::hand_over_failed;
    if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr)) {
      DWORD_PTR answer = 0;
      const UINT wait = static_cast<UINT>(std::min<long long>(left.count(), UINT_MAX));
      if (SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, wait,
                              &answer) &&
          answer == TRUE)
        return InstanceRole::handed_over;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

LRESULT CALLBACK SingleInstance::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) return self->handle(message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT SingleInstance::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!data || data->dwData != kHandOverTag || !data->lpData || data->cbData < gtk::kHandOverHeaderBytes)
      return FALSE;
    const std::string_view frame(static_cast<const char*>(data->lpData), data->cbData);
    const auto length = gtk::hand_over_body_length(frame.substr(0, gtk::kHandOverHeaderBytes));
    if (!length || *length != frame.size() - gtk::kHandOverHeaderBytes) return FALSE;
    auto decoded = gtk::decode_hand_over(frame.substr(gtk::kHandOverHeaderBytes));
    if (!decoded) return FALSE;
    // The sender waits inside SendMessage: answer first, act afterwards.
    pending_.push_back({std::move(decoded->args), std::move(decoded->cwd)});
    PostMessageW(window_, kDeliver, 0, 0);
    return TRUE;
  }
  if (message == kDeliver) {
    while (!pending_.empty()) {
      Pending next = std::move(pending_.front());
      pending_.pop_front();
      if (on_hand_over_) on_hand_over_(std::move(next.args), std::move(next.cwd));
    }
    return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace tessel::platform::win32
