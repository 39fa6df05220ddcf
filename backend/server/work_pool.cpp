#include "backend/server/work_pool.h"

#include <pthread.h>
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
// Clients kept (idle ones for their averages) before the idle ones are
// forgotten.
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
    : per_client_limit_(std::max<std::size_t>(2, workers) - 1),
      heavy_us_(static_cast<double>(heavy_request.count())),
      forget_above_(kMaxIdleClients) {
  const std::size_t count = std::max<std::size_t>(2, workers);
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(false); });
  threads_.emplace_back([this] { run(true); });
}

WorkPool::~WorkPool() { stop(); }

void WorkPool::submit(const std::string& name, Job job) {
  bool wake_normal = false;
  bool wake_low = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // the job is destroyed unrun, outside the lock
    auto found = clients_.find(std::string_view(name));
    if (found == clients_.end()) {
      if (clients_.size() >= forget_above_) forget_idle_clients();
      found = clients_.try_emplace(name).first;
    }
    Client& client = found->second;
    client.queued.push_back(std::move(job));
    list_if_ready(client);
    wake_normal = wakes(client, false);
    wake_low = wakes(client, true);
  }
  // Only a thread that can take the job is woken: waking the others (the
  // low-priority one for a light client, say) only costs context switches.
  if (wake_normal) normal_.work.notify_one();
  if (wake_low) low_.work.notify_one();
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
  normal_.work.notify_all();
  low_.work.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

bool WorkPool::is_heavy(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = clients_.find(std::string_view(name));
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

bool WorkPool::wakes(const Client& client, bool low_priority) const {
  return (low_priority ? low_ : normal_).idle > 0 && may_run(client, low_priority);
}

void WorkPool::list_if_ready(Client& client) {
  if (client.listed || client.queued.empty()) return;
  ready_.push_back(&client);
  client.listed = true;
}

WorkPool::Client* WorkPool::next_client(bool low_priority) {
  for (auto it = ready_.begin(); it != ready_.end(); ++it) {
    Client* client = *it;
    if (!may_run(*client, low_priority)) continue;
    client->listed = false;
    ready_.erase(it);
    return client;
  }
  return nullptr;
}

bool WorkPool::has_runnable(bool low_priority) const {
  return std::any_of(ready_.begin(), ready_.end(),
                     [&](const Client* client) { return may_run(*client, low_priority); });
}

void WorkPool::run(bool low_priority) {
  pthread_setname_np(pthread_self(), low_priority ? "tessel-heavy" : "tessel-worker");
  if (low_priority) {
    low_priority_thread = true;
    const auto self = static_cast<id_t>(gettid());
    const int lower = std::min(19, getpriority(PRIO_PROCESS, self) + kLowPriorityNice);
    if (setpriority(PRIO_PROCESS, self, lower) != 0) {
      log_line("[backend]", "cannot lower the priority of the heavy clients' thread");
    }
  }
  Crew& mine = crew(low_priority);
  std::unique_lock lock(mutex_);
  for (;;) {
    Client* client = nullptr;
    while (!stopping_ && (client = next_client(low_priority)) == nullptr) {
      ++mine.idle;
      mine.work.wait(lock);
      --mine.idle;
    }
    if (stopping_) return;
    Job job = std::move(client->queued.front());
    client->queued.pop_front();
    ++client->running;
    list_if_ready(*client);
    // More than this thread can take: pass the wake-up on to a peer.
    const bool wake_peer = mine.idle > 0 && has_runnable(low_priority);
    lock.unlock();
    if (wake_peer) mine.work.notify_one();

    const auto started = thread_cpu_time();
    try {
      job();
    } catch (...) {
      // Handlers answer their own failures; nothing may stop a worker.
    }
    job = nullptr;
    const auto used = thread_cpu_time() - started;

    lock.lock();
    finished(*client, used);
    // The client may have changed sides (heavy or light again), or its cap
    // may have held back a job only the other kind of thread can take now;
    // this thread looks for its own kind's work when it loops.
    if (wakes(*client, !low_priority)) crew(!low_priority).work.notify_one();
  }
}

void WorkPool::finished(Client& client, std::chrono::microseconds cpu) {
  --client.running;
  const double used = static_cast<double>(cpu.count());
  client.average_cpu_us =
      client.average_cpu_us == 0 ? used : (1 - kNewestWeight) * client.average_cpu_us + kNewestWeight * used;
  // Back to normal only well below the mark, so a client does not flip on
  // every request.
  client.heavy =
      heavy_us_ > 0 && (client.heavy ? client.average_cpu_us > heavy_us_ / 2 : client.average_cpu_us > heavy_us_);
  list_if_ready(client);
}

void WorkPool::forget_idle_clients() {
  std::erase_if(clients_, [](const auto& entry) { return entry.second.queued.empty() && entry.second.running == 0; });
  // Sweeping again only after as many new clients as are left keeps the
  // cost of sweeps per new client constant.
  forget_above_ = std::max(kMaxIdleClients, 2 * clients_.size());
}

}  // namespace tessel::backend
