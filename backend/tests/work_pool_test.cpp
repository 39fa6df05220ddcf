// The handler threads shared between clients: turns, the per-client cap,
// heavy clients on the low-priority thread, and stopping with work queued.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/server/work_pool.h"

namespace tessel::backend::testing {
namespace {

using namespace std::chrono_literals;

// A gate jobs wait at until it opens; bounded, so a broken pool fails the
// test instead of hanging it.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  bool wait(std::chrono::milliseconds most = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, most, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

std::chrono::microseconds thread_cpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::microseconds(now.tv_sec * 1000000 + now.tv_nsec / 1000);
}

void burn_cpu(std::chrono::microseconds amount) {
  const auto until = thread_cpu() + amount;
  volatile unsigned sink = 0;
  while (thread_cpu() < until) {
    for (int i = 0; i < 1000; ++i) sink = sink + static_cast<unsigned>(i);
  }
}

// Times the threads of this process named `name` went to sleep so far.
long sleeps_of_threads_named(const std::string& name) {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

TEST(WorkPool, OneClientNeverHoldsEveryWorkerAndOthersGetTheirTurn) {
  WorkPool pool(3, 0us);  // 3 workers: a client runs on at most 2
  Gate release;
  std::atomic<int> busy_started{0};
  for (int i = 0; i < 5; ++i) {
    pool.submit("busy", [&] {
      ++busy_started;
      release.wait();
    });
  }
  Gate other_ran;
  pool.submit("other", [&] { other_ran.open(); });
  EXPECT_TRUE(other_ran.wait(5s)) << "a client with queued work held every worker";
  // A taken job starts a moment later on a loaded machine: wait for the
  // second, then give a third time to break the cap.
  for (int i = 0; i < 500 && busy_started < 2; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(busy_started.load(), 2);
  EXPECT_EQ(pool.queued(), 3u);
  release.open();
}

TEST(WorkPool, AClientWithCostlyRequestsIsServedAtLowPriorityUntilItsRequestsAreCheapAgain) {
  WorkPool pool(2, 5ms);
  const auto run = [&](const std::string& client, std::function<void()> work) {
    Gate done;
    bool low = false;
    int nice_level = 0;
    pool.submit(client, [&] {
      work();
      low = WorkPool::on_low_priority_thread();
      nice_level = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      done.open();
    });
    EXPECT_TRUE(done.wait());
    return std::pair(low, nice_level);
  };

  const int normal = getpriority(PRIO_PROCESS, 0);
  const int low = std::min(19, normal + 10);
  EXPECT_EQ(run("reader", [] {}), std::pair(false, normal));
  EXPECT_FALSE(pool.is_heavy("reader"));

  run("heavy", [] { burn_cpu(20ms); });
  // The pool weighs a job once it has returned, just after it said done.
  for (int i = 0; i < 400 && !pool.is_heavy("heavy"); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(pool.is_heavy("heavy"));
  EXPECT_EQ(run("heavy", [] {}), std::pair(true, low));
  // Others stay on the normal threads meanwhile.
  EXPECT_EQ(run("reader", [] {}).first, false);

  // Cheap requests bring the average down and the client back.
  int cheap = 0;
  while (pool.is_heavy("heavy") && cheap < 50) {
    run("heavy", [] {});
    ++cheap;
  }
  EXPECT_FALSE(pool.is_heavy("heavy"));
  EXPECT_GT(cheap, 1) << "one cheap request should not undo a heavy history";
  EXPECT_EQ(run("heavy", [] {}).first, false);
}

// Every job runs however clients, turns, caps and heavy marks interleave
// (a lost wake-up leaves jobs queued), and light clients' jobs never wake
// the low-priority thread, whose every wake-up would be wasted.
TEST(WorkPool, EveryJobRunsAndLightWorkLeavesTheLowPriorityThreadAsleep) {
  WorkPool pool(3, 2ms);
  std::this_thread::sleep_for(50ms);  // every thread has started and waits
  const long heavy_sleeps = sleeps_of_threads_named("tessel-heavy");
  ASSERT_GT(heavy_sleeps, 0) << "no thread named tessel-heavy";

  constexpr int kJobsPerClient = 300;
  std::atomic<int> done{0};
  std::vector<std::thread> submitters;
  for (int c = 0; c < 4; ++c) {
    submitters.emplace_back([&, c] {
      for (int i = 0; i < kJobsPerClient; ++i) pool.submit("light " + std::to_string(c), [&] { ++done; });
    });
  }
  for (std::thread& submitter : submitters) submitter.join();
  for (int i = 0; i < 500 && done < 4 * kJobsPerClient; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(done.load(), 4 * kJobsPerClient);
  EXPECT_LE(sleeps_of_threads_named("tessel-heavy") - heavy_sleeps, 2) << "light work woke the low-priority thread";

  // Clients turning heavy and light again while their jobs queue.
  done = 0;
  for (int c = 0; c < 3; ++c) {
    submitters[c] = std::thread([&, c] {
      for (int i = 0; i < 40; ++i) {
        pool.submit("mixed " + std::to_string(c), [&, i] {
          if (i % 8 == 0) burn_cpu(6ms);
          ++done;
        });
      }
    });
  }
  for (int c = 0; c < 3; ++c) submitters[c].join();
  for (int i = 0; i < 1000 && done < 120; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(done.load(), 120);
}

TEST(WorkPool, StopWaitsForRunningJobsAndDropsQueuedOnesUnrun) {
  auto pool = std::make_unique<WorkPool>(2, 0us);
  Gate started;
  Gate release;
  std::atomic<bool> finished{false};
  pool->submit("a", [&] {
    started.open();
    release.wait();
    finished = true;
  });
  ASSERT_TRUE(started.wait());
  // The client's cap (1 of 2 workers) keeps this one queued.
  auto witness = std::make_shared<int>(0);
  std::atomic<bool> queued_ran{false};
  pool->submit("a", [&, witness] { queued_ran = true; });
  EXPECT_EQ(witness.use_count(), 2);

  std::thread stopper([&] { pool->stop(); });
  for (int i = 0; i < 1000 && pool->queued() > 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(pool->queued(), 0u);
  EXPECT_FALSE(finished.load());
  release.open();
  stopper.join();
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(queued_ran.load());
  EXPECT_EQ(witness.use_count(), 1) << "the queued job was kept after stop";
  pool->submit("a", [&] { queued_ran = true; });  // refused once stopped
  pool.reset();
  EXPECT_FALSE(queued_ran.load());
}

}  // namespace
}  // namespace tessel::backend::testing
