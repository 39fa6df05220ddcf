// The threads that run route handlers, shared fairly between clients (a
// session, or an address without one):
// - clients take turns: each free worker takes the next client's oldest job;
// - one client runs on at most all but one worker at a time, so others
//   always find one;
// - a client whose recent requests each took much CPU time (a user with a
//   huge history, say) is served by a low-priority thread until its
//   requests are cheap again, so it slows itself, not everyone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tessel::backend {

class WorkPool {
 public:
  using Job = std::function<void()>;

  // `workers` threads (at least 2) at normal priority plus one at low
  // priority. A client counts as heavy once its requests average more than
  // `heavy_request` of CPU time.
  WorkPool(std::size_t workers, std::chrono::microseconds heavy_request);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  void submit(const std::string& client, Job job);
  // Waits for running jobs and joins the threads; queued jobs are destroyed
  // without running. Safe to call twice.
  void stop();

  bool is_heavy(const std::string& client) const;
  // Jobs waiting for a worker.
  std::size_t queued() const;
  // True on the low-priority thread.
  static bool on_low_priority_thread();

 private:
  struct Client {
    std::deque<Job> queued;
    std::size_t running = 0;
    double average_cpu_us = 0;  // per request, moving average
    bool heavy = false;
    bool listed = false;  // in ready_
  };
  // The threads of one kind (normal or low priority) and how many of them
  // wait for work, so a job wakes one thread that can run it and no other.
  struct Crew {
    std::condition_variable work;
    std::size_t idle = 0;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  void run(bool low_priority);
  // The next client a worker of this kind may serve, taken off ready_.
  Client* next_client(bool low_priority);
  bool has_runnable(bool low_priority) const;
  void finished(Client& client, std::chrono::microseconds cpu);
  void forget_idle_clients();
  void list_if_ready(Client& client);
  bool may_run(const Client& client, bool low_priority) const;
  // Whether a waiting thread of that kind should be woken for `client`.
  bool wakes(const Client& client, bool low_priority) const;
  Crew& crew(bool low_priority) { return low_priority ? low_ : normal_; }

  const std::size_t per_client_limit_;
  const double heavy_us_;
  mutable std::mutex mutex_;
  Crew normal_;
  Crew low_;
  bool stopping_ = false;
  // Idle clients stay (with their averages) until the map outgrows this.
  std::size_t forget_above_;
  std::unordered_map<std::string, Client, NameHash, std::equal_to<>> clients_;
  // Clients with queued jobs, in turn order. Listed clients are never
  // erased, and the map's elements stay where they are when it grows.
  std::deque<Client*> ready_;
  std::vector<std::thread> threads_;
};

}  // namespace tessel::backend
