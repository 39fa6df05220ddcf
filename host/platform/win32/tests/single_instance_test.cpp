// Single instance between two real processes: the second start hands its
// arguments and working directory over and exits; the first is told.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/platform/win32/single_instance.h"
#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {
namespace {

// Plays the first start in this process and the second in a probe program, whose exit code tells
// the role it got. The probe's message goes to a window of the test thread, so `run_probe` must
// pump while it waits or the hand-over would time out. App ids contain the process id, which keeps
// parallel runs apart. `beside_this_test` trims its buffer to the length GetModuleFileNameW
// returns and swaps the file name.
std::filesystem::path beside_this_test(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return std::filesystem::path(path).parent_path() / name;
}

// Runs the probe and pumps this thread's messages until it exits.
DWORD run_probe(const std::string& app_id, const std::wstring& args) {
  std::wstring command =
      L"\"" + beside_this_test(L"" TESSEL_INSTANCE_PROBE).wstring() + L"\" " + to_wide(app_id) + L" " + args;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, hence the mutable buffer. The codes 100 to 102
  // mark failures of this function and stay clear of the probe's own 0 to 3.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 100;
  for (;;) {
    // WAIT_OBJECT_0 means the probe has ended, one more that messages have arrived. Anything else,
    // such as 20 seconds without either, stops the probe; its own claim gives up after 10.
    const DWORD waited = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 20'000, QS_ALLINPUT);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_OBJECT_0 + 1) {
      TerminateProcess(process.hProcess, 101);
      break;
    }
    // PeekMessageW also runs the window procedure for messages sent from other threads, such as
    // WM_COPYDATA; those never show up in `message`.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DWORD code = 102;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

// Tests in this process add a suffix of their own where they need a separate name.
std::string unique_app_id() { return "com.tessel.app.test-" + std::to_string(GetCurrentProcessId()); }

TEST(SingleInstance, ASecondStartHandsOverItsArgumentsAndTheFirstIsTold) {
  const std::string app_id = unique_app_id();
  std::vector<std::vector<std::string>> received_args;
  std::vector<std::string> received_cwd;
  SingleInstance first;
  ASSERT_EQ(first.claim(app_id, {}, "C:\\",
                        [&](std::vector<std::string> args, std::string cwd) {
                          received_args.push_back(std::move(args));
                          received_cwd.push_back(std::move(cwd));
                        }),
            InstanceRole::primary);

  // The quotes make "two words" a single argument in the probe's argv.
  EXPECT_EQ(run_probe(app_id, L"--autostart \"two words\""), 0u) << "the second start was handed over";
  // The hand-over is acted on after the sender was answered.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  // The delivery may have run inside run_probe or only in the loop above; either way there must be
  // exactly one.
  ASSERT_EQ(received_args.size(), 1u);
  EXPECT_EQ(received_args[0], (std::vector<std::string>{"--autostart", "two words"}));
  EXPECT_EQ(received_cwd[0], "C:\\probe-cwd");
}

TEST(SingleInstance, WithoutARunningInstanceTheStartIsPrimaryAndAfterItEndsAgain) {
  const std::string app_id = unique_app_id() + "-b";
  EXPECT_EQ(run_probe(app_id, L""), 1u);
  {
    // The scope ends the instance: its destructor closes the window and the mutex, and the name is
    // free again once the last handle is gone.
    SingleInstance first;
    ASSERT_EQ(first.claim(app_id, {}, "", nullptr), InstanceRole::primary);
  }
  EXPECT_EQ(run_probe(app_id, L""), 1u) << "the instance ended with its owner";
}

TEST(SingleInstance, AnInstanceThatNeverAnswersFailsTheHandOverInTime) {
  const std::string app_id = unique_app_id() + "-c";
  // Holds the name but has no window to answer on.
  HANDLE squatter = CreateMutexW(nullptr, FALSE, (L"Local\\" + to_wide(app_id) + L".instance").c_str());
  ASSERT_TRUE(squatter);
  SingleInstance second;
  const auto started = std::chrono::steady_clock::now();
  // The existing mutex sends claim() down the path of a second start, where it finds no window and
  // tries again every 50 ms until the 300 ms are used up.
  EXPECT_EQ(second.claim(app_id, {}, "", nullptr, std::chrono::milliseconds(300)), InstanceRole::hand_over_failed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  CloseHandle(squatter);
}

}  // namespace
}  // namespace tessel::platform::win32
