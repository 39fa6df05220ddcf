// The updater's Win32 file system on the real calls: a store below a long
// path and a user name outside the ANSI code page, a bundle unpacked and
// served from it, a replace that meets a reader, and links that are never
// followed.
#include <windows.h>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/bundle/test_bundle.h"
#include "host/updater/archive_unpack.h"
#include "host/updater/bundle_files.h"
#include "host/updater/file_system.h"
#include "host/updater/tests/test_support.h"

namespace tessel::updater {
namespace {

namespace fs = std::filesystem;

// Folders of a user called "Zoë 张伟" nested past MAX_PATH (260).
fs::path long_store(const fs::path& base) {
  fs::path path = base / path_from_utf8("Zoë 张伟");
  while (path.wstring().size() < 300) path /= path_from_utf8("AppData Roaming 数据");
  return path / "updates";
}

la_ssize_t append_to_string(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

// A gzip-tar of (name, content) files, names given as UTF-16: libarchive
// reads plain `char` names in the system's code page here.
std::string tar_gz_with_wide_names(const std::vector<std::pair<std::wstring, std::string>>& files) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open(writer, &out, nullptr, append_to_string, nullptr);
  for (const auto& [name, content] : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_copy_pathname_w(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, content.data(), content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsFileSystem : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  std::shared_ptr<FileSystem> fs_ = real_file_system();
};

TEST_F(WindowsFileSystem, AStoreBelowALongNonAsciiPathWorksEndToEnd) {
  const fs::path store = long_store(dir_.path());
  ASSERT_GT(store.wstring().size(), 260u);
  ASSERT_TRUE(fs_->create_directories(store));
  EXPECT_EQ(fs_->kind(store), EntryKind::directory);

  // The pointer's write-beside-and-move, over an older pointer.
  ASSERT_TRUE(replace_file_atomically(*fs_, store / "active", "seq-1"));
  ASSERT_TRUE(replace_file_atomically(*fs_, store / "active", "seq-22"));
  EXPECT_EQ(fs_->read_file(store / "active", 64).value(), "seq-22");
  EXPECT_FALSE(fs_->read_file(store / "active", 5)) << "larger than the limit";
  EXPECT_EQ(fs_->kind(store / "active.tmp"), EntryKind::missing);

  // A bundle unpacked into a staging folder, moved into place, and served.
  const fs::path staging = store / ".staging-22" / "files";
  ASSERT_TRUE(fs_->create_directories(staging));
  const std::string archive =
      tar_gz_with_wide_names({{L"index.html", "<!doctype html>首页"}, {L"docs/guide.html", "<!doctype html>说明"}});
  auto unpacked = unpack_bundle_archive(archive, *fs_, staging, {1 << 20, 100});
  ASSERT_TRUE(unpacked) << unpacked.error().text();
  EXPECT_EQ(sorted(fs_->list_directory(staging).value()), (std::vector<std::string>{"docs", "index.html"}));
  ASSERT_TRUE(fs_->rename(store / ".staging-22", store / "seq-22"));
  EXPECT_EQ(sorted(fs_->list_directory(store).value()), (std::vector<std::string>{"active", "seq-22"}));

  BundleFiles files(fs_);
  files.switch_to(store / "seq-22" / "files");
  const auto page = files.serve("/docs/guide", host::test_bundle(), "default-src 'self'");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!doctype html>说明");

  ASSERT_TRUE(fs_->remove_all(store / "seq-22"));
  EXPECT_EQ(fs_->kind(store / "seq-22"), EntryKind::missing);
  EXPECT_TRUE(fs_->remove_all(store / "seq-22")) << "a missing path is not an error";
  ASSERT_TRUE(fs_->remove_all(dir_.path() / path_from_utf8("Zoë 张伟")));
}

TEST_F(WindowsFileSystem, AReplaceBlockedByAReaderFailsWholeAndWorksOnceItCloses) {
  const fs::path pointer = dir_.path() / "active";
  ASSERT_TRUE(write_whole_file(*fs_, pointer, "seq-1"));
  {
    // Another program's reader that does not share deletion.
    HANDLE reader = CreateFileW(pointer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    auto replaced = replace_file_atomically(*fs_, pointer, "seq-2");
    CloseHandle(reader);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().text().rfind("I/O error: cannot move ", 0), 0u) << replaced.error().text();
    EXPECT_EQ(fs_->read_file(pointer, 64).value(), "seq-1") << "the old pointer, whole";
  }
  ASSERT_TRUE(replace_file_atomically(*fs_, pointer, "seq-2"));
  EXPECT_EQ(fs_->read_file(pointer, 64).value(), "seq-2");

  // A reader that lets go within a moment (a scanner, a file being served)
  // only delays the move.
  HANDLE brief = CreateFileW(pointer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(brief, INVALID_HANDLE_VALUE);
  std::thread release([brief] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CloseHandle(brief);
  });
  auto replaced = replace_file_atomically(*fs_, pointer, "seq-3");
  release.join();
  EXPECT_TRUE(replaced) << replaced.error().text();
  EXPECT_EQ(fs_->read_file(pointer, 64).value(), "seq-3");
}

TEST_F(WindowsFileSystem, LinksAreNeitherFollowedNorEmptied) {
  const fs::path outside = dir_.path() / "outside";
  ASSERT_TRUE(fs_->create_directories(outside));
  ASSERT_TRUE(write_whole_file(*fs_, outside / "keep.txt", "precious"));
  const fs::path bundle = dir_.path() / "seq-9";
  ASSERT_TRUE(fs_->create_directories(bundle));
  const fs::path file_link = bundle / "leak.txt";
  const fs::path folder_link = bundle / "escape";
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(file_link.c_str(), (outside / "keep.txt").c_str(), kUnprivileged) ||
      !CreateSymbolicLinkW(folder_link.c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged))
    GTEST_SKIP() << "this system lets no unprivileged user make links (error " << GetLastError() << ")";
  const DWORD attributes = GetFileAttributesW(file_link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system's links are not reparse points (Wine 8 answers success and makes nothing; "
                    "FolderLinksMadeOnTheUnixSideAreNeitherFollowedNorEmptied covers Wine)";

  EXPECT_EQ(fs_->kind(file_link), EntryKind::other);
  EXPECT_EQ(fs_->kind(folder_link), EntryKind::other);
  EXPECT_FALSE(fs_->read_file(file_link, 1024));
  EXPECT_FALSE(fs_->create_file(file_link)) << "no write through a link";
  ASSERT_TRUE(fs_->remove_all(bundle));
  EXPECT_EQ(fs_->kind(bundle), EntryKind::missing);
  EXPECT_EQ(fs_->read_file(outside / "keep.txt", 64).value(), "precious");
}

// Wine 8 shows a Unix symbolic link to a folder as a folder reparse point
// (it can make no link itself: junctions are refused, CreateSymbolicLinkW
// answers success and makes nothing). scripts/test-windows.sh lays out
//   outside/keep.txt, seq-9/escape -> ../outside, seq-9/own.txt
// and passes where.
TEST_F(WindowsFileSystem, FolderLinksMadeOnTheUnixSideAreNeitherFollowedNorEmptied) {
  const char* prepared = std::getenv("TESSEL_TEST_UNIX_LINKS_FOLDER");
  if (!prepared || !*prepared) GTEST_SKIP() << "no prepared links here (scripts/test-windows.sh makes them)";
  const fs::path root = path_from_utf8(prepared);
  const fs::path bundle = root / "seq-9";
  const DWORD attributes = GetFileAttributesW((bundle / "escape").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT) << "the folder link shows as a reparse point";

  EXPECT_EQ(fs_->kind(bundle / "escape"), EntryKind::other);
  EXPECT_EQ(sorted(fs_->list_directory(bundle).value()), (std::vector<std::string>{"escape", "own.txt"}));
  EXPECT_FALSE(fs_->create_file(bundle / "escape")) << "no write through a link";
  // Windows removes a folder link itself; Wine can remove a Unix link by no
  // Win32 call (every one reaches the folder it points at) and says so.
  // Either way the folder it points at stays whole.
  auto removed = fs_->remove_all(bundle);
  if (removed) EXPECT_EQ(fs_->kind(bundle), EntryKind::missing);
  else EXPECT_NE(removed.error().text().find("escape"), std::string::npos) << removed.error().text();
  EXPECT_EQ(sorted(fs_->list_directory(root / "outside").value()), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(fs_->read_file(root / "outside" / "keep.txt", 64).value(), "precious");
}

}  // namespace
}  // namespace tessel::updater
