// The app origin's answers with a downloaded bundle active: its own files
// first, the built-in files behind them, its index page for the routes of
// the single-page UI; nothing outside its folder.
#include <gtest/gtest.h>

#include "host/bundle/bundle_response.h"
#include "host/bundle/test_bundle.h"
#include "host/updater/bundle_files.h"
#include "host/updater/tests/test_support.h"

namespace tessel::updater {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

constexpr const char* kCsp = "default-src 'self'";

// Each test gets a fresh folder and a fresh files_ that has not been switched to it, so a test
// chooses when the downloaded bundle becomes active. Because dir_ is declared first, it is
// destroyed last, after files_.
class BundleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.path() / "seq-5" / "files";
    write_text(folder_ / "index.html", "<!doctype html>downloaded index");
    write_text(folder_ / "about.html", "<!doctype html>downloaded about");
    write_text(folder_ / "docs" / "index.html", "<!doctype html>downloaded docs");
    write_text(folder_ / "assets" / "new.js", "export const downloaded = 1;");
    write_text(folder_ / "a b.txt", "spaced");
    // A real file one level above the served folder, so that a path which climbed out would return
    // this text instead of failing for lack of a target.
    write_text(dir_.path() / "seq-5" / "secret", "outside the files folder");
    // Where the system lets no user make a link (Windows without developer
    // mode), "/leak" is simply a missing file: the answer is the same.
    std::error_code no_links;
    // The error_code overload reports a refused link without throwing, so SetUp goes on.
    fs::create_symlink(dir_.path() / "seq-5" / "secret", folder_ / "leak", no_links);
  }

  std::string builtin(const std::string& path) { return host::test_bundle().read(path).bytes; }

  testing::TempDir dir_;
  fs::path folder_;
  BundleFiles files_{real_file_system()};
};

TEST_F(BundleFilesTest, AnswersFromTheDownloadedBundleThenTheBuiltInOne) {
  files_.switch_to(folder_);
  struct Case {
    const char* path;
    std::string body;
    int status = 200;
  };
  // Pages are found without ".html" and folders through their index. "/report" is absent from the
  // folder and comes from the built-in bundle, while "/task/list" is in neither and gets the
  // downloaded index. "/leak" is treated as absent because its link leads outside. Parent steps,
  // plain or percent-encoded, get a 404 and never the index page.
  const Case cases[] = {
      {"/", read_text(folder_ / "index.html")},
      {"/index.html", read_text(folder_ / "index.html")},
      {"/about", read_text(folder_ / "about.html")},
      {"/docs", read_text(folder_ / "docs/index.html")},
      {"/docs/", read_text(folder_ / "docs/index.html")},
      {"/assets/new.js", read_text(folder_ / "assets/new.js")},
      {"/a%20b.txt", "spaced"},
      {"/assets/app.js", builtin("assets/app.js")},
      {"/report", builtin("report.html")},
      {"/task/list", read_text(folder_ / "index.html")},
      {"/leak", read_text(folder_ / "index.html")},
      {"/../secret", "not found", 404},
      {"/%2e%2e/secret", "not found", 404},
      {"/docs/..%2fsecret", "not found", 404},
  };
  for (const Case& c : cases) {
    const auto response = files_.serve(c.path, host::test_bundle(), kCsp);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
  }
  // lookup covers the downloaded folder alone; the index page that "/task/list" received above was
  // added by serve.
  EXPECT_FALSE(files_.lookup("/task/list", kCsp)) << "not found here: the caller falls back";
  EXPECT_FALSE(files_.lookup("/leak", kCsp));
}

TEST_F(BundleFilesTest, SendsContentTypesAndThePolicyWithPages) {
  files_.switch_to(folder_);
  const auto page = files_.serve("/about", host::test_bundle(), kCsp);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  // Looks for the exact name and value pair, wherever it stands among the headers.
  EXPECT_NE(std::find(page.headers.begin(), page.headers.end(),
                      std::pair<std::string, std::string>("Content-Security-Policy", kCsp)),
            page.headers.end());
  const auto script = files_.serve("/assets/new.js", host::test_bundle(), kCsp);
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  for (const auto& [name, value] : script.headers) EXPECT_NE(name, "Content-Security-Policy");
}

TEST_F(BundleFilesTest, WithoutADownloadedBundleTheBuiltInOneAnswers) {
  // No switch_to has run yet, so this covers the initial state.
  for (const char* path : {"/", "/about", "/task/list", "/assets/app.js"}) {
    EXPECT_EQ(files_.serve(path, host::test_bundle(), kCsp).body,
              host::serve_bundle_request(host::test_bundle(), path, kCsp).body)
        << path;
  }
  files_.switch_to(folder_);
  // Switching back must drop the folder: "/about" exists in it too, so a folder still in use would
  // answer with the downloaded page.
  files_.switch_to(std::nullopt);
  EXPECT_EQ(files_.serve("/about", host::test_bundle(), kCsp).body, builtin("about.html"));
}

}  // namespace
}  // namespace tessel::updater
