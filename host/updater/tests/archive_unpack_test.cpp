// Unpacking: a sound bundle lands byte for byte; every hostile or broken
// archive fails with its reason and writes nothing outside the folder.
#include <gtest/gtest.h>

#include "host/updater/archive_unpack.h"
#include "host/updater/tests/test_support.h"

namespace tessel::updater {
namespace {

using testing::TarEntry;
namespace fs = std::filesystem;

constexpr UnpackLimits kLimits{1 << 20, 100};

TEST(ArchiveEntryPath, KeepsPlainNamesAndRefusesTheRest) {
  struct Case {
    const char* path;
    const char* expected;  // destination, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"index.html", "index.html", true},
      {"./assets//app.js", "assets/app.js", true},
      {"./", "", true},
      {"a/./b/", "a/b", true},
      {"../x", "extraction failed: unsafe path component in archive: ../x", false},
      {"a/../../x", "extraction failed: unsafe path component in archive: a/../../x", false},
      {"a/..", "extraction failed: unsafe path component in archive: a/..", false},
      {"/etc/x", "extraction failed: absolute path in archive: /etc/x", false},
      {"a\\..\\x", "extraction failed: unsafe path component in archive: a\\..\\x", false},
      {"C:/x", "extraction failed: unsafe path component in archive: C:/x", false},
      {"a/\x01", "extraction failed: unsafe path component in archive: a/\x01", false},
  };
  for (const Case& c : cases) {
    auto destination = archive_entry_destination(c.path);
    ASSERT_EQ(destination.ok(), c.ok) << c.path;
    EXPECT_EQ(c.ok ? destination.value() : destination.error().text(), c.expected) << c.path;
  }
}

TEST(ArchiveUnpack, WritesTheBundleByteForByte) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const std::string binary("\x00\x01\xff png", 8);
  const auto archive = testing::make_tar_gz({TarEntry::file("index.html", "<p>hi</p>"), TarEntry::dir("deep/er/"),
                                             TarEntry::file("deep/er/logo.png", binary),
                                             TarEntry::file("文档/说明.txt", "中文")});
  ASSERT_TRUE(unpack_bundle_archive(archive, *real_file_system(), out, kLimits));
  EXPECT_EQ(testing::read_text(out / "index.html"), "<p>hi</p>");
  EXPECT_EQ(testing::read_text(out / "deep/er/logo.png"), binary);
  EXPECT_EQ(testing::read_text(out / "文档/说明.txt"), "中文");
}

TEST(ArchiveUnpack, RefusesHostileAndBrokenArchives) {
  const auto index = TarEntry::file("index.html", "x");
  const std::string sound = testing::make_tar_gz({index, TarEntry::file("app.js", std::string(4000, 'a'))});
  struct Case {
    const char* name;
    std::string archive;
    std::string error;  // prefix
    UnpackLimits limits = kLimits;
  };
  const Case cases[] = {
      {"parent step", testing::make_tar_gz({index, TarEntry::file("../x", "evil")}),
       "extraction failed: unsafe path component in archive: ../x"},
      {"absolute path", testing::make_tar_gz({index, TarEntry::file("/etc/x", "evil")}),
       "extraction failed: absolute path in archive: /etc/x"},
      {"symbolic link", testing::make_tar_gz({index, TarEntry::special("link", TarEntry::Type::symlink, "/etc")}),
       "extraction failed: unsupported entry type in archive (symbolic link): link"},
      {"hard link", testing::make_tar_gz({index, TarEntry::special("hard", TarEntry::Type::hardlink, "index.html")}),
       "extraction failed: unsupported entry type in archive (hard link): hard"},
      {"FIFO", testing::make_tar_gz({index, TarEntry::special("pipe", TarEntry::Type::fifo)}),
       "extraction failed: unsupported entry type in archive (FIFO): pipe"},
      {"device", testing::make_tar_gz({index, TarEntry::special("tty", TarEntry::Type::char_device)}),
       "extraction failed: unsupported entry type in archive (character device): tty"},
      {"truncated gzip", sound.substr(0, sound.size() / 2), "extraction failed: "},
      {"not gzip", testing::make_plain_tar({index}), "extraction failed: archive is not gzip-compressed"},
      {"not an archive", "just some text, not an archive", "extraction failed: "},
      {"empty", "", "extraction failed: "},
      {"no index.html", testing::make_tar_gz({TarEntry::file("dist/index.html", "x")}),
       "extraction failed: archive has no index.html at its top level"},
      {"unpacks too large", sound, "extraction failed: archive unpacks to more than 1000 bytes", {1000, 100}},
      {"too many entries", sound, "extraction failed: archive holds more than 1 entries", {1 << 20, 1}},
      {"file over a folder", testing::make_tar_gz({index, TarEntry::dir("a/"), TarEntry::file("a", "x")}),
       "extraction failed: archive entry collides with a folder: a"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const fs::path out = dir.path() / "store" / "out";
    fs::create_directories(out);
    auto unpacked = unpack_bundle_archive(c.archive, *real_file_system(), out, c.limits);
    ASSERT_FALSE(unpacked) << c.name;
    EXPECT_EQ(unpacked.error().text().rfind(c.error, 0), 0u) << c.name << ": " << unpacked.error().text();
    // Nothing beside the destination folder.
    std::vector<std::string> around;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (!entry.path().string().starts_with(out.string())) around.push_back(entry.path().string());
    EXPECT_EQ(around, std::vector<std::string>{out.parent_path().string()}) << c.name;
  }
}

}  // namespace
}  // namespace tessel::updater
