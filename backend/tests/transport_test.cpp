// The transport every module shares: JSON bodies and their limits, the
// {"error": "…"} shape of every failure, CORS.
#include <gtest/gtest.h>

#include "backend/server/api_error.h"
#include "backend/server/cors.h"
#include "backend/server/http_server.h"
#include "backend/server/respond.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

using TransportTest = BackendTest;

// Depth 2 gives {"a":{"a":1}}: one opening per level, the number 1 in the middle, then as many
// closing braces.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  text += std::string(static_cast<std::size_t>(depth), '}');
  return text;
}

TEST_F(TransportTest, BadBodiesAnswer400WithAChineseMessage) {
  // The run of 100000 open brackets is also incomplete JSON, yet the answer names the nesting, so
  // the depth limit must strike before the parser reaches the end. Depths 65 and 64 mark both
  // sides of that limit.
  const std::pair<std::string, std::string> cases[] = {
      {"", "请求格式错误"},
      {"{", "请求格式错误"},
      {"email=a&password=b", "请求格式错误"},
      {R"({"email":"a@b.c","password":"x",})", "请求格式错误"},
      {"{\"email\":\"\xff\xfe\",\"password\":\"x\"}", "请求格式错误"},  // not UTF-8
      {R"({"email":"a@b.c","password":"x"} trailing)", "请求格式错误"},
      {std::string(100000, '['), "请求内容嵌套过深"},
      {nested_objects(65), "请求内容嵌套过深"},
      // 64 levels is still accepted as JSON; the login then misses its fields.
      {nested_objects(64), "请输入邮箱"},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(body.substr(0, 60));
    const auto result = post_json("/api/auth/login", body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    // Compares the whole object, so an extra field such as a parser detail would fail too.
    EXPECT_EQ(json_body(result), (nlohmann::json{{"error", message}}));
  }
  // A well-formed form post is refused for its content type with 415, not reported as broken JSON
  // with 400.
  const std::string form = "--xx\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\na@b.c\r\n--xx--\r\n";
  const auto multipart = client().Post("/api/auth/login", form, "multipart/form-data; boundary=xx");
  ASSERT_TRUE(multipart);
  EXPECT_EQ(multipart->status, 415);
  EXPECT_EQ(json_body(multipart), (nlohmann::json{{"error", "请求内容类型必须为 application/json"}}));
}

TEST_F(TransportTest, OversizedBodyAnswers413) {
  // One byte more than 1 MiB, 1,048,577 in all. Blanks alone are no valid JSON either, so 413
  // shows that the size is judged before the content.
  const std::string body(1024 * 1024 + 1, ' ');
  const auto result = post_json("/api/auth/login", body);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 413);
  EXPECT_EQ(json_body(result), (nlohmann::json{{"error", "请求内容过大"}}));

  // A chunked body is counted as it arrives.
  std::string chunked =
      "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::string chunk(256 * 1024, ' ');
  // Hexadecimal 40000 is 262,144 bytes, or 256 KiB. Four chunks make exactly 1 MiB and the fifth
  // goes past it, with no Content-Length to warn the server.
  for (int i = 0; i < 5; ++i) chunked += "40000\r\n" + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  const RawResponse chunked_answer = raw_exchange(port_, chunked);
  EXPECT_EQ(chunked_answer.status, 413);
  // With exceptions turned off, a body that is not JSON parses to a discarded value and fails the
  // comparison instead of throwing.
  EXPECT_EQ(nlohmann::json::parse(chunked_answer.body, nullptr, false), (nlohmann::json{{"error", "请求内容过大"}}));

  // The server is still fine afterwards.
  EXPECT_EQ(sign_in_result(kOwnerEmail, kOwnerPassword)->status, 200);
}

TEST_F(TransportTest, UnknownApiPathsAnswerJson404) {
  const auto get = client().Get("/api/no-such-thing");
  const auto post = post_json("/api/no-such-thing", "{}");
  // The login path exists for POST; a GET on it is answered like an unknown path, with 404 and not
  // 405.
  const auto wrong_method = client().Get("/api/auth/login");
  // The list holds pointers because an httplib result can be moved but not copied.
  for (const auto* result : {&get, &post, &wrong_method}) {
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->status, 404);
    EXPECT_EQ(json_body(*result), (nlohmann::json{{"error", "接口不存在"}}));
  }
  // Without --ui nothing is served outside the API either.
  const auto page = client().Get("/checkin");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 404);
  EXPECT_EQ(json_body(page), (nlohmann::json{{"error", "资源不存在"}}));
}

TEST_F(TransportTest, HealthAnswersOk) {
  const auto result = client().Get("/api/health");
  ASSERT_TRUE(result);
  EXPECT_EQ(json_body(result), (nlohmann::json{{"ok", true}}));
}

TEST(CorsOrigins, OnlyTheAppAndLoopbackDevelopmentOriginsAreAllowed) {
  const std::pair<std::string, bool> cases[] = {
      {"tessel://localhost", true},
      {"http://localhost", true},
      {"http://localhost:5173", true},
      {"http://127.0.0.1:3001", true},
      {"tessel://localhost:1", false},
      {"tessel://localhost.evil.example", false},
      {"https://localhost:5173", false},
      {"http://localhost.evil.example", false},
      {"http://localhost:5173.evil.example", false},
      {"http://localhost:123456", false},
      {"http://localhost:", false},
      {"http://127.0.0.1@evil.example", false},
      {"http://127.0.0.2:3001", false},
      {"https://evil.example", false},
      {"null", false},
      {"", false},
  };
  for (const auto& [origin, allowed] : cases) {
    EXPECT_EQ(is_allowed_origin(origin), allowed) << origin;
  }
}

TEST_F(TransportTest, PreflightIsAnsweredForAllowedOriginsOnly) {
  // The headers a browser sends by itself before a cross-origin POST that carries a token and
  // JSON.
  const httplib::Headers preflight_from_app{{"Origin", "tessel://localhost"},
                                            {"Access-Control-Request-Method", "POST"},
                                            {"Access-Control-Request-Headers", "authorization,content-type"}};
  const auto allowed = client().Options("/api/auth/login", preflight_from_app);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 204);
  // The origin is echoed back by name; a "*" would fail here.
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "tessel://localhost");
  const std::string methods = allowed->get_header_value("Access-Control-Allow-Methods");
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
    EXPECT_NE(methods.find(method), std::string::npos) << method;
  }
  const std::string headers = allowed->get_header_value("Access-Control-Allow-Headers");
  // The search is case-sensitive, so these names have to appear in lower case in the answer.
  EXPECT_NE(headers.find("authorization"), std::string::npos);
  EXPECT_NE(headers.find("content-type"), std::string::npos);

  const auto refused = client().Options(
      "/api/auth/login", {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(refused);
  // Without this header the browser withholds the answer from the page, so its absence is the
  // refusal; the status is left unchecked.
  EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(refused->has_header("Access-Control-Allow-Headers"));
}

TEST_F(TransportTest, AnswersCarryTheAllowedOriginEvenOnErrors) {
  // A browser hides any cross-origin answer that lacks the header, errors included, so the page
  // could not even show the message of a 401.
  const httplib::Headers from_dev_page{{"Origin", "http://127.0.0.1:5173"}};
  const auto unauthorized = client().Get("/api/auth/me", from_dev_page);
  ASSERT_TRUE(unauthorized);
  EXPECT_EQ(unauthorized->status, 401);
  EXPECT_EQ(unauthorized->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:5173");

  // 2 MiB is refused for its size, so the header must also be on answers that are not the login's
  // own result.
  const auto too_large =
      client().Post("/api/auth/login", from_dev_page, std::string(2 * 1024 * 1024, ' '), "application/json");
  ASSERT_TRUE(too_large);
  EXPECT_EQ(too_large->status, 413);
  EXPECT_EQ(too_large->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:5173");

  const auto other_site = client().Get("/api/auth/me", {{"Origin", "https://evil.example"}});
  ASSERT_TRUE(other_site);
  EXPECT_FALSE(other_site->has_header("Access-Control-Allow-Origin"));
}

ServerLimits limits_with_workers(std::size_t threads) {
  ServerLimits limits;
  // Sets io_threads, despite the function's name; worker_threads keeps its default.
  limits.io_threads = threads;
  return limits;
}

// Handlers of later modules fail in ways the auth routes never do.
TEST(HttpServerFailures, NoHandlerExceptionEscapesAndInternalsStayHidden) {
  HttpServer server(limits_with_workers(4));
  server.get("/api/boom/std",
             [](const Request&, Response&) { throw std::runtime_error("sqlite: disk I/O error at /secret/path"); });
  // An int is not a std::exception, so a handler that catches only that type would let it escape.
  server.get("/api/boom/other", [](const Request&, Response&) { throw 42; });
  server.post("/api/boom/conflict", [](const Request&, Response& res) {
    // This complete answer is already in place when the exception comes. Appending the error to it
    // would give broken JSON and a second Content-Type, which the checks below rule out.
    respond_json(res, {{"half", "written"}});  // replaced, not appended to
    throw ApiError::conflict("项目已被他人修改");
  });
  const int port = server.start("127.0.0.1", 0);
  httplib::Client http("127.0.0.1", port);

  for (const char* path : {"/api/boom/std", "/api/boom/other"}) {
    const auto result = http.Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 500);
    // The exact comparison with the general message proves that neither the exception's text nor
    // the path in it reached the client.
    EXPECT_EQ(json_body(result), (nlohmann::json{{"error", kMessageInternal}}));
    EXPECT_EQ(result->get_header_value_count("Content-Type"), 1u);
  }
  const auto conflict = http.Post("/api/boom/conflict", "{}", "application/json");
  ASSERT_TRUE(conflict);
  // Unlike the two exceptions above, ApiError is meant for the client: its own status and message
  // are passed on as they are.
  EXPECT_EQ(conflict->status, 409);
  EXPECT_EQ(json_body(conflict), (nlohmann::json{{"error", "项目已被他人修改"}}));
  EXPECT_EQ(conflict->get_header_value_count("Content-Type"), 1u);
  server.stop();
}

TEST(HttpServerPort, ASecondServerCannotTakeABusyPort) {
  HttpServer first(limits_with_workers(2));
  // Port 0 lets the system pick a free port, and start returns the real number, which the other
  // two servers then ask for by name.
  const int port = first.start("127.0.0.1", 0);
  HttpServer second(limits_with_workers(2));
  // The clash must surface as an exception from start. If both servers could bind the port,
  // connections might reach either one.
  EXPECT_THROW(second.start("127.0.0.1", port), std::runtime_error);
  first.stop();
  // Once free, the port can be taken again at once.
  HttpServer third(limits_with_workers(2));
  // start returns the port it bound, so with a fixed port the result equals the argument.
  EXPECT_EQ(third.start("127.0.0.1", port), port);
}

}  // namespace
}  // namespace tessel::backend::testing
