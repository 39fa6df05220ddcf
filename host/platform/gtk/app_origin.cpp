/*
 * Builds page URIs inside the app origin and classifies URIs with plain prefix tests, keeping no
 * state. The origin tests are case-sensitive, while the link test ignores case.
 */
#include "host/platform/gtk/app_origin.h"

#include <algorithm>
#include <cctype>

namespace tessel::platform::gtk {

namespace {

constexpr std::string_view kOriginWithoutSlash = "tessel://localhost";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

// Leading slashes are dropped, so "index.html" and "/index.html" give the same URI.
std::string app_page_uri(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(kAppOriginPrefix) + std::string(page);
}

bool is_app_origin_uri(std::string_view uri) {
  // WebKit hands out normalised URIs (lower-case scheme and host); anything
  // else, including a port or user info after the host, is another origin.
  return uri.substr(0, std::string_view(kAppOriginPrefix).size()) == kAppOriginPrefix;
}

std::optional<std::string> app_request_path(std::string_view uri) {
  if (uri.substr(0, kOriginWithoutSlash.size()) != kOriginWithoutSlash) return std::nullopt;
  std::string_view rest = uri.substr(kOriginWithoutSlash.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
    return std::nullopt;  // "localhost:1", "localhost.evil", "localhost@x"
  // Without a query or fragment the search gives npos and substr keeps everything; "/a.js?v=1#top"
  // becomes "/a.js".
  std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (path.empty()) return std::string("/");
  return std::string(path);
}

bool is_external_link(std::string_view uri) {
  return starts_with_ignoring_case(uri, "http://") || starts_with_ignoring_case(uri, "https://") ||
         starts_with_ignoring_case(uri, "mailto:");
}

}  // namespace tessel::platform::gtk
