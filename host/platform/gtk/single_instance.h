// One running instance per user: the first start holds a lock file and
// listens on a Unix socket beside it; later starts send it their arguments.
#pragma once

#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace tessel::platform::gtk {

// The socket of `app_id`: in $XDG_RUNTIME_DIR, else in the settings folder.
std::optional<std::filesystem::path> instance_socket_path(const std::string& app_id);

class SingleInstance {
 public:
  SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // As primary, hand-overs reach `on_hand_over` on the thread running the
  // default GLib main context. Any other process waits up to `timeout` for
  // the running one to take its arguments.
  InstanceRole claim(const std::filesystem::path& socket_path, const std::vector<std::string>& args,
                     const std::string& cwd, HandOverHandler on_hand_over,
                     std::chrono::milliseconds timeout = std::chrono::seconds(2));

 private:
  struct Connection;
  bool listen_on(const std::filesystem::path& socket_path);
  static int on_listener_ready(int fd, unsigned condition, void* self);
  static int on_connection_ready(int fd, unsigned condition, void* connection);
  static int on_connection_timeout(void* connection);
  void serve(Connection& connection);
  void close(Connection& connection);
  void sweep_closed();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned listen_watch_ = 0;
  std::filesystem::path socket_path_;
  HandOverHandler on_hand_over_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace tessel::platform::gtk
