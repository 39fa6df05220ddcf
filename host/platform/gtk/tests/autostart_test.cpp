/*
 * Checks autostart entries by reading them back as a desktop would and comparing the resulting
 * argument list, so the tests do not depend on how the Exec line is quoted. The fixture points
 * XDG_CONFIG_HOME at a fresh temporary folder, so enabling and disabling work on files there.
 * Tests either let Autostart write the entry or plant one by hand, then ask for its state.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/platform/gtk/autostart.h"
#include "host/platform/gtk/desktop_entry.h"

namespace tessel::platform::gtk {
namespace {

// What a desktop reads from an entry's Exec: the string unescaped by the key
// file, "%%" turned back into "%", then split like a shell would.
std::vector<std::string> launched_argv(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
  g_key_file_free(file);
  std::string expanded;
  for (const char* c = exec; c != nullptr && *c != '\0'; ++c) {
    expanded.push_back(*c);
    // Skips the second half of a pair: "100%%/x" becomes "100%/x". A lone "%" passes through
    // unchanged.
    if (c[0] == '%' && c[1] == '%') ++c;
  }
  g_free(exec);
  gchar** argv = nullptr;
  std::vector<std::string> result;
  // A missing Exec leaves an empty string, which GLib refuses to parse; the result is then an
  // empty list and the caller's comparison fails.
  if (g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) {
    for (gchar** arg = argv; *arg != nullptr; ++arg) result.emplace_back(*arg);
    g_strfreev(argv);
  }
  return result;
}

TEST(DesktopEntry, ExecRunsExactlyTheGivenArguments) {
  // Each path holds characters that one of the layers treats specially: spaces, quotes, "$" and
  // backquotes for the shell, "%" for Exec, backslashes and line breaks for the key file.
  const std::vector<std::vector<std::string>> cases = {
      {"/usr/bin/tessel", "--autostart"},
      {"/opt/My Apps/tessel", "--autostart"},
      {"/home/o'neil/$HOME/`id`/a\\b/\"q\"/100%/tessel", "--autostart"},
      {"/tmp/semi;colon&pipe|(x)*?#~<>/tessel", "--autostart"},
      {"/tmp/new\nline\ttab/tessel", "--autostart"},
      {"/tmp/中文/tessel", "--autostart"},
  };
  for (const auto& argv : cases) EXPECT_EQ(launched_argv(autostart_entry("Tessel", argv)), argv) << argv[0];
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp() replaces the X's in place.
    char pattern[] = "/tmp/tessel-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* old = getenv("XDG_CONFIG_HOME");
    // Copied before setenv(), which may invalidate the pointer getenv() returned.
    if (old != nullptr) saved_ = old;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    entry_ = root_ / "autostart" / "com.tessel.app.desktop";
  }
  void TearDown() override {
    // A variable that was unset before is removed again, not left as an empty string.
    if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root_);
  }
  // The temporary stream closes at the end of its statement, so the text is in the file before the
  // test asks for the state.
  void write_entry(const std::string& text) {
    std::filesystem::create_directories(entry_.parent_path());
    std::ofstream(entry_) << text;
  }
  std::string read_entry() {
    std::ifstream in(entry_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path root_;
  std::filesystem::path entry_;
  std::optional<std::string> saved_;
};

TEST_F(AutostartTest, EnableWritesAnEntryThatRunsThisProgramWithTheArgument) {
  Autostart autostart("Tessel");
  autostart.register_entry("com.tessel.app", "--autostart");
  // Registering alone does not switch autostart on.
  EXPECT_EQ(autostart.state(), AutostartState::disabled);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.state(), AutostartState::enabled);
  // The running program is the test binary itself, so the expected path comes from the kernel's
  // link to it.
  std::vector<std::string> expected{std::filesystem::read_symlink("/proc/self/exe").native(), "--autostart"};
  EXPECT_EQ(launched_argv(read_entry()), expected);
  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(std::filesystem::exists(entry_));
  EXPECT_EQ(autostart.state(), AutostartState::disabled);
  EXPECT_TRUE(autostart.disable());  // already off
}

TEST_F(AutostartTest, StateHonoursTheDesktopsOwnSwitches) {
  Autostart autostart("Tessel");
  autostart.register_entry("com.tessel.app", "--autostart");
  // The file exists in each of these cases; its keys decide the state. Text that cannot be parsed
  // gives failed, not disabled.
  write_entry("[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
  EXPECT_EQ(autostart.state(), AutostartState::disabled);
  write_entry("[Desktop Entry]\nType=Application\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(autostart.state(), AutostartState::disabled);
  write_entry("[Desktop Entry]\nType=Application\nExec=x\nHidden=false\n");
  EXPECT_EQ(autostart.state(), AutostartState::enabled);
  write_entry("this is \x01 not a key file");
  EXPECT_EQ(autostart.state(), AutostartState::failed);
  // Enabling again replaces a switched-off entry.
  write_entry("[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.state(), AutostartState::enabled);
}

TEST_F(AutostartTest, FailsWithoutRegistrationOrUsableFolder) {
  // Without registration even disable() fails, unlike a registered entry that is already off,
  // where it succeeds.
  Autostart unregistered("Tessel");
  EXPECT_EQ(unregistered.state(), AutostartState::failed);
  EXPECT_FALSE(unregistered.enable());
  EXPECT_FALSE(unregistered.disable());

  Autostart autostart("Tessel");
  autostart.register_entry("com.tessel.app", "--autostart");
  // A file where the autostart folder should be.
  std::ofstream(root_ / "autostart") << "x";
  // The folder cannot be created over a plain file. The state is still disabled, since no entry
  // exists below it.
  EXPECT_FALSE(autostart.enable());
  EXPECT_EQ(autostart.state(), AutostartState::disabled);
}

}  // namespace
}  // namespace tessel::platform::gtk
