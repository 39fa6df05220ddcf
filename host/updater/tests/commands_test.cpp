// The updater's host commands through the command registry: answers as
// JSON, rejections as {kind, message} with the updater's error text, work
// off the caller's thread.
#include <gtest/gtest.h>

#include <future>

#include "host/updater/tests/update_server_fixture.h"
#include "host/updater/updater_commands.h"

namespace tessel::updater::testing {
namespace {

using nlohmann::json;

// Sends the updater's commands through a command registry against a test update server and checks
// the answers. The fixture starts one updater per test and registers its commands. call() then
// turns the callback-style dispatch into a blocking step whose Reply holds the success flag, the
// raw JSON text and the thread that answered. Calls within a test build on each other: an apply
// needs an earlier check, and a rollback needs an earlier apply.
struct Reply {
  bool ok = false;
  std::string payload;
  std::thread::id thread;

  // A rejection's kind and message.
  std::string kind() const { return json::parse(payload).at("kind"); }
  std::string message() const { return json::parse(payload).at("message"); }
};

class UpdaterCommands : public UpdateServerTest {
 public:
  void SetUp() override {
    UpdateServerTest::SetUp();
    updater_ = start();
    register_updater_commands(registry_, *updater_);
  }

  Reply call(const std::string& command, const std::string& args = "{}") {
    // A promise can only be moved, so it is held by a shared pointer; that keeps the callback
    // copyable and the promise alive on whichever thread answers. The callback may run only once,
    // since a second set_value would throw.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    registry_.dispatch({"main", command, args}, [promise](bool ok, const std::string& payload) {
      promise->set_value({ok, payload, std::this_thread::get_id()});
    });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready) << command;
    return future.get();
  }

  // Declared before the updater and so destroyed after it: the registry still exists while the
  // updater ends.
  host::CommandRegistry registry_;
  std::unique_ptr<Updater> updater_;
};

TEST_F(UpdaterCommands, AnswerAndRejectAsThePagesExpect) {
  for (const char* name :
       {"hotswap_notify_ready", "hotswap_check", "hotswap_apply", "hotswap_rollback", "hotswap_current_version",
        "hotswap_download", "hotswap_activate", "hotswap_configure", "hotswap_get_config", "hotswap_history"})
    EXPECT_TRUE(registry_.has(name)) << name;

  // Must come before any check, while nothing is pending.
  const Reply refused = call("hotswap_apply");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.kind(), "no_pending");
  EXPECT_EQ(refused.message(), "no pending update \xE2\x80\x94 call check first");
  EXPECT_NE(refused.thread, std::this_thread::get_id()) << "runs on a background task";

  publish(5);
  const Reply checked = call("hotswap_check");
  ASSERT_TRUE(checked.ok) << checked.payload;
  EXPECT_EQ(json::parse(checked.payload)["sequence"], 5);
  const Reply applied = call("hotswap_apply");
  ASSERT_TRUE(applied.ok) << applied.payload;
  // The payload is JSON text, so a string result keeps its quotes.
  EXPECT_EQ(applied.payload, "\"0.3.5\"");
  EXPECT_EQ(call("hotswap_notify_ready").payload, "null");
  EXPECT_EQ(json::parse(call("hotswap_current_version").payload),
            json({{"version", "0.3.5"}, {"sequence", 5}, {"binary_version", "0.2.1"}, {"active", true}}));
  const json history = json::parse(call("hotswap_history").payload);
  ASSERT_TRUE(history.is_array());
  // The last event is still "apply" although hotswap_notify_ready was answered: no page has loaded
  // the new bundle, so that call confirmed nothing.
  EXPECT_EQ(history.back()["event"], "apply");
  EXPECT_EQ(history.back()["version"], "0.3.5");
  const Reply rolled = call("hotswap_rollback");
  EXPECT_TRUE(rolled.ok);
  EXPECT_EQ(rolled.payload, "null");
  // Sequence 5 was the only bundle, so rolling back leaves none active.
  EXPECT_EQ(json::parse(call("hotswap_current_version").payload)["active"], false);
}

TEST_F(UpdaterCommands, ConfigureChecksItsArguments) {
  EXPECT_EQ(call("hotswap_configure", R"({"channel":"beta","headers":{"X-Tessel":"1"}})").payload, "null");
  // The endpoint was not passed to hotswap_configure and keeps the fixture's value.
  EXPECT_EQ(json::parse(call("hotswap_get_config").payload),
            json({{"channel", "beta"}, {"endpoint", settings().endpoint}, {"headers", {{"X-Tessel", "1"}}}}));
  struct Case {
    const char* args;
    const char* kind;
    const char* error;
  };
  // A wrong argument type is refused as invalid_arguments; values of the right shape but with
  // unusable content are refused as configuration.
  const Case cases[] = {
      {R"({"endpoint":5})", "invalid_arguments",
       "invalid arguments for hotswap_configure: argument `endpoint` must be a string"},
      {R"({"headers":{"X":5}})", "configuration", "configuration error: header X must be a string"},
      {R"({"headers":{"X":"a\r\nHost: evil"}})", "configuration",
       "configuration error: header X holds a control character"},
      {R"({"endpoint":"file:///etc/passwd"})", "configuration",
       "configuration error: invalid endpoint URL: unsupported URL scheme \"file\""},
  };
  for (const Case& c : cases) {
    const Reply reply = call("hotswap_configure", c.args);
    ASSERT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.kind(), c.kind) << c.args;
    EXPECT_EQ(reply.message(), c.error);
  }
  // The four refused calls changed nothing: the header from the first call is still there.
  EXPECT_EQ(json::parse(call("hotswap_get_config").payload)["headers"], json({{"X-Tessel", "1"}}));
}

TEST_F(UpdaterCommands, AfterShutDownCommandsAreRefusedNotLost) {
  updater_->shut_down();
  const Reply reply = call("hotswap_check");
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.kind(), "internal");
  EXPECT_EQ(reply.message(), "internal state error: the updater cannot start a background task");
}

}  // namespace
}  // namespace tessel::updater::testing
