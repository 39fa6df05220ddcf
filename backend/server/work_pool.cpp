#include "backend/server/work_pool.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "backend/util/log.h"

namespace tessel::backend {

namespace {

// Ten nice levels below the other threads (weight 110 against 1024): under
// full load the heavy clients get about a tenth of a core, never nothing.
constexpr int kLowPriorityNice = 10;
// Weight of the newest request in a client's average.
constexpr double kNewestWeight = 0.3;
// Idle clients kept for their averages before they are forgotten.
constexpr std::size_t kMaxIdleClients = 4096;

thread_local bool low_priority_thread = false;

std::chrono::microseconds thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) +
         std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

WorkPool::WorkPool(std::size_t workers, std::chrono::microseconds heavy_request)
    : per_client_limit_(std::max<std::size_t>(2, workers) - 1), heavy_us_(static_cast<double>(heavy_request.count())) {
  const std::size_t count = std::max<std::size_t>(2, workers);
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(false); });
  threads_.emplace_back([this] { run(true); });
}

WorkPool::~WorkPool() { stop(); }

void WorkPool::submit(const std::string& name, Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // the job is destroyed unrun, outside the lock
    Client& client = clients_[name];
    client.queued.push_back(std::move(job));
    list_if_ready(name, client);
  }
  work_.notify_all();
}

void WorkPool::stop() {
  std::vector<Job> abandoned;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (auto& [name, client] : clients_) {
      for (Job& job : client.queued) abandoned.push_back(std::move(job));
      client.queued.clear();
    }
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

bool WorkPool::is_heavy(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = clients_.find(name);
  return found != clients_.end() && found->second.heavy;
}

std::size_t WorkPool::queued() const {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const auto& [name, client] : clients_) total += client.queued.size();
  return total;
}

bool WorkPool::on_low_priority_thread() { return low_priority_thread; }

bool WorkPool::may_run(const Client& client, bool low_priority) const {
  if (client.queued.empty()) return false;
  if (low_priority) return client.heavy && client.running == 0;
  return !client.heavy && client.running < per_client_limit_;
}

void WorkPool::list_if_ready(const std::string& name, Client& client) {
  if (client.listed || client.queued.empty()) return;
  ready_.push_back(name);
  client.listed = true;
}

std::unordered_map<std::string, WorkPool::Client>::iterator WorkPool::next_client(bool low_priority) {
  for (auto it = ready_.begin(); it != ready_.end(); ++it) {
    const auto found = clients_.find(*it);
    if (found == clients_.end() || !may_run(found->second, low_priority)) continue;
    found->second.listed = false;
    ready_.erase(it);
    return found;
  }
  return clients_.end();
}

void WorkPool::run(bool low_priority) {
  if (low_priority) {
    low_priority_thread = true;
    const auto self = static_cast<id_t>(gettid());
    const int lower = std::min(19, getpriority(PRIO_PROCESS, self) + kLowPriorityNice);
    if (setpriority(PRIO_PROCESS, self, lower) != 0) {
      log_line("[backend]", "cannot lower the priority of the heavy clients' thread");
    }
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    auto found = clients_.end();
    work_.wait(lock, [&] { return stopping_ || (found = next_client(low_priority)) != clients_.end(); });
    if (stopping_) return;
    const std::string name = found->first;
    Client& client = found->second;  // stays valid: only idle clients are erased
    Job job = std::move(client.queued.front());
    client.queued.pop_front();
    ++client.running;
    list_if_ready(name, client);
    lock.unlock();

    const auto started = thread_cpu_time();
    try {
      job();
    } catch (...) {
      // Handlers answer their own failures; nothing may stop a worker.
    }
    job = nullptr;
    const auto used = thread_cpu_time() - started;

    lock.lock();
    finished(name, used);
    work_.notify_all();
  }
}

void WorkPool::finished(const std::string& name, std::chrono::microseconds cpu) {
  const auto found = clients_.find(name);
  Client& client = found->second;
  --client.running;
  const double used = static_cast<double>(cpu.count());
  client.average_cpu_us =
      client.average_cpu_us == 0 ? used : (1 - kNewestWeight) * client.average_cpu_us + kNewestWeight * used;
  // Back to normal only well below the mark, so a client does not flip on
  // every request.
  client.heavy =
      heavy_us_ > 0 && (client.heavy ? client.average_cpu_us > heavy_us_ / 2 : client.average_cpu_us > heavy_us_);
  list_if_ready(name, client);
  const bool idle = client.queued.empty() && client.running == 0;
  if (idle && !client.heavy) {
    clients_.erase(found);
  } else if (clients_.size() > kMaxIdleClients) {
    std::erase_if(clients_, [](const auto& entry) { return entry.second.queued.empty() && entry.second.running == 0; });
  }
}

}  // namespace tessel::backend
