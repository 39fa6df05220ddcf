// The app origin on the system web view and where navigations may go.
#include <gtest/gtest.h>

#include "host/platform/win32/app_origin.h"

namespace tessel::platform::win32 {
namespace {

// Checks two decisions by table: which URIs yield a request path, and what becomes of a navigation
// given its URI and whether the user started it. One loop compares each row and prints the URI of
// a failed one, so a new case needs only a new row.
TEST(AppOrigin, RequestPathsComeOnlyFromTheAppOrigin) {
  EXPECT_EQ(app_page_uri("index.html"), "https://tessel.localhost/index.html");
  // The path loses query and fragment but keeps its percent escapes, and a missing path becomes
  // "/". The host compares without case; another scheme, a port or a longer host that merely
  // begins like the origin gives nullopt.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://tessel.localhost/", "/"},
      {"https://tessel.localhost", "/"},
      {"https://TESSEL.localhost/task/list?x=1#y", "/task/list"},
      {"https://tessel.localhost/a%20b", "/a%20b"},
      {"https://tessel.localhost.evil.example/", std::nullopt},
      {"https://tessel.localhost:8443/", std::nullopt},
      {"http://tessel.localhost/", std::nullopt},
      {"https://example.org/", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(app_request_path(uri), path) << uri;
}

TEST(AppOrigin, NavigationStaysOnTheAppOriginAndUserLinksGoOut) {
  struct Case {
    const char* uri;
    bool user;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {"https://tessel.localhost/checkin", false, NavigationVerdict::allow},
      {"about:blank", false, NavigationVerdict::allow},
      {"https://example.org/news", true, NavigationVerdict::open_externally},
      {"mailto:a@example.org", true, NavigationVerdict::open_externally},
      {"https://example.org/news", false, NavigationVerdict::refuse},
      {"file:///C:/Windows/win.ini", true, NavigationVerdict::refuse},
      {"javascript:alert(1)", true, NavigationVerdict::refuse},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.user), c.verdict) << c.uri;
}

}  // namespace
}  // namespace tessel::platform::win32
