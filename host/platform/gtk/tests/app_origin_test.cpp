/*
 * Runs tables of URIs through the app's address rules: which request path a URI yields, whether it
 * counts as the app's own origin, and what a navigation to it leads to. The checks are pure string
 * in, answer out, with no web view involved.
 */
#include <gtest/gtest.h>

#include "host/platform/gtk/app_origin.h"
#include "host/platform/gtk/navigation_policy.h"

namespace tessel::platform::gtk {
namespace {

TEST(AppOrigin, RequestPathKeepsEncodingAndDropsQuery) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  };
  // The host must be exactly "localhost" with no port, so in "localhost@evil", where it is merely
  // the user part, there is no path. A missing path becomes "/", while "%2e%2e" comes back as
  // written, neither decoded nor resolved.
  const Case cases[] = {
      {"tessel://localhost/index.html", "/index.html"},
      {"tessel://localhost/", "/"},
      {"tessel://localhost", "/"},
      {"tessel://localhost?x=1", "/"},
      {"tessel://localhost/task/list?id=3#top", "/task/list"},
      {"tessel://localhost/a%20b/%2e%2e/c", "/a%20b/%2e%2e/c"},
      {"tessel://localhost:8080/index.html", std::nullopt},
      {"tessel://localhost.evil/index.html", std::nullopt},
      {"tessel://localhost@evil/index.html", std::nullopt},
      {"tessel://other/index.html", std::nullopt},
      {"tessel:///index.html", std::nullopt},
      {"http://localhost/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app_request_path(c.uri), c.path) << c.uri;
}

TEST(AppOrigin, OnlyTheAppOriginMayRunCommands) {
  EXPECT_TRUE(is_app_origin_uri("tessel://localhost/index.html"));
  EXPECT_TRUE(is_app_origin_uri(app_page_uri("dock.html")));
  // A page name works with or without its leading slash.
  EXPECT_EQ(app_page_uri("/index.html"), "tessel://localhost/index.html");
  for (const char* uri : {"tessel://localhost", "tessel://localhost:1/", "tessel://evil/", "http://localhost/",
                          "about:blank", "data:text/html,x", ""})
    EXPECT_FALSE(is_app_origin_uri(uri)) << uri;
}

TEST(NavigationPolicy, KeepsViewsOnTheAppOrigin) {
  using V = NavigationVerdict;
  struct Case {
    const char* uri;
    bool new_window;
    bool user;
    NavigationVerdict verdict;
  };
  // The two flags are new_window, then user. The same https address opens externally with a user
  // action and is refused without one. An app page is refused as a new window even when the user
  // asked, and an upper-case "HTTP" scheme is still recognised.
  const Case cases[] = {
      {"tessel://localhost/task/list", false, false, V::allow},
      {"about:blank", false, false, V::allow},
      {"https://example.org/a", false, true, V::open_externally},
      {"HTTP://example.org/", true, true, V::open_externally},
      {"mailto:someone@example.org", false, true, V::open_externally},
      // A page script may not launch programs by itself.
      {"https://example.org/a", false, false, V::refuse},
      {"https://example.org/a", true, false, V::refuse},
      {"tessel://localhost/index.html", true, true, V::refuse},
      {"tessel://other/index.html", false, true, V::refuse},
      {"file:///etc/passwd", false, true, V::refuse},
      {"javascript:alert(1)", false, true, V::refuse},
      {"data:text/html,<p>x</p>", false, true, V::refuse},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.new_window, c.user), c.verdict) << c.uri;
}

}  // namespace
}  // namespace tessel::platform::gtk
