// The save_file command on the in-memory desktop: the dialog's answer decides
// where the page's text goes, a cancel writes nothing, a hostile name
// suggests nothing outside a plain file name.
#include "host/save_file_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "host/platform/sim/sim_platform.h"

namespace tessel::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own folder, simulated desktop and registry. A call made with save() goes
// through SimPlatform to the registry, as a page's call would, so argument checks, dialog and
// writing are covered together.
class SaveFileCommand : public testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps runs at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("tessel-save-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
    register_save_file_command(registry_, sim_);
    sim_.set_command_handler([this](const platform::CommandRequest& request, platform::CommandReply reply) {
      registry_.dispatch(request, std::move(reply));
    });
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The pair holds success and payload: JSON text after a success, an error message after a
  // refusal.
  std::pair<bool, std::string> save(const json& args) { return sim_.invoke("main", "save_file", args.dump()); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  platform::sim::SimPlatform sim_;
  CommandRegistry registry_;
};

TEST_F(SaveFileCommand, WritesWhereTheUserChoseAndReplacesAnOldFileWhole) {
  const fs::path target = folder_ / "导出.json";
  // The old text is longer than the new one, so overwriting in place without truncating would
  // leave a tail. The unnamed stream closes at the end of the statement, before the save starts.
  std::ofstream(target) << "an older and much longer export that must not leave a tail";
  sim_.save_dialog_answer = target;
  const std::string content = "{\"habits\":[\"跑步\"]}\n";
  const auto [ok, payload] = save({{"file_name", "tessel-export-20261213.json"}, {"content", content}});
  ASSERT_TRUE(ok) << payload;
  EXPECT_EQ(json::parse(payload), json({{"saved", true}, {"path", target.string()}}));
  EXPECT_EQ(read(target), content);
  EXPECT_EQ(sim_.save_dialog_requests, std::vector<std::string>{"main: tessel-export-20261213.json"});
  EXPECT_FALSE(fs::exists(folder_ / "导出.json.part"));
}

TEST_F(SaveFileCommand, ACancelledDialogWritesNothing) {
  // An empty answer stands for a cancelled dialog. That still counts as success, with saved set to
  // false.
  sim_.save_dialog_answer.reset();
  const auto [ok, payload] = save({{"file_name", "x.csv"}, {"content", "a,b"}});
  ASSERT_TRUE(ok) << payload;
  EXPECT_EQ(json::parse(payload), json({{"saved", false}}));
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(SaveFileCommand, AnUnwritablePlaceIsRefusedWithItsPath) {
  // The parent folder does not exist, so the file cannot be created there.
  sim_.save_dialog_answer = folder_ / "missing-folder" / "x.json";
  const auto [ok, payload] = save({{"file_name", "x.json"}, {"content", "{}"}});
  EXPECT_FALSE(ok);
  EXPECT_NE(payload.find("无法写入文件"), std::string::npos) << payload;
  EXPECT_NE(payload.find("missing-folder"), std::string::npos) << payload;
}

TEST_F(SaveFileCommand, RefusesMissingArguments) {
  EXPECT_FALSE(save({{"file_name", "x.json"}}).first);
  EXPECT_FALSE(save({{"file_name", 3}, {"content", ""}}).first);
  // Bad arguments are refused before the dialog opens, so the user is not asked for a place in
  // vain.
  EXPECT_TRUE(sim_.save_dialog_requests.empty());
}

TEST(PlainFileName, KeepsOnlyAPlainName) {
  struct Case {
    std::string suggested;
    std::string plain;
  };
  // Both slash kinds separate folders, and control characters are dropped. A name with nothing
  // left, or only "..", becomes the fallback. The limit is 120 bytes and never splits a character:
  // after 119 letters the next one needs three bytes in UTF-8, 122 in all, so it is left out
  // whole.
  const Case cases[] = {
      {"tessel-export.json", "tessel-export.json"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\x\\a.csv", "a.csv"},
      {"a\nb\tc.json", "abc.json"},
      {"..", "tessel-export"},
      {"", "tessel-export"},
      {"folder/", "tessel-export"},
      {std::string(200, 'a'), std::string(120, 'a')},
      {std::string(119, 'a') + "数据", std::string(119, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.plain) << c.suggested;
}

}  // namespace
}  // namespace tessel::host
