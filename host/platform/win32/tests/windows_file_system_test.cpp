// The Windows settings file system on the real disk: only regular files
// are read or written, and a rename replaces the target in one step.
#include <gtest/gtest.h>

#include <fstream>

#include "host/shell/file_system.h"
#include "host/tests/temp_folder.h"

namespace tessel::shell {
namespace {

TEST(WindowsFileSystem, ReadsWritesAndReplacesOnlyRegularFiles) {
  const std::filesystem::path folder = make_temp_folder("windows-file-system-test");
  ASSERT_FALSE(folder.empty());
  WindowsFileSystem fs;
  EXPECT_EQ(fs.read_file(folder / "missing", 100), std::nullopt);
  EXPECT_EQ(fs.read_file(folder, 100), std::nullopt) << "a folder";
  EXPECT_EQ(fs.read_file("NUL", 100), std::nullopt) << "a device";
  EXPECT_FALSE(fs.write_file("NUL", "x"));
  EXPECT_FALSE(fs.write_file(folder / "absent" / "file", "x"));

  ASSERT_TRUE(fs.write_file(folder / "new", "new bytes"));
  EXPECT_EQ(fs.read_file(folder / "new", 9), "new bytes");
  EXPECT_EQ(fs.read_file(folder / "new", 8), std::nullopt) << "past the cap";
  std::ofstream(folder / "target", std::ios::binary) << "old";
  ASSERT_TRUE(fs.rename_over(folder / "new", folder / "target"));
  EXPECT_EQ(fs.read_file(folder / "target", 100), "new bytes");
  EXPECT_FALSE(fs.remove_file(folder / "new"));
  EXPECT_TRUE(fs.remove_file(folder / "target"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessel::shell
