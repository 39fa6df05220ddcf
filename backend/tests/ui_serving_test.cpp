// --ui: the built UI at "/" beside the API, with the single-page fallback,
// and no way out of the UI folder.
#include <gtest/gtest.h>

#include "backend/server/static_site.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIndex = "<!doctype html><title>Tessel</title>";
constexpr const char* kSecret = "TOP-SECRET-OUTSIDE-THE-UI";

class UiServingTest : public BackendTest {
 protected:
  void SetUp() override {
    ui_ = data_.path() / "ui";
    write_file(ui_ / "index.html", kIndex);
    write_file(ui_ / "assets" / "index-4f2a.js", "export const x = 1;");
    write_file(ui_ / "assets" / "sqlite.wasm", std::string("\0asm", 4));
    write_file(ui_ / "assets" / "app.css", "body{}");
    write_file(ui_ / "icons" / "TRAY.PNG", "png");
    write_file(ui_ / "assets" / "routes.json", "{}");
    write_file(ui_ / "assets" / "logo", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12));
    write_file(ui_ / "docs" / "index.html", "docs");
    write_file(ui_ / "about.html", "about");
    // Beside the UI folder, one level up: what a traversal would aim for.
    write_file(data_.path() / "secret.txt", kSecret);
    fs::create_symlink(data_.path() / "secret.txt", ui_ / "escape.txt");
    AppOptions options = default_options();
    options.ui_dir = ui_;
    start(options);
  }

  fs::path ui_;
};

TEST_F(UiServingTest, FilesComeWithTheirContentTypes) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/assets/index-4f2a.js", "text/javascript; charset=utf-8", "export const x = 1;"},
      {"/assets/sqlite.wasm", "application/wasm", std::string("\0asm", 4)},
      {"/assets/app.css", "text/css; charset=utf-8", "body{}"},
      {"/icons/TRAY.PNG", "image/png", "png"},
      {"/index.html", "text/html; charset=utf-8", kIndex},
      // The host's table and lookup: JSON without a charset, unknown
      // extensions by their first bytes, ".html" and "/index.html" tried.
      {"/assets/routes.json", "application/json", "{}"},
      {"/assets/logo", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12)},
      {"/docs/", "text/html; charset=utf-8", "docs"},
      {"/about", "text/html; charset=utf-8", "about"},
      {"/%61ssets/app.css", "text/css; charset=utf-8", "body{}"},
  };
  for (const auto& [path, type, body] : cases) {
    SCOPED_TRACE(path);
    const auto result = client().Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), type);
    EXPECT_EQ(result->body, body);
  }
}

TEST_F(UiServingTest, RoutesWithoutAFileGetTheIndexPage) {
  for (const char* path : {"/", "/checkin", "/task/project/42", "/me?tab=1", "/assets", "/login/"}) {
    SCOPED_TRACE(path);
    const auto result = client().Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(result->get_header_value("Cache-Control"), "no-cache");
    EXPECT_EQ(result->body, kIndex);
  }
}

TEST_F(UiServingTest, ServicePathsNeverFallBackToTheIndexPage) {
  for (const char* path : {"/api", "/api/", "/api/unknown", "/sync/stream", "/write-checkpoint2.json"}) {
    SCOPED_TRACE(path);
    const auto result = client().Get(path);
    ASSERT_TRUE(result);
    // Not found, or refused without a sync token: an error either way.
    EXPECT_TRUE(result->status == 404 || result->status == 401) << result->status;
    EXPECT_NE(result->body, kIndex);
    EXPECT_TRUE(json_body(result).contains("error"));
  }
  // A path merely starting with the same letters is a UI route.
  EXPECT_EQ(client().Get("/apiary")->body, kIndex);
  EXPECT_EQ(client().Get("/api/health")->status, 200);
}

TEST_F(UiServingTest, NoRequestPathReachesOutsideTheFolder) {
  const char* attacks[] = {
      "/../secret.txt",
      "/assets/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e%2fsecret.txt",
      "/assets%2f..%2f..%2fsecret.txt",
      "/..%5csecret.txt",
      "/..\\secret.txt",
      "/.%2e/secret.txt",
      "/%00/../secret.txt",
      "/assets/%2e/../../secret.txt",
      "/escape.txt",  // a symbolic link pointing out of the folder
  };
  for (const char* target : attacks) {
    SCOPED_TRACE(target);
    const RawResponse response = raw_get(port_, target);
    EXPECT_NE(response.status, 0) << "no answer";
    EXPECT_EQ(response.body.find(kSecret), std::string::npos);
    // Either refused, or the page of an unknown route: never a file outside.
    if (response.status == 200) {
      EXPECT_EQ(response.body, kIndex);
    }
  }
}

TEST_F(UiServingTest, PathsTheHostWouldRefuseAreRefused) {
  // An encoded "/" stays one segment's byte, not a separator; empty segments
  // are no canonical path.
  for (const char* target : {"/assets%2Fapp.css", "//assets///app.css", "/assets/app.css%00", "/%C0%AE%C0%AE/x"}) {
    SCOPED_TRACE(target);
    const RawResponse response = raw_get(port_, target);
    EXPECT_EQ(response.status, 400);
    EXPECT_NE(response.body.find("请求路径无效"), std::string::npos);
  }
}

TEST(StaticSiteFolder, MustHoldAnIndexPage) {
  TempDir folder;
  EXPECT_THROW(StaticSite(folder.path()), std::runtime_error);
  EXPECT_THROW(StaticSite(folder.path() / "missing"), std::runtime_error);
  write_file(folder.path() / "index.html", "x");
  EXPECT_NO_THROW(StaticSite(folder.path()));
}

}  // namespace
}  // namespace tessel::backend::testing
