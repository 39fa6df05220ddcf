// Finding the web view runtime: the override folder, and its absence.
#include <gtest/gtest.h>

#include <fstream>

#include "host/platform/win32/webview_runtime.h"
#include "host/platform/win32/win32_platform.h"

namespace tessel::platform::win32 {
namespace {

// The override variable belongs to the whole process, so it is cleared after each test; otherwise
// the next test would search this folder too.
class RuntimeFolder : public ::testing::Test {
 protected:
  void TearDown() override {
    SetEnvironmentVariableW(kRuntimeFolderVariable, nullptr);
    std::error_code error;
    // The error code overload keeps a failed clean-up from throwing out of TearDown.
    std::filesystem::remove_all(folder_, error);
  }
  // The process id keeps parallel runs of the test program out of each other's folder.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("tessel-runtime-" + std::to_string(GetCurrentProcessId()));
};

TEST_F(RuntimeFolder, TheOverrideFolderIsUsedWhenItHoldsTheClient) {
  const auto client = client_dll_candidates(folder_).front();
  std::filesystem::create_directories(client.parent_path());
  // The search only asks for a regular file, so text is enough to be found. Loading it must then
  // fail, which the second half relies on.
  std::ofstream(client) << "not a real library";
  SetEnvironmentVariableW(kRuntimeFolderVariable, folder_.c_str());
  const auto runtime = find_webview_runtime();
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->client_dll, client);
  EXPECT_TRUE(runtime->fixed_version);

  std::string error;
  EXPECT_FALSE(load_environment_entry(*runtime, error));
  EXPECT_NE(error.find("could not be loaded"), std::string::npos) << error;

  Status failure = Status::ok();
  // The same load failure must reach the caller of the platform factory with its reason.
  EXPECT_EQ(make_win32_platform(&failure), nullptr);
  EXPECT_NE(failure.text().find("could not be loaded"), std::string::npos) << failure.text();
}

TEST_F(RuntimeFolder, WithoutARuntimeThePlatformSaysSo) {
  SetEnvironmentVariableW(kRuntimeFolderVariable, folder_.c_str());  // an empty folder
  // The override folder does not switch off the registry search, so an installed runtime would
  // still be found and the expected failure could not occur.
  if (find_webview_runtime()) GTEST_SKIP() << "a web view runtime is installed here";
  Status failure = Status::ok();
  EXPECT_EQ(make_win32_platform(&failure), nullptr);
  EXPECT_EQ(failure.text(), "the web view runtime is not installed");
}

}  // namespace
}  // namespace tessel::platform::win32
