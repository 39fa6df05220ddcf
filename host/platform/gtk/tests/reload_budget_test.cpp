#include "host/platform/gtk/reload_budget.h"

#include <gtest/gtest.h>

namespace tessel::platform::gtk {
namespace {

using std::chrono::seconds;

TEST(ReloadBudget, RefusesAReloadLoopAndRecoversOnceTheWindowPasses) {
  ReloadBudget budget(3, seconds(60));
  const auto start = ReloadBudget::Clock::time_point{} + seconds(1000);
  EXPECT_TRUE(budget.take(start));
  EXPECT_TRUE(budget.take(start + seconds(1)));
  EXPECT_TRUE(budget.take(start + seconds(2)));
  EXPECT_FALSE(budget.take(start + seconds(3)));   // the fourth crash within a minute
  EXPECT_FALSE(budget.take(start + seconds(59)));  // refusals do not count
  EXPECT_TRUE(budget.take(start + seconds(60)));   // the first reload left the window
  EXPECT_FALSE(budget.take(start + seconds(60)));
}

}  // namespace
}  // namespace tessel::platform::gtk
