#include "host/platform/gtk/event_loop.h"

#include <gtk/gtk.h>

namespace tessel::platform::gtk {

namespace {

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void add_idle(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)), delete_posted);
}

}  // namespace

EventLoop::EventLoop() : loop_thread_(std::this_thread::get_id()) {}

EventLoop::~EventLoop() {
  // Work still queued in the main context must find the loop stopped.
  MutexLock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->changed.notify_all();
}

void EventLoop::post(std::function<void()> work) {
  {
    MutexLock lock(shared_->mutex);
    if (shared_->stopping) return;
  }
  add_idle([shared = shared_, work = std::move(work)] {
    {
      MutexLock lock(shared->mutex);
      if (shared->stopping) return;
    }
    work();
  });
}

bool EventLoop::run_and_wait(const std::function<void()>& work) {
  if (is_loop_thread()) {
    work();
    return true;
  }
  // `work` may point into the caller's frame: it runs only while the caller
  // still waits, and the caller gives up only while it has not started.
  struct Waiter {
    bool started = false;
    bool finished = false;
    bool abandoned = false;
  };
  auto waiter = std::make_shared<Waiter>();
  {
    MutexLock lock(shared_->mutex);
    if (shared_->stopping) return false;
  }
  add_idle([shared = shared_, waiter, &work] {
    {
      MutexLock lock(shared->mutex);
      if (waiter->abandoned || shared->stopping) return;
      waiter->started = true;
    }
    work();
    MutexLock lock(shared->mutex);
    waiter->finished = true;
    shared->changed.notify_all();
  });
  MutexLock lock(shared_->mutex);
  shared_->changed.wait(lock, [&]() TESSEL_REQUIRES(shared_->mutex) {
    return waiter->finished || (shared_->stopping && !waiter->started);
  });
  if (!waiter->finished) waiter->abandoned = true;
  return waiter->finished;
}

int EventLoop::run() {
  bool stopping = false;
  {
    MutexLock lock(shared_->mutex);
    stopping = shared_->stopping;
  }
  if (!stopping) gtk_main();
  return exit_code_.load();
}

void EventLoop::quit(int exit_code) {
  exit_code_.store(exit_code);
  {
    MutexLock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->changed.notify_all();
  }
  // gtk_main_quit belongs on the loop thread; an idle source is thread-safe.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace tessel::platform::gtk
