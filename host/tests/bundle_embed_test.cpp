/*
 * Checks that embedded files unpack to their original bytes and that a faulty index or blob gives
 * an error instead of content. The first tests compare the built test bundle with the files on
 * disk; the later ones build small bundles by hand around one compressed word, so that each index
 * field can be wrong on its own.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "host/bundle/bundle.h"
#include "host/bundle/test_bundle.h"

namespace tessel::host {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, fs::path> files_on_disk() {
  std::map<std::string, fs::path> files;
  for (const fs::path& root : {fs::path(TESSEL_TEST_BUNDLE_FIXTURE_DIR), fs::path(TESSEL_TEST_BUNDLE_GENERATED_DIR)}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) {
        // Keys are relative to their root and use forward slashes, the form in which the bundle is
        // asked. Both roots share one map, so a name present in both would count once.
        files[entry.path().lexically_relative(root).generic_string()] = entry.path();
      }
    }
  }
  return files;
}

TEST(BundleEmbedding, EveryFileComesBackByteForByte) {
  const Bundle& bundle = test_bundle();
  const auto files = files_on_disk();
  // Equal counts, together with the reads below, also rule out extra entries in the bundle.
  ASSERT_EQ(bundle.file_count(), files.size());

  bool saw_empty = false;
  bool saw_large = false;
  for (const auto& [path, file] : files) {
    const BundleRead read = bundle.read(path);
    ASSERT_EQ(read.kind, BundleRead::Kind::ok) << path;
    const std::string expected = read_file(file);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole files, one of which is
    // over 1 MiB.
    EXPECT_TRUE(read.bytes == expected) << path << ": " << read.bytes.size() << " bytes, expected " << expected.size();
    saw_empty = saw_empty || expected.empty();
    saw_large = saw_large || expected.size() > (1u << 20);
  }
  EXPECT_TRUE(saw_empty) << "the fixture should hold an empty file";
  EXPECT_TRUE(saw_large) << "the fixture should hold a file over 1 MiB";
  EXPECT_TRUE(bundle.contains("文档/说明 文件.txt"));
}

TEST(BundleEmbedding, MissingFilesAreNotFound) {
  const Bundle& bundle = test_bundle();
  EXPECT_EQ(bundle.read("nope.html").kind, BundleRead::Kind::not_found);
  EXPECT_EQ(bundle.read("assets").kind, BundleRead::Kind::not_found);  // a folder is no file
  EXPECT_EQ(bundle.read("").kind, BundleRead::Kind::not_found);
}

// brotli -q 11 of "hello"
constexpr std::array<unsigned char, 9> kHello = {0x0f, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03};

TEST(BundleEmbedding, DamagedEntriesAreReportedNotServed) {
  const std::string blob(reinterpret_cast<const char*>(kHello.data()), kHello.size());
  // The numbers are offset, packed size and unpacked size; the good entry is 0, 9, 5. In
  // "past-the-blob" 4 + 9 = 13 exceeds the 9 bytes held. In "offset-overflow" the sum wraps to 8,
  // which a plain end check would accept. "not-brotli" stays in range with 3 + 6 = 9 but starts in
  // the middle of the stream.
  const BundleEntry entries[] = {
      {"ok", 0, 9, 5},         {"shorter-than-indexed", 0, 9, 6}, {"longer-than-indexed", 0, 9, 4},
      {"truncated", 0, 5, 5},  {"past-the-blob", 4, 9, 5},        {"offset-overflow", ~0ULL, 9, 5},
      {"not-brotli", 3, 6, 5}, {"absurd-size", 0, 9, 1ULL << 40},
  };
  const Bundle bundle(entries, blob);
  EXPECT_EQ(bundle.read("ok").bytes, "hello");
  for (const BundleEntry& entry : entries) {
    if (entry.path == "ok") continue;
    const BundleRead read = bundle.read(entry.path);
    EXPECT_EQ(read.kind, BundleRead::Kind::corrupt) << entry.path;
    // Even where unpacking yields some bytes, as with a wrong size, none may be handed out.
    EXPECT_TRUE(read.bytes.empty()) << entry.path;
  }
}

TEST(BundleEmbedding, UnsortedAndDuplicatedIndexesStillFindEveryPath) {
  const std::string blob(reinterpret_cast<const char*>(kHello.data()), kHello.size());
  // The first "m" claims 4 bytes and would be corrupt, so reading "hello" proves that the later
  // one was used. The duplicates count as one file, which gives 3.
  const BundleEntry entries[] = {{"z", 0, 9, 5}, {"a", 0, 9, 5}, {"m", 0, 9, 4}, {"m", 0, 9, 5}};
  const Bundle bundle(entries, blob);
  EXPECT_EQ(bundle.file_count(), 3u);
  EXPECT_EQ(bundle.read("m").bytes, "hello");  // the last "m" wins
  EXPECT_EQ(bundle.read("a").bytes, "hello");
  EXPECT_EQ(bundle.read("z").bytes, "hello");
}

}  // namespace
}  // namespace tessel::host
