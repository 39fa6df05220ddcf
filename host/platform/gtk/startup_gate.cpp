#include "host/platform/gtk/startup_gate.h"

#include <utility>

namespace tessel::platform::gtk {

StartupGate::StartupGate(std::chrono::milliseconds settle, std::chrono::milliseconds give_up) : settle_(settle) {
  timer_ = g_timeout_add(static_cast<guint>(give_up.count()), on_timer, this);
}

StartupGate::~StartupGate() { remove_timer(); }

StartupGate::Ticket StartupGate::defer(std::function<void()> work) {
  if (open_) {
    work();
    return 0;
  }
  const Ticket ticket = next_++;
  waiting_.emplace(ticket, std::move(work));
  return ticket;
}

void StartupGate::cancel(Ticket ticket) { waiting_.erase(ticket); }

void StartupGate::page_loaded() {
  if (open_ || settling_) return;
  settling_ = true;
  remove_timer();
  timer_ = g_timeout_add(static_cast<guint>(settle_.count()), on_timer, this);
}

void StartupGate::open() {
  if (open_) return;
  open_ = true;
  remove_timer();
  // One at a time: a piece of work may defer or cancel others (deferring
  // now runs at once).
  while (!waiting_.empty()) {
    auto first = waiting_.begin();
    std::function<void()> work = std::move(first->second);
    waiting_.erase(first);
    work();
  }
}

gboolean StartupGate::on_timer(gpointer self) {
  auto* gate = static_cast<StartupGate*>(self);
  // Then whenever the loop has nothing more urgent: the page's requests,
  // its commands and drawing come first.
  gate->timer_ = g_idle_add_full(G_PRIORITY_LOW, on_idle, self, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean StartupGate::on_idle(gpointer self) {
  auto* gate = static_cast<StartupGate*>(self);
  gate->timer_ = 0;
  gate->open();
  return G_SOURCE_REMOVE;
}

void StartupGate::remove_timer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace tessel::platform::gtk
