// The tray icon in the notification area with its menu and check items.
#include <gtest/gtest.h>

#include <array>

#include "host/platform/win32/notify_tray.h"
#include "host/platform/win32/win32_platform.h"
#include "host/shell/tray_icons.h"

namespace tessel::platform::win32 {
namespace {

// Reads one item's text by position and returns it as UTF-8, so it compares directly with the
// literals of this test.
std::string menu_text(HMENU menu, int position) {
  std::array<wchar_t, 64> text{};
  GetMenuStringW(menu, position, text.data(), text.size(), MF_BYPOSITION);
  std::wstring wide(text.data());
  // Length -1 makes the call count the terminator, which the string must not hold. "退出" measures 7
  // bytes, so the string gets 6, and the second call writes the seventh onto the string's own
  // closing null.
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr) - 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), static_cast<int>(utf8.size() + 1), nullptr, nullptr);
  return utf8;
}

// A position without an item gives a state with all bits set and would read as checked, so the
// item count is asserted first.
bool checked(HMENU menu, int position) { return GetMenuState(menu, position, MF_BYPOSITION) & MF_CHECKED; }

TEST(Tray, TheIconCarriesTheMenuAndAnswersClicks) {
  auto platform = make_win32_platform_without_web_views();
  int activations = 0;
  std::vector<std::string> chosen;
  TraySpec spec;
  spec.id = "tessel-tray";
  spec.tooltip = "Tessel";
  spec.png_image = shell::tray_image(false);
  spec.items = {{"show", "显示主窗口", false, false},
                {"autostart", "开机启动", true, true},
                {"snap", "边缘吸附", true, false},
                {"quit", "退出", false, false}};
  spec.on_activate = [&] { ++activations; };
  spec.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  Status status = Status::ok();
  auto tray = platform->create_tray(spec, &status);
  ASSERT_TRUE(tray) << status.text();
  // The cast reaches the menu and the message window, which the test drives without a real mouse.
  auto* icon = static_cast<NotifyTray*>(tray.get());

  HMENU menu = icon->menu();
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  const char* texts[] = {"显示主窗口", "开机启动", "边缘吸附", "退出"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(menu_text(menu, i), texts[i]);
  EXPECT_FALSE(checked(menu, 0));
  EXPECT_TRUE(checked(menu, 1));
  EXPECT_FALSE(checked(menu, 2));

  EXPECT_TRUE(tray->set_checked("snap", true));
  EXPECT_TRUE(tray->set_checked("autostart", false));
  EXPECT_TRUE(checked(menu, 2));
  EXPECT_FALSE(checked(menu, 1));
  EXPECT_FALSE(tray->set_checked("nothing", true));

  // Left button released and double click activate; the rest does not.
  const HWND window = icon->message_window();
  // SendMessageW returns only after the window procedure has handled the message, so the counter
  // can be read straight after the loop. Of the five messages two count, hence 2.
  for (UINT mouse : {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MBUTTONUP})
    SendMessageW(window, NotifyTray::kCallbackMessage, 1, mouse);
  EXPECT_EQ(activations, 2);

  SendMessageW(window, WM_COMMAND, icon->command_of("snap"), 0);
  SendMessageW(window, WM_COMMAND, icon->command_of("quit"), 0);
  // No item has this command number, so it must not add a third entry to `chosen`.
  SendMessageW(window, WM_COMMAND, 9999, 0);
  EXPECT_EQ(chosen, (std::vector<std::string>{"snap", "quit"}));

  EXPECT_TRUE(tray->set_image(shell::tray_image(true)));
  EXPECT_FALSE(tray->set_image("not a png")) << "the old image stays";
  // Removing twice must do no harm.
  tray->remove();
  tray->remove();
}

TEST(Tray, AnUndecodableImageFailsWithAReason) {
  auto platform = make_win32_platform_without_web_views();
  TraySpec spec;
  // Starts like a PNG but cannot be decoded, so no tray may come back and the status must name the
  // image.
  spec.png_image = "\x89PNG broken";
  Status status = Status::ok();
  EXPECT_EQ(platform->create_tray(spec, &status), nullptr);
  EXPECT_FALSE(status.is_ok());
  EXPECT_NE(status.text().find("tray image"), std::string::npos);
}

}  // namespace
}  // namespace tessel::platform::win32
