// The host on the in-memory desktop, with a fresh settings folder per test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "host/host.h"
#include "host/identity.h"
#include "host/platform/sim/sim_platform.h"

namespace tessel::host {

namespace fs = std::filesystem;
using platform::sim::SimPlatform;

// The generator is static, so it is seeded once and successive calls in one process continue a
// single random sequence. The caller has to delete the folder.
inline fs::path fresh_folder() {
  static std::mt19937_64 rng{std::random_device{}()};
  fs::path dir = fs::temp_directory_path() / ("tessel-host-test-" + std::to_string(rng()));
  fs::create_directories(dir);
  return dir;
}

// Binary mode keeps line endings as stored, which matters to tests comparing the whole text. A
// file that cannot be opened reads as an empty string.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_folder();
    sim_.set_settings_folder(root_);
    sim_.add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0});
  }
  void TearDown() override {
    // The host goes first, so that it is no longer running when its settings folder is deleted.
    host_.reset();
    fs::remove_all(root_);
  }
  fs::path settings_dir() const { return root_ / kAppIdentifier; }
  fs::path settings_file() const { return settings_dir() / "shell-config.json"; }
  // Call this before start(), which reads the file. The temporary stream closes at the end of the
  // statement, so the text is on disk on return.
  void write_settings(const std::string& text) {
    fs::create_directories(settings_dir());
    std::ofstream(settings_file(), std::ios::binary) << text;
  }
  // Claims the instance, creates the main window and then starts, in the order the host expects.
  // The role is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  platform::Status start(const std::vector<std::string>& args = {}) {
    // The poller is ticked by hand: no thread races the test's desktop.
    host_ = std::make_unique<Host>(
        sim_,
        [](std::string_view path) {
          return platform::SchemeResponse{200, "text/plain", {}, std::string(path)};
        },
        std::chrono::milliseconds::zero());
    EXPECT_EQ(host_->claim_instance(args, "/"), platform::InstanceRole::primary);
    host_->create_main_window();
    return host_->start(args);
  }
  // Valid only once the main window has been created, since the pointer is dereferenced unchecked.
  platform::sim::SimWindowState& main() { return *sim_.state_of(kMainWindowLabel); }

  SimPlatform sim_;
  fs::path root_;
  std::unique_ptr<Host> host_;
};

}  // namespace tessel::host
