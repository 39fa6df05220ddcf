/*
 * Runs the backend inside the test process and talks to it over loopback, through httplib or
 * through a bare socket. Starting builds an App from the options and keeps the port it reports,
 * which the HTTP helpers then connect to, so a start must come before any request. The temp folder
 * and the manual clock belong to the fixture, not to the App, so stored data and the current time
 * survive a stop and a new start. Database checks bypass HTTP and read from the running App.
 */
#include "backend_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tessel::backend::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tessel-backend-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the path is
  // only known after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the content is flushed before the
  // function returns.
  std::ofstream(file, std::ios::binary) << content;
}

RawResponse raw_exchange(int port, const std::string& request) {
  const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
  if (socket_fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket_fd);
    throw std::runtime_error("connect failed");
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the data, so the loop resumes at the offset. MSG_NOSIGNAL turns a
    // write to a closed connection into an error return instead of a SIGPIPE that would end the
    // test process.
    const ssize_t n = send(socket_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string received;
  char buffer[8192];
  for (ssize_t n; (n = recv(socket_fd, buffer, sizeof buffer, 0)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  close(socket_fd);

  RawResponse response;
  const auto head_end = received.find("\r\n\r\n");
  // Without a blank line head_end is npos, so everything received becomes the head and the body
  // stays empty.
  response.head = received.substr(0, head_end);
  if (head_end != std::string::npos) response.body = received.substr(head_end + 4);
  // "HTTP/1.1 " takes 9 characters and the code 3, hence the minimum of 12. Anything else leaves
  // the status at 0.
  if (received.starts_with("HTTP/1.1 ") && received.size() >= 12) response.status = std::stoi(received.substr(9, 3));
  return response;
}

RawResponse raw_get(int port, const std::string& target) {
  // raw_exchange reads until the connection closes, so the request has to ask for that.
  return raw_exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

nlohmann::json json_body(const httplib::Result& result) {
  if (!result) return nlohmann::json::value_t::discarded;
  return nlohmann::json::parse(result->body, nullptr, false);
}

BackendTest::BackendTest() : clock_(std::make_shared<ManualClock>(kStartTime)) {}

AppOptions BackendTest::default_options() const {
  AppOptions options;
  options.port = 0;
  options.data_dir = data_.path() / "data";
  options.default_account = DefaultAccount{kOwnerEmail, kOwnerPassword};
  options.password_cost = PasswordHashCost::minimal();
  options.clock = clock_;
  options.limits.io_threads = 4;
  return options;
}

void BackendTest::start(AppOptions options) {
  app_ = std::make_unique<App>(std::move(options));
  port_ = app_->start();
}

// The null check lets a test stop the backend itself before TearDown does so again.
void BackendTest::stop() {
  if (app_) app_->stop();
  app_.reset();
}

httplib::Client BackendTest::client() const {
  httplib::Client http("127.0.0.1", port_);
  http.set_connection_timeout(5);
  http.set_read_timeout(10);
  return http;
}

httplib::Result BackendTest::post_json(const std::string& path, const std::string& body,
                                       const httplib::Headers& headers) const {
  return client().Post(path.c_str(), headers, body, "application/json");
}

httplib::Result BackendTest::sign_in_result(const std::string& email, const std::string& password,
                                            bool remember) const {
  const nlohmann::json body{{"email", email}, {"password", password}, {"remember", remember}};
  return post_json("/api/auth/login", body.dump());
}

std::string BackendTest::sign_in(bool remember) const {
  const auto result = sign_in_result(kOwnerEmail, kOwnerPassword, remember);
  // ASSERT macros need a void function, so a failure is recorded here and an empty token returned.
  EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no answer");
  const nlohmann::json body = json_body(result);
  return body.is_object() ? body.value("token", "") : "";
}

httplib::Result BackendTest::me(const std::string& token) const { return client().Get("/api/auth/me", bearer(token)); }

std::string BackendTest::query_text(const std::string& sql) {
  // Locals are destroyed in reverse order, so the statement goes before the session it came from.
  // No row and an empty text both give "".
  auto session = app_->database().lock();
  Statement statement = session->prepare(sql);
  return statement.step() ? statement.column_text(0) : std::string();
}

}  // namespace tessel::backend::testing
