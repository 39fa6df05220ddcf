/*
 * Makes one process the primary instance and lets later starts hand it their arguments over a Unix
 * socket. A file lock decides the role: the loser connects, sends one framed message and waits for
 * a one-byte acknowledgement, while the winner listens through GLib watches on the loop. On the
 * winner's side each client has a Connection that gathers bytes until a message is complete.
 * Closed connections are only marked at first and are freed when the next client arrives or the
 * instance is destroyed.
 */
#include "host/platform/gtk/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/platform/gtk/hand_over_message.h"
#include "host/platform/gtk/xdg_dirs.h"

namespace tessel::platform::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// How long a connected client may take to send its message.
constexpr guint kConnectionTimeoutMs = 2000;

std::optional<sockaddr_un> unix_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The path needs room for its terminating zero, which the copy below includes.
  if (text.empty() || text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Clamped at 0 because poll takes a negative timeout as waiting without end. Fractions are cut
// off: 1.9 ms left gives 1.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Connects, sends `frame` and waits for the acknowledgement, all before
// `deadline`. The running instance may not listen yet: retry until then.
bool hand_over(const sockaddr_un& address, const std::string& frame, Clock::time_point deadline) {
  while (true) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only a failed connect leads to another try. Once connected, the outcome is final, so a
    // message is not sent twice.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
      timeval send_timeout{remaining_ms(deadline) / 1000, (remaining_ms(deadline) % 1000) * 1000};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof(send_timeout));
      // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
      // process. A partial send counts as failure.
      bool sent = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
      char ack = 0;
      pollfd waiting{fd, POLLIN, 0};
      bool acknowledged =
          sent && poll(&waiting, 1, remaining_ms(deadline)) == 1 && recv(fd, &ack, 1, 0) == 1 && ack == kHandOverAck;
      ::close(fd);
      return acknowledged;
    }
    ::close(fd);
    if (remaining_ms(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

// The GLib callbacks hold raw pointers to this record, so it must not be freed while its sources
// exist. An fd of -1 marks it closed, and a source id of 0 means that the source is gone.
struct SingleInstance::Connection {
  SingleInstance* owner;
  int fd;
  std::string received;
  guint watch = 0;
  guint timeout = 0;
};

// The id becomes part of a file name, hence the check before use. The runtime folder is preferred,
// with the app's configuration folder as the fallback.
std::optional<std::filesystem::path> instance_socket_path(const std::string& app_id) {
  if (!is_safe_app_id(app_id)) return std::nullopt;
  if (auto runtime = runtime_dir()) return *runtime / (app_id + ".instance");
  if (auto folder = app_folder(config_home(), app_id)) return *folder / "instance.socket";
  return std::nullopt;
}

SingleInstance::SingleInstance() = default;

// The lock is released last. If it went earlier, a new start could take over and bind its own
// socket, which the unlink here would then remove.
SingleInstance::~SingleInstance() {
  for (auto& connection : connections_) close(*connection);
  if (listen_watch_ != 0) g_source_remove(listen_watch_);
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

// Returns primary with the lock and, where possible, the listener in place, or one of the two
// hand-over results, in which case this object keeps nothing open. Handing over blocks the calling
// thread for about `timeout` at most while it retries.
InstanceRole SingleInstance::claim(const std::filesystem::path& socket_path, const std::vector<std::string>& args,
                                   const std::string& cwd, HandOverHandler on_hand_over,
                                   std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::optional<sockaddr_un> address = unix_address(socket_path);
  std::error_code ignored;
  // A failure here is not reported, since opening the lock file then fails and the socket probe
  // decides.
  std::filesystem::create_directories(socket_path.parent_path(), ignored);

  // The lock tells a live instance from a socket file left by a dead one.
  std::string lock_path = socket_path.native() + ".lock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The kernel drops the lock when its holder dies, so a crash leaves nothing to tidy up. LOCK_NB
  // makes a held lock show up as a failure at once instead of a wait.
  bool holds_lock = lock_fd >= 0 && flock(lock_fd, LOCK_EX | LOCK_NB) == 0;
  bool other_running = lock_fd >= 0 ? !holds_lock : false;
  if (lock_fd < 0 && address) {
    // No lock file possible: a socket that accepts means a live instance.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    other_running = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
    if (probe >= 0) ::close(probe);
  }

  if (other_running) {
    if (lock_fd >= 0) ::close(lock_fd);
    const std::string frame = encode_hand_over(HandOver{args, cwd});
    if (address && hand_over(*address, frame, deadline)) return InstanceRole::handed_over;
    std::fprintf(stderr, "[platform] the running instance did not take the hand-over\n");
    return InstanceRole::hand_over_failed;
  }

  // The descriptor stays open because closing it would release the lock. It is -1 when no lock
  // file could be opened.
  lock_fd_ = lock_fd;
  on_hand_over_ = std::move(on_hand_over);
  // Without a listener this process still runs as the primary.
  if (!address || !listen_on(socket_path))
    std::fprintf(stderr, "[platform] cannot listen on %s; later starts will not hand over\n", socket_path.c_str());
  return InstanceRole::primary;
}

// The path must already have passed unix_address, since the result is dereferenced unchecked;
// claim() tests that first.
bool SingleInstance::listen_on(const std::filesystem::path& socket_path) {
  sockaddr_un address = *unix_address(socket_path);
  unlink(socket_path.c_str());  // stale: we hold the lock, nobody serves it
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // bind creates the socket file, and this mask leaves access to its owner alone. The mask applies
  // to the whole process, so it is put back straight away.
  mode_t old_mask = umask(0077);
  bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  umask(old_mask);
  if (!bound || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  // Recorded only on success, so the destructor removes a socket file only if this object served
  // it.
  listen_fd_ = fd;
  socket_path_ = socket_path;
  listen_watch_ = g_unix_fd_add(fd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(on_listener_ready), this);
  return true;
}

int SingleInstance::on_listener_ready(int fd, unsigned, void* data) {
  auto* self = static_cast<SingleInstance*>(data);
  // A good moment to free closed connections, as none of their callbacks is running.
  self->sweep_closed();
  // Several clients may be waiting behind one wake-up, so accept until the non-blocking socket has
  // no more.
  while (true) {
    int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) break;
    auto connection = std::make_unique<Connection>(Connection{self, client, {}, 0, 0});
    Connection* raw = connection.get();
    raw->watch = g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               reinterpret_cast<GUnixFDSourceFunc>(on_connection_ready), raw);
    raw->timeout = g_timeout_add(kConnectionTimeoutMs, on_connection_timeout, raw);
    self->connections_.push_back(std::move(connection));
  }
  return G_SOURCE_CONTINUE;
}

// Reads what has arrived, then lets serve() judge whether the message is complete. The sender
// keeps its end open while it waits for the acknowledgement, so the end of the message comes from
// the length and not from the end of the stream.
int SingleInstance::on_connection_ready(int fd, unsigned, void* data) {
  auto* connection = static_cast<Connection*>(data);
  char buffer[4096];
  while (true) {
    ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
    if (count > 0) {
      connection->received.append(buffer, static_cast<size_t>(count));
      // A valid frame has at most 4 + 65536 = 65540 bytes; beyond that, reading stops and the
      // connection is closed.
      if (connection->received.size() > kHandOverHeaderBytes + kMaxHandOverBodyBytes) break;
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      connection->owner->serve(*connection);
      return G_SOURCE_CONTINUE;  // serve() may have closed it; its watch is then gone
    }
    if (count < 0 && errno == EINTR) continue;
    break;  // end of stream or error
  }
  connection->owner->serve(*connection);
  // serve() may already have closed it, or may still be waiting for bytes that will not come.
  if (connection->fd >= 0) connection->owner->close(*connection);
  return G_SOURCE_REMOVE;
}

int SingleInstance::on_connection_timeout(void* data) {
  auto* connection = static_cast<Connection*>(data);
  // Cleared so that close() leaves this source alone; the return value ends it.
  connection->timeout = 0;
  connection->owner->close(*connection);
  return G_SOURCE_REMOVE;
}

// May be called many times for one client, and does nothing until the whole frame is there. With a
// 29-byte body it waits for 33 bytes. Bytes after the body are ignored. A malformed message closes
// the connection without an acknowledgement, which the sender takes as a failed hand-over.
void SingleInstance::serve(Connection& connection) {
  const std::string& data = connection.received;
  if (connection.fd < 0 || data.size() < kHandOverHeaderBytes) return;
  std::optional<size_t> length = hand_over_body_length(std::string_view(data).substr(0, kHandOverHeaderBytes));
  if (!length) {
    close(connection);
    return;
  }
  if (data.size() < kHandOverHeaderBytes + *length) return;  // more to come
  std::optional<HandOver> message = decode_hand_over(std::string_view(data).substr(kHandOverHeaderBytes, *length));
  if (message) {
    // Sent before the handler runs, so a slow or failing handler does not keep the other process
    // waiting.
    send(connection.fd, &kHandOverAck, 1, MSG_NOSIGNAL);
    // The caller is GLib's C code, which an exception must not pass through.
    try {
      if (on_hand_over_) on_hand_over_(std::move(message->args), std::move(message->cwd));
    } catch (...) {
      std::fprintf(stderr, "[platform] the hand-over handler failed\n");
    }
  }
  close(connection);
}

// Can be called again without effect, because each id and the descriptor are reset. The watch is
// removed before the descriptor is closed, so GLib does not poll a number that may be reused.
void SingleInstance::close(Connection& connection) {
  if (connection.watch != 0) g_source_remove(connection.watch);
  if (connection.timeout != 0) g_source_remove(connection.timeout);
  connection.watch = 0;
  connection.timeout = 0;
  if (connection.fd >= 0) ::close(connection.fd);
  connection.fd = -1;  // freed by the next sweep: we may be inside its callback
}

void SingleInstance::sweep_closed() {
  connections_.remove_if([](const auto& connection) { return connection->fd < 0; });
}

}  // namespace tessel::platform::gtk
