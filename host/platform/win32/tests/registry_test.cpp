// The theme read and the Run-key autostart on the real registry calls.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "host/platform/win32/autostart.h"
#include "host/platform/win32/system_theme.h"
#include "host/platform/win32/tests/scratch_key.h"

namespace tessel::platform::win32 {
namespace {

using testing::ScratchKey;

// Writes values below a scratch key and checks what the theme read and `Autostart` make of them;
// both take their root key as a parameter, so the usual subkey paths work there. Autostart counts
// as enabled when the Run value starts this program and the approval value does not switch it off.
// enable() writes the first and lifts the second, disable() removes the Run value.
// register_entry() has to come first, as the state is `failed` until then.
TEST(SystemTheme, OnlyTheDwordZeroMeansDark) {
  struct Case {
    const char* name;
    DWORD type;
    std::string bytes;
    bool dark;
  };
  const DWORD zero = 0, one = 1, two = 2;
  const uint64_t qword_zero = 0;
  const std::wstring text_zero = L"0";
  // The explicit length keeps zero bytes; built as a C string, the DWORD 0 would come out empty.
  auto raw = [](const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); };
  // The string, QWORD and binary rows spell zero as well, so only their type can make them light.
  // The string's 4 bytes are the digit and its terminator, two bytes each.
  const Case cases[] = {
      {"DWORD 0", REG_DWORD, raw(&zero, 4), true},        {"DWORD 1", REG_DWORD, raw(&one, 4), false},
      {"DWORD 2", REG_DWORD, raw(&two, 4), false},        {"string \"0\"", REG_SZ, raw(text_zero.c_str(), 4), false},
      {"QWORD 0", REG_QWORD, raw(&qword_zero, 8), false}, {"binary 0", REG_BINARY, raw(&zero, 4), false},
  };
  for (const Case& c : cases) {
    // A fresh key for each row, so a value from the row before cannot stand in for one that was
    // not written.
    ScratchKey root;
    root.set(kPersonalizeKey, kAppsUseLightTheme, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    EXPECT_EQ(apps_use_dark_theme(root.get()), c.dark) << c.name;
  }
  ScratchKey empty;
  EXPECT_FALSE(apps_use_dark_theme(empty.get())) << "missing value";
}

// A missing value and one too long for the buffer both come back as "(none)". On success
// RegGetValueW has terminated the text, so the buffer converts directly.
std::wstring run_value(HKEY root, const std::wstring& name) {
  std::array<wchar_t, 1024> buffer{};
  // In bytes, not characters: 1024 wchar_t make 2048.
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
    return L"(none)";
  return buffer.data();
}

TEST(Autostart, EnableWritesTheQuotedProgramWithTheOneArgumentAndDisableRemovesIt) {
  ScratchKey root;
  Autostart autostart(L"com.tessel.app", root.get(), L"C:\\Program Files\\Tessel\\tessel.exe");
  EXPECT_EQ(autostart.state(), AutostartState::failed) << "before registration";
  autostart.register_entry("--autostart");
  EXPECT_EQ(autostart.state(), AutostartState::disabled);

  ASSERT_TRUE(autostart.enable());
  // The program path holds a space; without the quotes the command line could be split after
  // C:\Program.
  EXPECT_EQ(run_value(root.get(), L"com.tessel.app"), L"\"C:\\Program Files\\Tessel\\tessel.exe\" --autostart");
  EXPECT_EQ(autostart.state(), AutostartState::enabled);

  ASSERT_TRUE(autostart.disable());
  EXPECT_EQ(run_value(root.get(), L"com.tessel.app"), L"(none)");
  EXPECT_EQ(autostart.state(), AutostartState::disabled);
  EXPECT_TRUE(autostart.disable()) << "disabling twice is no failure";
}

TEST(Autostart, TheUsersStartupSwitchDecidesAndEnablingLiftsIt) {
  ScratchKey root;
  Autostart autostart(L"com.tessel.app", root.get(), L"C:\\Tessel\\tessel.exe");
  autostart.register_entry("--autostart");
  ASSERT_TRUE(autostart.enable());

  // The first byte decides: 0x03 reads as off here, while 0x02 and 0x06 read as on below. The
  // other bytes are arbitrary and must not matter.
  const std::array<unsigned char, 12> switched_off{0x03, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01};
  root.set(kStartupApprovedKey, L"com.tessel.app", REG_BINARY, switched_off.data(), switched_off.size());
  EXPECT_EQ(autostart.state(), AutostartState::disabled) << "switched off in the start-up settings";

  // The Run value was there all along, so writing it again would not be enough; enable() must also
  // change the approval value.
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.state(), AutostartState::enabled);
  std::array<unsigned char, 12> approval{};
  DWORD size = approval.size();
  ASSERT_EQ(RegGetValueW(root.get(), kStartupApprovedKey, L"com.tessel.app", RRF_RT_REG_BINARY, nullptr,
                         approval.data(), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(approval[0], 0x02);

  // The one initializer sets the first byte, and the other eleven become zero.
  const std::array<unsigned char, 12> switched_on{0x06};
  root.set(kStartupApprovedKey, L"com.tessel.app", REG_BINARY, switched_on.data(), switched_on.size());
  EXPECT_EQ(autostart.state(), AutostartState::enabled);
}

TEST(Autostart, AnEntryThatStartsAnotherCopyIsNotEnabled) {
  ScratchKey root;
  const std::wstring other = L"\"D:\\Old\\tessel.exe\" --autostart";
  // The size is in bytes and includes the terminator: 31 characters plus one, two bytes each, make
  // 64.
  root.set(kRunKey, L"com.tessel.app", REG_SZ, other.c_str(), static_cast<DWORD>((other.size() + 1) * 2));
  Autostart autostart(L"com.tessel.app", root.get(), L"C:\\Tessel\\tessel.exe");
  autostart.register_entry("--autostart");
  EXPECT_EQ(autostart.state(), AutostartState::disabled);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(run_value(root.get(), L"com.tessel.app"), L"\"C:\\Tessel\\tessel.exe\" --autostart");

  const DWORD number = 1;
  // Setting the value replaces its type along with its data, so the entry enabled just above no
  // longer holds a command.
  root.set(kRunKey, L"com.tessel.app", REG_DWORD, &number, sizeof number);
  EXPECT_EQ(autostart.state(), AutostartState::disabled) << "a value of another type";
}

TEST(Autostart, DefaultsToThisProcessExecutable) {
  ScratchKey root;
  Autostart autostart(L"com.tessel.app", root.get());
  autostart.register_entry("--autostart");
  // No program was passed, so the command names the running test executable. Its path varies,
  // which leaves only the opening quote and the end of the command to check.
  const std::wstring command = autostart.command();
  EXPECT_EQ(command.front(), L'"');
  EXPECT_NE(command.find(L".exe\" --autostart"), std::wstring::npos) << std::string(command.begin(), command.end());
}

}  // namespace
}  // namespace tessel::platform::win32
