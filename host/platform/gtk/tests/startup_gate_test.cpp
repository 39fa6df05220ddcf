#include "host/platform/gtk/startup_gate.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace tessel::platform::gtk {
namespace {

using std::chrono::milliseconds;

// Runs the default main context until `done` or `limit` has passed.
template <typename Done>
void spin(Done done, milliseconds limit = milliseconds(2000)) {
  const gint64 until = g_get_monotonic_time() + limit.count() * 1000;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

TEST(StartupGate, RunsWaitingWorkInOrderOnceTheFirstLoadHasSettled) {
  StartupGate gate(milliseconds(30), milliseconds(5000));
  std::string ran;
  gate.defer([&] { ran += "a"; });
  const StartupGate::Ticket cancelled = gate.defer([&] { ran += "x"; });
  gate.defer([&] { ran += "b"; });
  gate.cancel(cancelled);
  spin([] { return false; }, milliseconds(50));
  EXPECT_EQ(ran, "");  // no page has loaded

  const gint64 loaded = g_get_monotonic_time();
  gate.page_loaded();
  gate.page_loaded();  // later loads change nothing
  spin([&] { return gate.is_open(); });
  EXPECT_GE(g_get_monotonic_time() - loaded, 30'000);
  EXPECT_EQ(ran, "ab");
  gate.defer([&] { ran += "c"; });  // once open, at once
  EXPECT_EQ(ran, "abc");
}

TEST(StartupGate, OpensWithoutAnyLoadAfterTheGiveUpTime) {
  StartupGate gate(milliseconds(30), milliseconds(60));
  bool ran = false;
  gate.defer([&] { ran = true; });
  spin([&] { return ran; });
  EXPECT_TRUE(ran);
}

TEST(StartupGate, WorkMayDeferMoreWhileTheGateOpens) {
  StartupGate gate(milliseconds(30), milliseconds(5000));
  std::string ran;
  gate.defer([&] {
    ran += "a";
    gate.defer([&] { ran += "b"; });
  });
  gate.open();
  EXPECT_EQ(ran, "ab");
}

}  // namespace
}  // namespace tessel::platform::gtk
