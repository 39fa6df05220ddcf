// The server under hostile clients, over loopback: each attack is refused
// or cut off within its limit, and the server keeps answering everyone else
// meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/server/respond.h"
#include "backend_fixture.h"
#include "powersync_test_support.h"

namespace tessel::backend::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One raw client connection with bounded waits.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Every raw connection comes from loopback, so a limit per address counts them all together.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  // A copy would close the same descriptor a second time, perhaps after the number had been
  // reused.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send_text(const std::string& text) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program. A partial send also counts as failure.
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Reads until `until` is in what was received, the peer closes, or the
  // time is up. Returns everything received so far.
  std::string read_until(const std::string& until, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Text already received is checked first, so a match from an earlier read returns without
    // touching the socket. The deadline covers the whole call: with 2000 ms allowed and 300 ms
    // used, the next poll waits at most 1700 ms.
    while (received_.find(until) == std::string::npos && !closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The cast drops fractions, so less than one millisecond left counts as time up.
      if (left <= 0ms) break;
      pollfd waiting{fd_, POLLIN, 0};
      if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[16384];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      // Zero is an orderly close and a negative value an error such as a reset; both mean the
      // server ended the connection. closed_ is never set back, so later calls return at once.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
  }
  // Whether the server closes the connection within `timeout`.
  bool closed_within(std::chrono::milliseconds timeout) {
    // The marker is a byte sequence that the answers here do not contain, so the read ends only on
    // close or timeout. Whatever the server still sends is drained on the way.
    read_until("\x01\x02never", timeout);
    return closed_;
  }
  // Needed between requests on one connection, or read_until would match the previous answer and
  // return at once.
  void forget_received() { received_.clear(); }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

int status_of(const std::string& answer) {
  // "HTTP/1.1 " is 9 characters long, so the code sits at positions 9 to 11: "HTTP/1.1 431 ..."
  // gives 431. An empty or cut-off answer gives 0, which no test expects.
  return answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

class ServerAttackTest : public SyncTest {
 protected:
  // The empty override keeps the inherited SetUp from running, so each test can choose its limits
  // before it starts the server.
  void SetUp() override {}

  // The limits are adjusted before start receives the options; a test calls this once, in place of
  // start.
  void start_with(const std::function<void(ServerLimits&)>& adjust) {
    AppOptions options = default_options();
    adjust(options.limits);
    start(options);
  }

  // Health answered on a fresh connection, quickly.
  void expect_others_answered(std::chrono::milliseconds within = 500ms) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to its next
    // line.
    const auto begin = Clock::now();
    const auto result = client().Get("/api/health");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_LT(Clock::now() - begin, within);
  }
};

TEST_F(ServerAttackTest, HeadersDribbledByteByByteAreCutOffAtTheHeaderTimeLimit) {
  start_with([](ServerLimits& limits) { limits.header_timeout = 1s; });
  // Far more dribblers than serving threads.
  std::vector<std::unique_ptr<RawConnection>> dribblers;
  for (int i = 0; i < 200; ++i) dribblers.push_back(std::make_unique<RawConnection>(port_));
  const std::string request = "GET /api/health HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  const auto begin = Clock::now();
  // Six pauses of 150 ms make about 900 ms, so the dribbling goes on for most of the 1 s header
  // limit. Each round also checks that 200 unfinished requests do not hold up a normal one.
  for (std::size_t byte = 0; byte < 6; ++byte) {
    for (auto& dribbler : dribblers) dribbler->send_text(request.substr(byte, 1));
    expect_others_answered();
    std::this_thread::sleep_for(150ms);
  }
  // The limit has to run from the start of the headers: if every byte renewed it, a patient client
  // could hold its connection for good.
  for (auto& dribbler : dribblers) EXPECT_TRUE(dribbler->closed_within(1500ms));
  // The connections are checked one after another with up to 1500 ms each, so this total shows
  // that they were cut off together and not in turn.
  EXPECT_LT(Clock::now() - begin, 4s);
  expect_others_answered();
}

TEST_F(ServerAttackTest, OversizedHeadersAre431AndTheConnectionEnds) {
  // Each request below breaks one limit only. The 64 KiB header exceeds 8 KiB with just two
  // headers, while the 41 small headers exceed 20 in well under 1 KiB.
  start_with([](ServerLimits& limits) {
    limits.max_header_bytes = 8 * 1024;
    limits.max_header_count = 20;
  });
  const std::string one_huge =
      "GET /api/health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n";
  std::string many = "GET /api/health HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 40; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
  many += "\r\n";
  for (const std::string& request : {one_huge, many}) {
    RawConnection connection(port_);
    connection.send_text(request);
    const std::string answer = connection.read_until("\r\n\r\n", 2s);
    EXPECT_EQ(status_of(answer), 431) << answer.substr(0, 80);
    EXPECT_TRUE(connection.closed_within(2s));
  }
  expect_others_answered();
}

TEST_F(ServerAttackTest, MalformedFramingIs400) {
  start();
  // Every case leaves the end or the meaning of the request in doubt: two different lengths, a
  // header line without a colon, a negative length, a version that is not a number.
  const std::string cases[] = {
      // Two lengths: which one a proxy in front believes is a smuggling hole.
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
      "Content-Length: 3\r\n\r\n{}",
      "GET /api/health HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n",
      "GET /api/health HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
      "GET /api/health HTTP/9.x\r\nHost: x\r\n\r\n",
  };
  for (const std::string& request : cases) {
    SCOPED_TRACE(request);
    RawConnection connection(port_);
    connection.send_text(request);
    EXPECT_EQ(status_of(connection.read_until("\r\n\r\n", 2s)), 400);
    // After broken framing nobody can tell where the next request would begin, so the connection
    // must not be reused.
    EXPECT_TRUE(connection.closed_within(2s));
  }
  expect_others_answered();
}

TEST_F(ServerAttackTest, ABodyAnnouncedTooLargeIsRefusedAtOnceAndOneNeverSentTimesOut) {
  start_with([](ServerLimits& limits) { limits.body_timeout = 1s; });
  RawConnection huge(port_);
  const auto begin = Clock::now();
  // The headers announce 1,000,000,000 bytes and no body follows, so the refusal can only rest on
  // Content-Length.
  huge.send_text(
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: 1000000000\r\n\r\n");
  // Reads up to the closing brace of the JSON error, because stopping at the blank line could miss
  // the message checked below.
  const std::string answer = huge.read_until("}", 2s);
  EXPECT_EQ(status_of(answer), 413);
  EXPECT_NE(answer.find("请求内容过大"), std::string::npos);
  // Half the 1 s body timeout, so an answer that came only once the wait for the body ran out
  // would fail here.
  EXPECT_LT(Clock::now() - begin, 500ms);

  RawConnection stalled(port_);
  // One byte of the announced 100 arrives and the rest never does, which leaves the body timeout
  // as the way out.
  stalled.send_text(
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: 100\r\n\r\n{");
  expect_others_answered();
  EXPECT_TRUE(stalled.closed_within(3s));
}

TEST_F(ServerAttackTest, KeptAliveRequestsAreNotDelayedByNagle) {
  start();
  RawConnection connection(port_);
  // HTTP/1.1 keeps the connection open unless told otherwise, so all 30 requests share one socket,
  // where the delay would show.
  const std::string request = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<std::chrono::microseconds> times;
  for (int i = 0; i < 30; ++i) {
    connection.forget_received();
    const auto begin = Clock::now();
    ASSERT_TRUE(connection.send_text(request));
    ASSERT_NE(connection.read_until("{\"ok\":true}", 2s).find("{\"ok\":true}"), std::string::npos);
    times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin));
  }
  // The median, element 15 of 30 once sorted, ignores a few slow rounds on a busy machine, while a
  // delay on every request would still raise it.
  std::sort(times.begin(), times.end());
  // Nagle against delayed ACK costs ≈ 40 ms per request.
  EXPECT_LT(times[times.size() / 2], 10ms);
}

TEST_F(ServerAttackTest, ConnectionsBeyondThePerAddressLimitAreClosedAndOthersStillServed) {
  start_with([](ServerLimits& limits) { limits.max_connections_per_address = 20; });
  std::vector<std::unique_ptr<RawConnection>> held;
  // Fills the limit of 20 exactly, so the next connection is the first one too many.
  for (int i = 0; i < 20; ++i) held.push_back(std::make_unique<RawConnection>(port_));
  // Accepted in order, so the held ones are counted before the next.
  std::this_thread::sleep_for(200ms);
  RawConnection extra(port_);
  EXPECT_TRUE(extra.closed_within(2s));
  // Destroying the holders closes their sockets. The pause after it lets the server notice, or the
  // health check could itself be turned away as over the limit.
  held.clear();
  std::this_thread::sleep_for(200ms);
  expect_others_answered();
}

class RangeTest : public ServerAttackTest {
 protected:
  void SetUp() override {
    const auto ui = data_.path() / "ui";
    write_file(ui / "index.html", "<!doctype html>");
    // The letters repeat every 26 bytes, so a slice that starts a byte early or late differs from
    // the expected text. At 1000 bytes the last valid position is 999.
    for (int i = 0; i < 1000; ++i) content_ += static_cast<char>('a' + i % 26);
    write_file(ui / "assets" / "app.js", content_);
    AppOptions options = default_options();
    // ui_dir has to be set before start, which is why this fixture fills the options itself
    // instead of using start_with.
    options.ui_dir = ui;
    start(options);
  }

  RawResponse get_range(const std::string& range) {
    return raw_exchange(port_,
                        "GET /assets/app.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " + range + "\r\n\r\n");
  }

  std::string content_;
};

TEST_F(RangeTest, OneRangeIsPartialSeveralGetTheWholeFileAndImpossibleOnesAre416) {
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  };
  // Builds "bytes=0-0,1-1,2-2" and so on up to 399-399: 400 ranges in one header, each of which
  // would need its own part if it were honoured.
  std::string bomb = "bytes=0-0";
  for (int i = 1; i < 400; ++i) bomb += "," + std::to_string(i) + "-" + std::to_string(i);
  // Three outcomes are covered. A satisfiable range gives 206, with its end clipped to the file,
  // so 900-5000 becomes 900-999. A well-formed range with no byte in the file, such as one
  // starting at 1000 or the last zero bytes, gives 416. A header that is reversed, in another
  // unit, too large to parse or a list is ignored, and the whole file comes with 200.
  const Case cases[] = {
      {"bytes=0-99", 206, "bytes 0-99/1000", content_.substr(0, 100)},
      {"bytes=990-", 206, "bytes 990-999/1000", content_.substr(990)},
      {"bytes=-5", 206, "bytes 995-999/1000", content_.substr(995)},
      {"bytes=900-5000", 206, "bytes 900-999/1000", content_.substr(900)},
      {"bytes=1000-", 416, "bytes */1000", ""},
      {"bytes=-0", 416, "bytes */1000", ""},
      {bomb, 200, "", content_},
      {"bytes=5-2", 200, "", content_},
      {"lines=1-2", 200, "", content_},
      {"bytes=99999999999999999999999-", 200, "", content_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range.substr(0, 40));
    const RawResponse answer = get_range(c.range);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    // An empty content_range marks the 200 cases, where this header is not checked.
    if (!c.content_range.empty()) {
      EXPECT_NE(answer.head.find("Content-Range: " + c.content_range + "\r\n"), std::string::npos) << answer.head;
    }
    // Also holds for 416, whose empty body must be announced as length 0.
    EXPECT_NE(answer.head.find("Content-Length: " + std::to_string(c.body.size()) + "\r\n"), std::string::npos);
  }
  expect_others_answered();
}

class StreamLimitTest : public ServerAttackTest {
 protected:
  void SetUp() override {
    start_with([](ServerLimits& limits) { limits.max_streams_per_user = 3; });
  }
};

TEST_F(StreamLimitTest, AUsersStreamsBeyondTheLimitCloseTheOldestAndOthersStillServed) {
  const Account account = owner();
  const std::string token = sync_token(account);
  std::vector<std::unique_ptr<StreamReader>> streams;
  // Waiting for a first completion before opening the next stream fixes their order. With a limit
  // of 3, stream 3 pushes out stream 0 and stream 4 pushes out stream 1.
  for (int i = 0; i < 5; ++i) {
    streams.push_back(open_stream(token, {{"client_id", "device-" + std::to_string(i)}}));
    ASSERT_TRUE(streams.back()->wait_for_completions(1)) << i;
  }
  // The two oldest were ended by the server; the three newest stay open.
  EXPECT_TRUE(streams[0]->wait_for_end(3s));
  EXPECT_TRUE(streams[1]->wait_for_end(3s));
  for (int i = 2; i < 5; ++i) EXPECT_FALSE(streams[i]->ended()) << i;
  expect_others_answered();
}

// A client whose requests never finish (or take very long) holds at most
// all workers but one; other clients and the health check are still served.
TEST(HandlerWorkers, ABusyClientLeavesAWorkerForOthersAndHealthNeedsNone) {
  ServerLimits limits;
  // With two workers, "all but one" means that a single client may occupy just one.
  limits.worker_threads = 2;
  HttpServer server(limits);
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::atomic<int> slow_started{0};
  server.get("/api/slow", [&](const Request&, Response& res) {
    ++slow_started;
    std::unique_lock lock(mutex);
    // The handler holds its worker until the test releases it; the 10 s bound keeps a failed test
    // from hanging. The predicate also lets requests that start after the release pass straight
    // through.
    changed.wait_for(lock, 10s, [&] { return released; });
    respond_json(res, {{"slow", true}});
  });
  server.get("/api/quick", [](const Request&, Response& res) { respond_json(res, {{"quick", true}}); });
  const int port = server.start("127.0.0.1", 0);
  // All connections share the loopback address, so the bearer token is what sets one client apart
  // from another.
  const auto request = [](const std::string& path, const std::string& token) {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n";
  };

  std::vector<std::unique_ptr<RawConnection>> busy;
  for (int i = 0; i < 3; ++i) {
    busy.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(busy.back()->send_text(request("/api/slow", "busy")));
  }
  // Polls for up to 2 s (200 times 10 ms) until a slow handler holds a worker; before that the
  // quick request would prove nothing.
  for (int i = 0; i < 200 && slow_started < 1; ++i) std::this_thread::sleep_for(10ms);

  RawConnection other(port);
  other.send_text(request("/api/quick", "other"));
  EXPECT_EQ(status_of(other.read_until("quick", 3s)), 200);
  // Three slow requests were sent under one token, yet one runs and two wait, although the second
  // worker was free for them.
  EXPECT_EQ(slow_started.load(), 1) << "one client ran on every worker";

  // With both workers held (the other client blocks too), the health check
  // is still answered on the connection threads.
  RawConnection second(port);
  second.send_text(request("/api/slow", "second"));
  for (int i = 0; i < 200 && slow_started < 2; ++i) std::this_thread::sleep_for(10ms);
  // No health route is registered on this server, so HttpServer answers the path itself, without a
  // worker.
  RawConnection health(port);
  health.send_text("GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(status_of(health.read_until("\"ok\"", 3s)), 200);

  {
    // Setting the flag under the mutex keeps a handler from missing the wake-up between its check
    // and its sleep.
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  for (auto& connection : busy) EXPECT_EQ(status_of(connection->read_until("slow", 5s)), 200);
  // Three from "busy" and one from "second": the queued requests were delayed, not dropped.
  EXPECT_EQ(slow_started.load(), 4);
  // `server` is declared before the mutex and the flag its handlers capture, so its destructor
  // runs after they are gone; stopping it here comes while they still exist.
  server.stop();
}

}  // namespace
}  // namespace tessel::backend::testing
