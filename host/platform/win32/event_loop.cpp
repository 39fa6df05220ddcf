#include "host/platform/win32/event_loop.h"

#include <memory>

namespace tessel::platform::win32 {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
constexpr const wchar_t* kClassName = L"TesselEventLoop";

}  // namespace

EventLoop::EventLoop() : loop_thread_(std::this_thread::get_id()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // fails harmlessly when already registered
  window_ =
      CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

EventLoop::~EventLoop() {
  finish();
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK EventLoop::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && message == kRunPosted) {
    self->run_pending();
    return 0;
  }
  if (self && message == kQuit) {
    PostQuitMessage(self->exit_code_.load());
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void EventLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    queue_.push_back(std::move(work));
  }
  PostMessageW(window_, kRunPosted, 0, 0);
}

void EventLoop::run_pending() {
  // One batch: work posted by this work waits for its own message, so a
  // task that re-posts itself cannot starve the window messages.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
  }
  for (auto& work : batch) work();
}

bool EventLoop::run_and_wait(const std::function<void()>& work) {
  if (is_loop_thread()) {
    work();
    return true;
  }
  struct Waiter {
    bool done = false;
  };
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
  }
  // `work` outlives the wait below unless the loop ends first, in which case
  // the posted copy is dropped unrun.
  post([this, waiter, work] {
    work();
    std::lock_guard lock(mutex_);
    waiter->done = true;
    done_.notify_all();
  });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return waiter->done || ended_; });
  return waiter->done;
}

int EventLoop::run() {
  if (!quit_requested_.load()) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  finish();
  return exit_code_.load();
}

void EventLoop::quit(int exit_code) {
  exit_code_.store(exit_code);
  quit_requested_.store(true);
  // WM_QUIT belongs to the loop thread's queue; this message puts it there.
  PostMessageW(window_, kQuit, 0, 0);
}

void EventLoop::finish() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  ended_ = true;
  dropped.swap(queue_);
  done_.notify_all();
}

}  // namespace tessel::platform::win32
