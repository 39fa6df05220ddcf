// Publishing bundles and the signing key: what is refused, what is recorded,
// where the key lives and who may read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/ota/build_id.h"
#include "backend/ota/git_revision.h"
#include "backend/ota/minisign_keys.h"
#include "backend/ota/ota_paths.h"
#include "backend/ota/release_store.h"
#include "backend/ota/signing_key_files.h"
#include "ota_test_support.h"

namespace tessel::backend::testing {
namespace {

namespace fs = std::filesystem;

using OtaPublishTest = OtaTest;

// Publishes bundles through the running backend and then looks at what is left on disk and in the
// database, covering refused requests, the life of the signing key, the recorded commit and the
// build id format. Each refusal test starts from a valid state and spoils one thing, so the
// refusal can be traced to that cause. The key test changes the key file step by step, and its
// order must be kept because each step relies on the state left by the one before.
std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  // The error_code overloads turn a missing folder into an empty list instead of an exception,
  // which matters before the first publish. Folders are listed as well as files, so a leftover
  // empty folder is noticed too.
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
    names.push_back(it->path().lexically_relative(folder).string());
  }
  return names;
}

TEST_F(OtaPublishTest, RefusedPublishesRecordNothingAndLeaveNoFiles) {
  const struct {
    std::string name;
    std::function<void(PublishRequest&, const fs::path& folder)> spoil;
  } cases[] = {
      {"no index.html", [](PublishRequest&, const fs::path& folder) { fs::remove(folder / "index.html"); }},
      {"symbolic link",
       [](PublishRequest&, const fs::path& folder) {
         // The link points to a file inside the bundle, so links are refused even when they don't
         // lead out of it.
         fs::create_symlink("../index.html", folder / "assets" / "link");
       }},
      {"folder link",
       [](PublishRequest&, const fs::path& folder) { fs::create_directory_symlink("/etc", folder / "etc"); }},
      {"named pipe", [](PublishRequest&, const fs::path& folder) { mkfifo((folder / "pipe").c_str(), 0600); }},
      {"missing folder", [](PublishRequest& request, const fs::path& folder) { request.folder = folder / "nope"; }},
      {"version", [](PublishRequest& request, const fs::path&) { request.version = "0.3"; }},
      {"min binary", [](PublishRequest& request, const fs::path&) { request.min_binary_version = "latest"; }},
      {"channel", [](PublishRequest& request, const fs::path&) { request.channel = "a/b"; }},
      {"build id", [](PublishRequest& request, const fs::path&) { request.build_id = "2026"; }},
      {"notes not UTF-8", [](PublishRequest& request, const fs::path&) { request.notes = "\xff\xfe"; }},
      {"notes too long", [](PublishRequest& request, const fs::path&) { request.notes = std::string(20000, 'x'); }},
  };
  const OtaPaths paths(data_dir());
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.name);
    TempDir folder;
    write_bundle_folder(folder.path());
    PublishRequest spoiled = request("0.2.1");
    // Set before spoil runs, because the missing folder case replaces it.
    spoiled.folder = folder.path();
    refused.spoil(spoiled, folder.path());
    EXPECT_THROW(publish(spoiled), std::runtime_error);
    // Neither a database row nor a file may remain. The data folder is shared by all cases, so
    // leftovers from one would fail the next ones too.
    EXPECT_FALSE(ReleaseStore(app_->database()).latest_sequence());
    EXPECT_EQ(files_below(paths.bundles()), std::vector<std::string>{});
  }
  // The same folder, unspoiled, publishes.
  EXPECT_NO_THROW(publish("0.2.1"));
  // One release leaves two entries, so the empty lists above were not just a look in the wrong
  // place.
  EXPECT_EQ(files_below(paths.bundles()).size(), 2u);
}

TEST_F(OtaPublishTest, KeyIsCreatedOnceOwnerOnlyAndRefusedWhenOthersMayReadIt) {
  const OtaPaths paths(data_dir());
  const std::string public_key = publish("0.2.1").public_key;
  struct stat info {};
  ASSERT_EQ(stat(paths.secret_key().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The .pub file carries the same key on its second line; the key decodes
  // to 42 bytes beginning with the algorithm "Ed".
  EXPECT_EQ(public_key.size(), 56u);
  const std::string pub_file = read_file(paths.public_key());
  EXPECT_TRUE(pub_file.starts_with("untrusted comment: minisign public key "));
  EXPECT_EQ(pub_file.substr(pub_file.find('\n') + 1), public_key + "\n");
  EXPECT_TRUE(public_key.starts_with("RW"));  // base64 of "Ed"

  // Later uses load the same key, and a deleted .pub file comes back.
  fs::remove(paths.public_key());
  EXPECT_EQ(minisign_public_key_base64(load_or_create_signing_key(paths)), public_key);
  // Compares the whole file, so the comment line must come back unchanged along with the key.
  EXPECT_EQ(read_file(paths.public_key()), pub_file);

  // Group and others may now read the key, which must stop both a direct load and a publish.
  chmod(paths.secret_key().c_str(), 0644);
  EXPECT_THROW(load_or_create_signing_key(paths), std::runtime_error);
  EXPECT_THROW(publish("0.2.2"), std::runtime_error);
  // Restored so that the next refusal comes from the damage and not from the permissions.
  chmod(paths.secret_key().c_str(), 0600);

  // A damaged key is refused rather than signing with a key nobody trusts.
  std::string damaged = read_file(paths.secret_key());
  // This is the 100th character of the key line. Counted from zero it is 99, whose bits 594 to 599
  // lie in byte 74, and minisign's layout keeps the 64 key bytes from byte 62 on.
  const std::size_t middle = damaged.find('\n') + 100;
  // The replacement always differs and is still valid base64, so decoding succeeds and only a
  // check of the content can refuse it.
  damaged[middle] = damaged[middle] == 'A' ? 'B' : 'A';
  write_file(paths.secret_key(), damaged);
  try {
    load_or_create_signing_key(paths);
    ADD_FAILURE() << "a damaged key was accepted";
  } catch (const std::runtime_error& error) {
    // The error may describe the problem but must not quote the key line. Reading the message is
    // why this is a try block and not EXPECT_THROW.
    EXPECT_EQ(std::string(error.what()).find(damaged.substr(damaged.find('\n') + 1, 20)), std::string::npos);
  }
}

TEST_F(OtaPublishTest, CommitIsTheRepositoryHeadOrEmptyOutsideOne) {
  if (!program_on_path("git")) GTEST_SKIP() << "git is not on PATH";
  const fs::path repo = bundle_.path() / "repo";
  write_bundle_folder(repo / "dist");
  const auto git = [&](std::vector<std::string> args) {
    // Global git options must stand before the subcommand, hence the insert at the front. The name
    // and address let the commit work on a machine with no git identity set up.
    args.insert(args.begin(), {"git", "-C", repo.string(), "-c", "user.name=Tessel", "-c", "user.email=t@tessel.test"});
    return run_program(args);
  };
  ASSERT_EQ(git({"init", "-q"}).exit_code, 0);
  ASSERT_EQ(git({"add", "."}).exit_code, 0);
  ASSERT_EQ(git({"commit", "-q", "-m", "bundle"}).exit_code, 0);
  std::string head = git({"rev-parse", "HEAD"}).out;
  head.pop_back();
  ASSERT_EQ(head.size(), 40u);

  // Asked for a subfolder, not the top of the repository, as bundles usually lie in a build folder
  // below it.
  EXPECT_EQ(git_head_commit(repo / "dist"), head);
  TempDir outside;
  // No repository means an empty commit, not an error, so bundles from elsewhere can still be
  // published.
  EXPECT_EQ(git_head_commit(outside.path()), "");

  PublishRequest from_repo = request("0.2.1");
  from_repo.folder = repo / "dist";
  EXPECT_EQ(publish(from_repo).release.commit, head);
}

// 1700000000000 ms is 22:13:20 UTC on 14 November 2023. The expected id reads 06:13:20 on the
// 15th, so the digits are the time eight hours ahead of UTC.
TEST(OtaVersions, BuildIdIsTheUtcTimeOfTheSequence) { EXPECT_EQ(format_build_id(1700000000000), "20231115061320"); }

}  // namespace
}  // namespace tessel::backend::testing
