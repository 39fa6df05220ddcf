// The POSIX settings file system on the real disk: only regular files are
// read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/shell/file_system.h"
#include "host/tests/temp_folder.h"

namespace tessel::shell {
namespace {

TEST(PosixFileSystem, ReadAndWriteRefuseWhatIsNotARegularFile) {
  const std::filesystem::path folder = make_temp_folder("posix-file-system-test");
  ASSERT_FALSE(folder.empty());
  PosixFileSystem fs;
  EXPECT_EQ(fs.read_file(folder / "missing", 100), std::nullopt);
  EXPECT_EQ(fs.read_file(folder, 100), std::nullopt);
  // A FIFO would block a plain open until a writer came.
  const std::filesystem::path fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(fs.read_file(fifo, 100), std::nullopt);
  EXPECT_FALSE(fs.write_file(fifo, "x"));
  EXPECT_FALSE(fs.write_file(folder / "absent" / "file", "x"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessel::shell
