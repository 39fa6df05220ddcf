/*
 * Serves HTTP over TCP with one coroutine per connection. accept_loop() gives each admitted socket
 * to one of several single-threaded event loops; there serve_connection() reads requests, asks
 * hooks.lane_of() where hooks.handle() should run, and writes the result as a body, a file or a
 * chunked stream. Handlers may run on pool threads, but socket work stays on the connection's
 * loop, so the connection counts and stream lists are what State's mutex has to guard. stop()
 * halts loops and pools before it destroys what their coroutines use.
 */
#include "backend/server/http_engine.h"

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "backend/server/byte_ranges.h"
#include "backend/server/work_pool.h"
#include "backend/util/log.h"
#include "shared/thread_annotations.h"

namespace tessel::backend {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Makes co_await return the error code beside the result instead of throwing, so a dropped
// connection is handled by an ordinary check.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kReadChunk = 4096;
// The most file content a connection holds in memory at a time, whatever the file's size.
constexpr std::size_t kFileChunk = 256 * 1024;
// After refusing a request whose body is still coming, read and drop this
// much for this long so the client sees the answer instead of a reset.
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
constexpr std::chrono::seconds kDrainTime{2};

// Wakes one stream's coroutine from any thread, and closes it when the
// owner's stream limit is exceeded.
struct StreamControl {
  explicit StreamControl(const asio::any_io_executor& executor) : timer(executor) {}

  // `woken` is set before anything is posted, so a wake that arrives while the coroutine is
  // writing is found at its next check. The lock is held across the post: once stop() has cleared
  // `alive`, no post can still be on its way to a loop about to be destroyed. The weak pointer
  // keeps a queued post from prolonging the control's life.
  void wake(const std::shared_ptr<StreamControl>& self) {
    woken = true;
    MutexLock lock(mutex);
    if (!alive) return;
    asio::post(timer.get_executor(), [weak = std::weak_ptr<StreamControl>(self)] {
      if (auto control = weak.lock()) control->timer.cancel();
    });
  }

  asio::steady_timer timer;  // used on the connection's strand only
  // Consumed by send_stream() just before it would sleep.
  std::atomic<bool> woken{false};
  // Must be set before wake(), so that the woken coroutine finds it in its loop condition.
  std::atomic<bool> closed{false};
  // Where both are held, State::mutex is taken first, as in add_stream() and stop(); wake() must
  // therefore not take State::mutex.
  Mutex mutex;
  // False once the engine stops: nothing may be posted then.
  bool alive TESSEL_GUARDED_BY(mutex) = true;
};

// Applied to header names, which may not be empty. Values are checked for line breaks alone, so an
// empty value is still written.
bool is_safe_header_text(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos && !text.empty();
}

// Without a length the body is announced as chunked, and the caller has to write the chunks and
// the final empty one.
std::string serialize_head(int status, const Headers& headers, std::optional<std::uint64_t> length, bool keep_alive,
                           bool http10) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
  head += std::string(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status))));
  head += "\r\n";
  for (const auto& [name, value] : headers) {
    // A value that could split the head is never written.
    if (!is_safe_header_text(name) || value.find_first_of("\r\n") != std::string::npos) continue;
    head += name + ": " + value + "\r\n";
  }
  if (length) {
    // Answers with these statuses have no body, so no length is announced for them.
    if (status != 204 && status != 304 && !(status >= 100 && status < 200)) {
      head += "Content-Length: " + std::to_string(*length) + "\r\n";
    }
  } else {
    head += "Transfer-Encoding: chunked\r\n";
  }
  // HTTP/1.1 connections persist by default and need no header for it; an HTTP/1.0 client has to
  // be told.
  if (!keep_alive) {
    head += "Connection: close\r\n";
  } else if (http10) {
    head += "Connection: keep-alive\r\n";
  }
  head += "\r\n";
  return head;
}

// Whose turn a request counts to: its session when it has one (the
// Authorization header, kept only as a hash), else its address.
std::string client_of(const Request& req) {
  const auto found = req.headers.find("Authorization");
  if (found != req.headers.end() && !found->second.empty()) {
    // The "s" and "a" prefixes keep a session hash and an address from ever forming the same key.
    return "s" + std::to_string(std::hash<std::string>{}(found->second));
  }
  return "a" + req.remote_addr;
}

// hardware_concurrency() may return 0, which `at_least` covers. It also raises a configured value:
// 1 with a minimum of 2 gives 2.
std::size_t threads_or_cores(std::size_t configured, std::size_t at_least) {
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::max(at_least, configured != 0 ? configured : cores);
}

// 0: close without an answer (timeouts, the client went away).
int refusal_status(const error_code& error) {
  if (error == http::error::header_limit) return 431;
  if (error == http::error::body_limit) return 413;
  // Errors from outside the HTTP parser, such as timeouts and socket failures, get no answer.
  if (error.category() != http::make_error_code(http::error::bad_field).category()) return 0;
  if (error == http::error::end_of_stream || error == http::error::partial_message) return 0;
  return 400;  // malformed framing: bad lines, conflicting lengths, …
}

}  // namespace

struct HttpEngine::State {
  ServerLimits limits;
  EngineHooks hooks;
  // One event loop per connection-serving thread, each connection on one of
  // them for its whole life, so nothing needs a strand. Threads sharing one
  // loop wake each other for nearly every event: measured on a light read,
  // ≈ 5 thread switches and twice the CPU time per request on these
  // threads (≈ 100 µs against ≈ 50 µs).
  std::vector<std::unique_ptr<asio::io_context>> loops;
  // Keeps each loop's run() from returning while the loop has nothing to do.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  std::size_t next_loop = 0;  // the accepting coroutine's only
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<asio::thread_pool> blocking;
  std::unique_ptr<WorkPool> workers;
  std::vector<std::thread> threads;

  Mutex mutex;
  std::size_t open TESSEL_GUARDED_BY(mutex) = 0;
  std::unordered_map<std::string, std::size_t> per_address TESSEL_GUARDED_BY(mutex);
  // Open streams by owner, oldest first, so the front is the one to close when the limit is
  // exceeded.
  std::map<std::string, std::list<std::shared_ptr<StreamControl>>> streams TESSEL_GUARDED_BY(mutex);
  // Also holds streams already pushed out of `streams` but not yet finished, so that stop()
  // reaches their controls too.
  std::set<std::shared_ptr<StreamControl>> all_streams TESSEL_GUARDED_BY(mutex);

  // Counts a connection in, or returns false at either limit. Each success must be matched by one
  // release().
  bool admit(const std::string& address) {
    MutexLock lock(mutex);
    std::size_t& from_address = per_address[address];
    if (open >= limits.max_connections || from_address >= limits.max_connections_per_address) {
      // The lookup above created the entry; a refused address with no open connection must not
      // leave it in the map.
      if (from_address == 0) per_address.erase(address);
      return false;
    }
    ++open;
    ++from_address;
    return true;
  }

  void release(const std::string& address) {
    MutexLock lock(mutex);
    --open;
    if (--per_address[address] == 0) per_address.erase(address);
  }

  // Adds the new stream first and then closes the oldest ones: with a limit of 3, a fourth stream
  // ends the first. The closed stream's own coroutine writes its ending and calls remove_stream().
  void add_stream(const std::string& owner, const std::shared_ptr<StreamControl>& control) {
    MutexLock lock(mutex);
    auto& list = streams[owner];
    list.push_back(control);
    all_streams.insert(control);
    while (list.size() > limits.max_streams_per_user) {
      const std::shared_ptr<StreamControl> oldest = list.front();
      list.pop_front();
      oldest->closed = true;
      oldest->wake(oldest);
    }
  }

  // A stream pushed out by add_stream() is no longer in its owner's list; removing it there again
  // does nothing.
  void remove_stream(const std::string& owner, const std::shared_ptr<StreamControl>& control) {
    MutexLock lock(mutex);
    all_streams.erase(control);
    const auto found = streams.find(owner);
    if (found == streams.end()) return;
    found->second.remove(control);
    if (found->second.empty()) streams.erase(found);
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> on_worker(const std::string& client, std::function<void()> work);
  asio::awaitable<void> serve_connection(tcp::socket socket, std::string remote);
  asio::awaitable<void> refuse(beast::tcp_stream& stream, beast::flat_buffer& buffer, int status, const Request& req,
                               bool drain);
  asio::awaitable<bool> write_all(beast::tcp_stream& stream, std::string_view data);
  asio::awaitable<bool> send(beast::tcp_stream& stream, const Request& req, Response& res, bool keep_alive,
                             bool http10);
  asio::awaitable<bool> send_file(beast::tcp_stream& stream, const Request& req, Response& res, bool keep_alive,
                                  bool http10);
  asio::awaitable<void> send_stream(beast::tcp_stream& stream, Response& res, bool http10);
};

namespace {

// Returns the slot taken by admit() on every way out of serve_connection(), also when the
// suspended coroutine is destroyed. Create one only after admit() has succeeded.
class Admission {
 public:
  Admission(HttpEngine::State& state, std::string address) : state_(state), address_(std::move(address)) {}
  ~Admission() { state_.release(address_); }
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

 private:
  HttpEngine::State& state_;
  std::string address_;
};

// Also used on a head that failed to parse, so it copies whatever fields have arrived. `target`
// stays as sent; only the part before "?" is decoded into `path`.
void fill_head(Request& req, const http::request<http::string_body>& message) {
  req.method = std::string(message.method_string());
  req.target = std::string(message.target());
  const std::size_t question = req.target.find('?');
  req.path = decode_url(std::string_view(req.target).substr(0, question), false);
  if (question != std::string::npos) req.params = parse_query(std::string_view(req.target).substr(question + 1));
  for (const auto& field : message) {
    req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
  }
}

}  // namespace

// Picks the loop before accepting, so the socket belongs to it from the start. With three loops,
// successive accepts use loops 0, 1, 2 and 0 again.
asio::awaitable<void> HttpEngine::State::accept_loop() {
  for (;;) {
    asio::io_context& loop = *loops[next_loop++ % loops.size()];
    auto [error, socket] = co_await acceptor->async_accept(asio::any_io_executor(loop.get_executor()), use_tuple);
    if (error) {
      if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
      // Out of descriptors or the like: pause instead of spinning.
      asio::steady_timer pause(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
      co_await pause.async_wait(use_tuple);
      continue;
    }
    error_code ignored;
    const tcp::endpoint remote = socket.remote_endpoint(ignored);
    std::string address = remote.address().to_string(ignored);
    // Over the limit, the connection is closed without an HTTP answer, before a coroutine or
    // buffer is spent on it.
    if (!admit(address)) {
      socket.close(ignored);
      continue;
    }
    const auto executor = socket.get_executor();
    asio::co_spawn(executor, serve_connection(std::move(socket), std::move(address)), asio::detached);
  }
}

// Suspends the connection's coroutine while `work` runs on the pool, leaving the loop free for
// other connections. The caller stays suspended until then, so `work` may refer to its local
// variables.
asio::awaitable<void> HttpEngine::State::on_worker(const std::string& client, std::function<void()> work) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&](auto handler) {
        // The coroutine resumes on its own executor once the work is done;
        // until then the I/O context counts it as pending.
        auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
        auto pending = asio::make_work_guard(asio::get_associated_executor(*waiting));
        workers->submit(client, [waiting, pending, work = std::move(work)] {
          work();
          // Posted and not called directly, as resuming here would run the connection's socket
          // code on the worker's thread.
          asio::post(pending.get_executor(), [waiting] { std::move (*waiting)(); });
        });
      },
      asio::use_awaitable);
}

// Returns false on an error or timeout, after which the connection is unusable. Each call starts a
// fresh deadline, so a long file or stream is limited per piece and not as a whole.
asio::awaitable<bool> HttpEngine::State::write_all(beast::tcp_stream& stream, std::string_view data) {
  stream.expires_after(limits.write_timeout);
  auto [error, written] = co_await asio::async_write(stream, asio::buffer(data.data(), data.size()), use_tuple);
  co_return !error;
}

// Always announces the end of the connection, since the rest of a refused request cannot be told
// apart from a next one. If the hook throws, the answer goes out with an empty body.
asio::awaitable<void> HttpEngine::State::refuse(beast::tcp_stream& stream, beast::flat_buffer& buffer, int status,
                                                const Request& req, bool drain) {
  Response res;
  res.status = status;
  try {
    hooks.refuse(status, req, res);
  } catch (...) {
    res.body.clear();
  }
  const std::string answer = serialize_head(res.status, res.headers, res.body.size(), false, false) + res.body;
  if (!co_await write_all(stream, answer)) co_return;
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  if (!drain) co_return;
  std::size_t drained = 0;
  // Set once, before the loop, so it limits the whole drain and a client sending slowly cannot
  // extend it.
  stream.expires_after(kDrainTime);
  while (drained < kDrainBytes) {
    buffer.clear();
    auto [error, n] = co_await stream.async_read_some(buffer.prepare(kReadChunk), use_tuple);
    if (error) break;
    drained += n;
  }
}

// Handles one connection's requests strictly one after another, until an error, a refusal, a
// stream or the keep-alive limit ends it. `admission` is declared first and so destroyed last: the
// slot is given back only after the socket is closed.
asio::awaitable<void> HttpEngine::State::serve_connection(tcp::socket socket, std::string remote) {
  Admission admission(*this, remote);
  error_code ignored;
  // Heads and bodies are written at once, but a small answer must never
  // wait for the client's delayed ACK either.
  socket.set_option(tcp::no_delay(true), ignored);
  const tcp::endpoint local = socket.local_endpoint(ignored);
  const tcp::endpoint peer = socket.remote_endpoint(ignored);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer(limits.max_header_bytes + kReadChunk);

  for (std::size_t served = 0;; ++served) {
    // Bytes of a further request may have arrived with the previous one; those are parsed at once,
    // without waiting on the socket.
    if (buffer.size() == 0) {
      // Waiting for a request to begin: the idle keep-alive time.
      stream.expires_after(served == 0 ? limits.header_timeout : limits.keep_alive_timeout);
      auto [error, n] = co_await stream.async_read_some(buffer.prepare(kReadChunk), use_tuple);
      if (error) co_return;
      buffer.commit(n);
    }

    Request req;
    req.remote_addr = remote;
    req.remote_port = peer.port();
    req.local_addr = local.address().to_string(ignored);
    req.local_port = local.port();

    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
    parser.body_limit(limits.max_body_bytes);
    // One deadline for the whole head, not renewed by each read, so sending it byte by byte gains
    // no time.
    stream.expires_after(limits.header_timeout);
    auto [header_error, header_bytes] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
    if (header_error) {
      const int status = refusal_status(header_error);
      if (status == 0) co_return;
      // What was read so far (a too-large announced body fails only once
      // every header is in), so the refusal still gets its CORS headers.
      fill_head(req, parser.get());
      co_await refuse(stream, buffer, status, req, status == 413);
      co_return;
    }
    fill_head(req, parser.get());
    if (req.headers.size() > limits.max_header_count) {
      co_await refuse(stream, buffer, 431, req, true);
      co_return;
    }
    // Already done when the request has no body.
    if (!parser.is_done()) {
      const auto expect = parser.get().find(http::field::expect);
      // Such a client holds back its body until told to go on, so this is written only after the
      // head has passed its checks.
      if (expect != parser.get().end() && beast::iequals(expect->value(), "100-continue")) {
        if (!co_await write_all(stream, "HTTP/1.1 100 Continue\r\n\r\n")) co_return;
      }
      stream.expires_after(limits.body_timeout);
      auto [body_error, body_bytes] = co_await http::async_read(stream, buffer, parser, use_tuple);
      if (body_error) {
        const int status = refusal_status(body_error);
        if (status != 0) co_await refuse(stream, buffer, status, req, status == 413);
        co_return;
      }
    }
    req.body = std::move(parser.get().body());
    const bool http10 = parser.get().version() == 10;
    // With a maximum of 100, the request with `served` at 99 is answered with "Connection: close".
    const bool keep_alive = parser.get().keep_alive() && served + 1 < limits.keep_alive_max_requests;

    Response res;
    // An immediate handler runs on the event loop's thread and holds up every connection on that
    // loop until it returns. The other two lanes suspend only this connection, so `req` and `res`
    // stay valid for the handler's references.
    switch (hooks.lane_of(req)) {
      case HandlerLane::immediate: hooks.handle(req, res); break;
      case HandlerLane::worker: co_await on_worker(client_of(req), [&] { hooks.handle(req, res); }); break;
      case HandlerLane::blocking:
        co_await asio::co_spawn(
            blocking->get_executor(),
            [&]() -> asio::awaitable<void> {
              hooks.handle(req, res);
              co_return;
            },
            asio::use_awaitable);
        break;
    }
    if (res.stream) {
      // A stream is the connection's last answer.
      buffer = beast::flat_buffer();  // idle streams hold no read buffer
      co_await send_stream(stream, res, http10);
      co_return;
    }
    // A failed write or a last answer ends the loop; the shutdown below then tells the client that
    // nothing more follows.
    if (!co_await send(stream, req, res, keep_alive, http10) || !keep_alive) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<bool> HttpEngine::State::send(beast::tcp_stream& stream, const Request& req, Response& res,
                                              bool keep_alive, bool http10) {
  if (res.file) co_return co_await send_file(stream, req, res, keep_alive, http10);
  // A HEAD answer still announces the length the body would have had.
  const bool head_only = req.method == "HEAD" || res.status == 204 || res.status == 304;
  std::string answer = serialize_head(res.status, res.headers, res.body.size(), keep_alive, http10);
  if (!head_only) answer += res.body;
  co_return co_await write_all(stream, answer);
}

// Returns whether the connection can serve another request; false after a partly sent file,
// because the announced length was not met.
asio::awaitable<bool> HttpEngine::State::send_file(beast::tcp_stream& stream, const Request& req, Response& res,
                                                   bool keep_alive, bool http10) {
  const std::uint64_t size = res.file->size();
  std::uint64_t first = 0;
  std::uint64_t length = size;
  res.set_header("Accept-Ranges", "bytes");
  // Ranges apply only to a plain 200. With size 1000, "bytes=200-299" becomes a 206 of 100 bytes
  // with "bytes 200-299/1000".
  if (res.status == 200) {
    const RangeChoice range = choose_range(req.get_header_value("Range"), size);
    if (range.kind == RangeChoice::Kind::unsatisfiable) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.headers.erase("Content-Type");
      co_return co_await write_all(stream, serialize_head(416, res.headers, 0, keep_alive, http10));
    }
    if (range.kind == RangeChoice::Kind::partial) {
      res.status = 206;
      first = range.first;
      length = range.last - range.first + 1;
      res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                          std::to_string(size));
    }
  }
  if (!co_await write_all(stream, serialize_head(res.status, res.headers, length, keep_alive, http10))) {
    co_return false;
  }
  if (req.method == "HEAD") co_return true;
  // Sized for the smaller of answer and chunk. A length of 600 KiB is sent as 256, 256 and 88 KiB;
  // a length of 0 skips the loop.
  std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, kFileChunk)), '\0');
  for (std::uint64_t sent = 0; sent < length;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - sent, chunk.size()));
    // A file that shrank meanwhile ends the connection: a short answer is
    // visible to the client, a padded one would not be.
    if (res.file->read(first + sent, chunk.data(), want) != want) co_return false;
    if (!co_await write_all(stream, std::string_view(chunk.data(), want))) co_return false;
    sent += want;
  }
  co_return true;
}

// Alternates between asking the stream for its next step and sleeping until the step's wait runs
// out or a wake cancels it. The connection is not reused afterwards.
asio::awaitable<void> HttpEngine::State::send_stream(beast::tcp_stream& stream, Response& res, bool http10) {
  if (!co_await write_all(stream, serialize_head(res.status, res.headers, std::nullopt, false, http10))) co_return;
  auto control = std::make_shared<StreamControl>(stream.get_executor());
  // The stream's waker holds only a weak pointer, so it may be called after this connection has
  // ended and then does nothing.
  res.stream->set_waker([weak = std::weak_ptr<StreamControl>(control)] {
    if (auto strong = weak.lock()) strong->wake(strong);
  });
  add_stream(res.stream_owner, control);
  bool ended = false;
  while (!control->closed) {
    StreamStep step;
    try {
      step = res.stream->next();
    } catch (const std::exception& error) {
      log_line("[backend]", std::string("stream failed: ") + error.what());
      break;  // no final chunk: the client sees the stream broken
    }
    if (step.kind == StreamStep::Kind::end) {
      ended = true;
      break;
    }
    if (step.kind == StreamStep::Kind::data) {
      // A chunk of size zero would mark the end of the body.
      if (step.data.empty()) continue;
      char size[32];
      // Chunk sizes are hexadecimal: 26 bytes of data are framed by "1a" and a line break before,
      // and a line break after.
      const int size_length = std::snprintf(size, sizeof size, "%zx\r\n", step.data.size());
      step.data.insert(0, size, static_cast<std::size_t>(size_length));
      step.data += "\r\n";
      if (!co_await write_all(stream, step.data)) break;
      continue;
    }
    // A wake since the last check means there may be new data, so next() is asked again. One that
    // comes after this check posts its cancel to this same loop, where it cannot run before the
    // wait below has begun, so it is not lost either.
    if (control->woken.exchange(false)) continue;
    // Lifts the deadline left by the last write while the stream is idle; write_all() sets a new
    // one.
    stream.expires_never();
    control->timer.expires_after(step.wait);
    co_await control->timer.async_wait(use_tuple);
  }
  remove_stream(res.stream_owner, control);
  // The final chunk marks a complete body, so it is sent after a normal end or a close by the
  // stream limit, but not after a failure.
  if (ended || control->closed) co_await write_all(stream, "0\r\n\r\n");
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// Only stores the settings; the port is bound and the threads are created by start().
HttpEngine::HttpEngine(ServerLimits limits, EngineHooks hooks) : state_(std::make_unique<State>()) {
  state_->limits = limits;
  state_->hooks = std::move(hooks);
}

HttpEngine::~HttpEngine() { stop(); }

int HttpEngine::start(const std::string& host, int port) {
  State& s = *state_;
  // Loops exist from here until stop() clears them, which is how both methods tell that the engine
  // is running.
  if (!s.loops.empty()) throw std::logic_error("server already started");
  // Each open connection is a descriptor; the default soft limit of 1024
  // would cap the server far below its connection limit.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const std::size_t io_threads = threads_or_cores(s.limits.io_threads, 1);
  // The argument tells Asio that a single thread will run this loop.
  for (std::size_t i = 0; i < io_threads; ++i) s.loops.push_back(std::make_unique<asio::io_context>(1));
  error_code error;
  const asio::ip::address address = asio::ip::make_address(host, error);
  if (error) throw std::runtime_error("cannot listen on " + host + ": not an IP address");
  s.acceptor = std::make_unique<tcp::acceptor>(*s.loops.front());
  const tcp::endpoint endpoint(address, static_cast<std::uint16_t>(port));
  s.acceptor->open(endpoint.protocol(), error);
  // SO_REUSEADDR allows a quick restart; no SO_REUSEPORT, which would let a
  // second backend bind the same port and take half the requests.
  if (!error) s.acceptor->set_option(asio::socket_base::reuse_address(true), error);
  if (!error) s.acceptor->bind(endpoint, error);
  if (!error) s.acceptor->listen(asio::socket_base::max_listen_connections, error);
  // Clearing the loops lets start() be tried again and makes stop() return at once.
  if (error) {
    s.acceptor.reset();
    s.loops.clear();
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                             " (address in use or not available)");
  }
  // Asked from the socket, because for port 0 the system picks the number.
  const int bound = s.acceptor->local_endpoint().port();
  s.blocking = std::make_unique<asio::thread_pool>(std::max<std::size_t>(1, s.limits.blocking_threads));
  s.workers = std::make_unique<WorkPool>(threads_or_cores(s.limits.worker_threads, 2), s.limits.heavy_request);
  // Spawned after the pools exist, as the first request may need them. Nothing is accepted before
  // the threads below run the loop.
  asio::co_spawn(*s.loops.front(), s.accept_loop(), asio::detached);
  for (const auto& loop : s.loops) {
    // A loop without connections yet must not return at once.
    s.keep_running.push_back(asio::make_work_guard(*loop));
    s.threads.emplace_back([&s, &io = *loop] {
      // Named so per-thread CPU figures (top -H, perf, the benchmark) tell
      // connection work from handler work.
      pthread_setname_np(pthread_self(), "tessel-io");
      // An exception from a handler leaves run() without stopping the loop, so it can be entered
      // again and the other connections go on. A normal return means stop() was called.
      for (;;) {
        try {
          io.run();
          return;
        } catch (const std::exception& failure) {
          log_line("[backend]", std::string("connection failure: ") + failure.what());
        }
      }
    });
  }
  return bound;
}

// Must not be called from one of the engine's own I/O threads, which would then have to join
// itself.
void HttpEngine::stop() {
  State& s = *state_;
  // Also makes a second call harmless, such as the destructor's after an explicit stop().
  if (s.loops.empty()) return;
  for (const auto& loop : s.loops) loop->stop();
  for (std::thread& thread : s.threads) thread.join();
  s.threads.clear();
  // The pools end while the loops still exist, since a task that finishes posts its completion to
  // one of them.
  s.blocking->stop();
  s.blocking->join();
  s.workers->stop();
  {
    MutexLock lock(s.mutex);
    // After this, a waker called from another thread returns without posting. Dropping the
    // references leaves the timers to the coroutines, so they are destroyed with the loops and not
    // after them.
    for (const auto& control : s.all_streams) {
      MutexLock control_lock(control->mutex);
      control->alive = false;
    }
    s.streams.clear();
    s.all_streams.clear();
  }
  // Abandoned work first: it holds coroutines whose sockets belong to the
  // I/O context.
  s.blocking.reset();
  s.workers.reset();
  s.acceptor.reset();
  s.keep_running.clear();
  // Destroys the connections still suspended on the loops; each gives its slot back through
  // release(), so the counters and the mutex must still exist here.
  s.loops.clear();
}

}  // namespace tessel::backend
