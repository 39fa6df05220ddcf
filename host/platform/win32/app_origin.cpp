/*
 * Builds and parses URIs of the app origin and decides where a navigation may go. judge_navigation
 * first asks app_request_path whether the URI is the app's own, and only then is_external_link, so
 * an app page is never handed to the system as a web link.
 */
#include "host/platform/win32/app_origin.h"

#include <algorithm>
#include <cctype>

namespace tessel::platform::win32 {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::string app_page_uri(std::string_view page) {
  std::string uri = std::string(kAppOrigin) + "/";
  if (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return uri.append(page);
}

std::optional<std::string> app_request_path(std::string_view uri) {
  const std::string_view origin = kAppOrigin;
  if (!starts_with_ignoring_case(uri, origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  // "https://tessel.localhost.example/" or ":8080/" is another origin.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  // Without "?" or "#", find_first_of returns npos and substr keeps everything. "/a?x=1" becomes
  // "/a", while "?x=1" leaves nothing and becomes "/".
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.empty()) return std::string("/");
  return std::string(rest);
}

bool is_external_link(std::string_view uri) {
  if (app_request_path(uri)) return false;
  return starts_with_ignoring_case(uri, "https://") || starts_with_ignoring_case(uri, "http://") ||
         starts_with_ignoring_case(uri, "mailto:");
}

NavigationVerdict judge_navigation(std::string_view uri, bool user_initiated) {
  // The two about: addresses must match exactly, including case.
  if (app_request_path(uri) || uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::allow;
  if (is_external_link(uri)) return user_initiated ? NavigationVerdict::open_externally : NavigationVerdict::refuse;
  return NavigationVerdict::refuse;
}

}  // namespace tessel::platform::win32
