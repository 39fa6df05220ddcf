#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "host/platform/gtk/hand_over_message.h"
#include "host/platform/gtk/single_instance.h"

namespace tessel::platform::gtk {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessel-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    socket_ = folder_ / "com.tessel.app.instance";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs `work` on another thread while this one turns the GLib loop, as the
  // running instance's event loop would.
  template <typename Work>
  auto while_serving(Work work) {
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    return result.get();
  }

  std::filesystem::path folder_;
  std::filesystem::path socket_;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsToTheFirst) {
  SingleInstance first;
  std::vector<std::vector<std::string>> received_args;
  std::vector<std::string> received_cwd;
  ASSERT_EQ(first.claim(socket_, {}, "/",
                        [&](std::vector<std::string> args, std::string cwd) {
                          received_args.push_back(std::move(args));
                          received_cwd.push_back(std::move(cwd));
                        }),
            InstanceRole::primary);

  for (int start = 0; start < 2; ++start) {
    InstanceRole role = while_serving([&] {
      SingleInstance second;
      return second.claim(socket_, {"--autostart", "x y"}, "/home/中", nullptr);
    });
    EXPECT_EQ(role, InstanceRole::handed_over);
  }
  ASSERT_EQ(received_args.size(), 2u);
  EXPECT_EQ(received_args[1], (std::vector<std::string>{"--autostart", "x y"}));
  EXPECT_EQ(received_cwd[1], "/home/中");
}

TEST_F(SingleInstanceTest, StaleSocketFileOfADeadInstanceIsReplaced) {
  std::ofstream(socket_) << "left by a crash";
  SingleInstance instance;
  EXPECT_EQ(instance.claim(socket_, {}, "/", nullptr), InstanceRole::primary);
  EXPECT_TRUE(std::filesystem::is_socket(socket_));
}

TEST_F(SingleInstanceTest, SilentRunningInstanceFailsTheHandOverInTime) {
  // A live instance (it holds the lock) that never answers.
  std::string lock_path = socket_.native() + ".lock";
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);

  auto started = std::chrono::steady_clock::now();
  SingleInstance second;
  EXPECT_EQ(second.claim(socket_, {}, "/", nullptr, 300ms), InstanceRole::hand_over_failed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  close(listener);
  close(lock);
}

TEST_F(SingleInstanceTest, MalformedMessagesAreIgnoredAndServingGoesOn) {
  SingleInstance first;
  int handed = 0;
  ASSERT_EQ(first.claim(socket_, {}, "/", [&](auto, auto) { ++handed; }), InstanceRole::primary);

  auto send_raw = [&](const std::string& bytes) {
    return while_serving([&] {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, socket_.c_str());
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
      char ack = 0;
      int got = static_cast<int>(recv(fd, &ack, 1, 0));  // 0: closed without an ack
      close(fd);
      return got;
    });
  };
  std::string not_json = "garbage!";
  EXPECT_EQ(send_raw(std::string("\0\0\0\x08", 4) + not_json), 0);
  EXPECT_EQ(send_raw(std::string("\x7f\xff\xff\xff", 4) + "x"), 0);  // announces too much
  EXPECT_EQ(send_raw(std::string("\0\0", 2)), 0);                    // cut short
  EXPECT_EQ(handed, 0);

  InstanceRole role = while_serving([&] {
    SingleInstance second;
    return second.claim(socket_, {"ok"}, "/", nullptr);
  });
  EXPECT_EQ(role, InstanceRole::handed_over);
  EXPECT_EQ(handed, 1);
}

}  // namespace
}  // namespace tessel::platform::gtk
