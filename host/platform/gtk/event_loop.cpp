#include "host/platform/gtk/event_loop.h"

#include <gtk/gtk.h>

#include <memory>

namespace tessel::platform::gtk {

namespace {

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

EventLoop::EventLoop() : loop_thread_(std::this_thread::get_id()) {}

void EventLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                  delete_posted);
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
  // the posted copy is destroyed unrun by the idle source's destroy notify.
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
  if (!quit_requested_.load()) gtk_main();
  finish();
  return exit_code_.load();
}

void EventLoop::quit(int exit_code) {
  exit_code_.store(exit_code);
  quit_requested_.store(true);
  // gtk_main_quit belongs on the loop thread; an idle source is thread-safe.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void EventLoop::finish() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  done_.notify_all();
}

}  // namespace tessel::platform::gtk
