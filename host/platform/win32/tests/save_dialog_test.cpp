// The save dialog of the save_file command on the real IFileSaveDialog
// (under Wine: its own implementation on the virtual display), driven the
// way a user would: the dialog is found among the process's windows and
// its Save or Cancel button pressed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "host/platform/win32/save_dialog.h"
#include "host/platform/win32/win32_platform.h"

namespace tessel::platform::win32 {
namespace {

// Inspects a freshly made dialog without showing it, then has the platform show one on its running
// loop. The modal dialog keeps the loop thread busy, so a helper thread polls for its window and
// posts a button press to it. The answer reaches the callback, which stores it and quits the loop;
// the checks follow once the loop has ended and the helper is joined.
TEST(SaveDialog, SuggestsTheNameAndAsksBeforeReplacingAFile) {
  auto platform = make_win32_platform_without_web_views();  // the loop thread's apartment
  HRESULT failure = S_OK;
  auto dialog = make_save_dialog(L"导出 2026-12.json", &failure);
  ASSERT_TRUE(dialog) << std::hex << failure;
  CoText name;
  ASSERT_EQ(dialog->GetFileName(name.out()), S_OK);
  EXPECT_STREQ(name.get(), L"导出 2026-12.json");
  FILEOPENDIALOGOPTIONS options = 0;
  ASSERT_EQ(dialog->GetOptions(&options), S_OK);
  EXPECT_TRUE(options & FOS_OVERWRITEPROMPT);
  EXPECT_TRUE(options & FOS_FORCEFILESYSTEM);
}

// Passed through EnumWindows as its LPARAM: takes the process to match in and brings the window
// out, null if none matched.
struct FoundDialog {
  DWORD process = GetCurrentProcessId();
  HWND window = nullptr;
};

// Returning FALSE ends the enumeration at the first match. "#32770" is the class of system dialogs
// in general, so a visible message box of this process would match as well.
BOOL CALLBACK find_dialog(HWND window, LPARAM data) {
  auto& found = *reinterpret_cast<FoundDialog*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // A longer class name is cut to 15 characters, which still cannot equal the six of "#32770".
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (process == found.process && IsWindowVisible(window) && std::wstring_view(name) == L"#32770") {
    found.window = window;
    return FALSE;
  }
  return TRUE;
}

// Presses `button` of the first save dialog the process shows.
std::thread press_when_shown(int button, std::atomic<bool>& pressed) {
  // `button` is copied because the parameter is gone once this function returns; `pressed` belongs
  // to the caller and must outlive the thread.
  return std::thread([button, &pressed] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      FoundDialog found;
      EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&found));
      if (found.window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it finish laying out
        // Posted, not sent, so the helper does not wait while the dialog handles the press. The
        // message is the one a click on the button would cause: its id in the low word, BN_CLICKED
        // in the high one.
        PostMessageW(found.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        pressed = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

TEST(SaveDialog, ThePlatformAnswersWithTheChosenPathOrNoneWhenCancelled) {
  // A random number makes an existing file of that name unlikely; otherwise the overwrite question
  // would appear, and nothing here answers it.
  const std::string name = "tessel-export-" + std::to_string(std::random_device{}()) + ".json";
  struct Case {
    int button;
    bool saves;
  };
  for (const Case c : {Case{IDCANCEL, false}, Case{IDOK, true}}) {
    auto platform = make_win32_platform_without_web_views();
    Status status = Status::ok();
    WindowSpec spec;
    spec.label = "main";
    spec.title = "Tessel";
    spec.width = 323;
    spec.height = 574;
    ASSERT_TRUE(platform->create_window(spec, &status)) << status.text();

    std::atomic<bool> pressed{false};
    bool answered = false;
    std::optional<std::filesystem::path> chosen;
    // Queued now and run once run() pumps, so the dialog opens on a live loop.
    platform->post([&] {
      platform->choose_save_path("main", name, [&](std::optional<std::filesystem::path> path) {
        answered = true;
        chosen = std::move(path);
        // Without this run() would not return, so it is needed for a cancelled dialog too.
        platform->quit(0);
      });
    });
    std::thread presser = press_when_shown(c.button, pressed);
    const Status ended = platform->run();
    // Joined before the ASSERTs, which leave the test early on failure: destroying a thread that
    // is still joinable terminates the process.
    presser.join();
    EXPECT_TRUE(ended.is_ok()) << ended.text();
    ASSERT_TRUE(pressed) << "no save dialog was shown";
    ASSERT_TRUE(answered);
    if (!c.saves) {
      EXPECT_FALSE(chosen) << "cancelled";
      continue;
    }
    ASSERT_TRUE(chosen) << "saved";
    // The name is plain ASCII, so widening it character by character is exact.
    EXPECT_EQ(chosen->filename().wstring(), std::filesystem::path(std::wstring(name.begin(), name.end())).wstring());
    EXPECT_TRUE(chosen->is_absolute()) << chosen->wstring().size();
  }
}

}  // namespace
}  // namespace tessel::platform::win32
