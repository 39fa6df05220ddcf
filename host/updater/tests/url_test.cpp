// The URL helpers of the HTTP seam (libcurl's parser on Linux, our own on
// Windows) give the same answers, and so does our parser wherever it is
// built: the archive address the manifest names, resolved against the
// check address; addresses that are refused; the path the zip test reads;
// form-encoded query parameters.
#include <gtest/gtest.h>

#include "host/updater/http_fetch.h"
#include "host/updater/url_text.h"

namespace tessel::updater {
namespace {

constexpr const char* kCheck = "http://127.0.0.1:3001/api/ota/check/0?binary_version=0.2.1";

TEST(Url, ResolvesTheArchiveAddressAgainstTheCheckAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://cdn.example/b/5.tar.gz", "https://cdn.example/b/5.tar.gz"},
      {"/api/ota/bundles/5.tar.gz", "http://127.0.0.1:3001/api/ota/bundles/5.tar.gz"},
      {"bundles/5.tar.gz", "http://127.0.0.1:3001/api/ota/check/bundles/5.tar.gz"},
      {"../bundles/./5.tar.gz", "http://127.0.0.1:3001/api/ota/bundles/5.tar.gz"},
      {"../../../../x", "http://127.0.0.1:3001/x"},
      {"//mirror.example:8080/5.tar.gz", "http://mirror.example:8080/5.tar.gz"},
      {"5.tar.gz?token=a%20b", "http://127.0.0.1:3001/api/ota/check/5.tar.gz?token=a%20b"},
      {"http://[::1]:3001/b.tar.gz", "http://[::1]:3001/b.tar.gz"},
      {"http://h", "http://h/"},
  };
  for (const auto& [reference, expected] : cases) {
    std::string error;
    EXPECT_EQ(resolve_url(kCheck, reference, error).value_or("fails: " + error), expected) << reference;
    EXPECT_EQ(resolve_url_reference(kCheck, reference, error).value_or("fails: " + error), expected) << reference;
  }
}

TEST(Url, RefusesWhatIsNotAnHttpAddress) {
  for (const char* address : {"not a url", "ftp://h/x", "http://", "http://[::1/x", "http://h:99999/", "http://h /x",
                              "https://h/\x01", "/relative/only"}) {
    EXPECT_TRUE(url_problem(address)) << address;
    std::string error;
    const auto parsed = parse_absolute_url(address, error);
    EXPECT_TRUE(!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) << address;
  }
  EXPECT_EQ(url_problem("ftp://h/x").value_or(""), "unsupported URL scheme \"ftp\"");
  EXPECT_FALSE(url_problem("HTTPS://Example.COM:443/a?b#c"));
}

TEST(Url, ThePathEndsWhereTheQueryBegins) {
  EXPECT_EQ(url_path("http://h/a/b.ZIP?x=1.tar.gz#f"), "/a/b.ZIP");
  EXPECT_EQ(url_path("http://h"), "/");
  EXPECT_EQ(url_path("not a url"), "");
}

TEST(Url, QueryParametersAreFormEncoded) {
  std::string error;
  EXPECT_EQ(append_query_parameter("https://h/c/0?k=v", "channel", "beta & more/ü=1", error).value_or(error),
            "https://h/c/0?k=v&channel=beta+%26+more%2f%c3%bc%3d1");
  EXPECT_EQ(append_query_parameter("https://h/c/0", "arch", "x86_64", error).value_or(error),
            "https://h/c/0?arch=x86_64");
  EXPECT_FALSE(append_query_parameter("http://[::1/x", "a", "b", error));
  EXPECT_EQ(form_encode("beta & more/ü=1~._-"), "beta+%26+more%2f%c3%bc%3d1~._-");
}

}  // namespace
}  // namespace tessel::updater
