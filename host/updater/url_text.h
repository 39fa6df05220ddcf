// Absolute URLs as text (RFC 3986): parsing into parts, resolving a
// reference against a base, form-encoding query values. For HTTP clients
// that bring no URL parser of their own (WinHTTP only splits a URL).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel::updater {

struct UrlParts {
  std::string scheme;                    // lower case
  std::optional<std::string> authority;  // userinfo@host:port, as written
  std::string host;                      // without brackets for an IPv6 literal
  std::optional<uint16_t> port;
  std::string path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
};

// An absolute URL; spaces, control bytes, a bad port or an unclosed IPv6
// bracket are refused with a message in `error`.
std::optional<UrlParts> parse_absolute_url(std::string_view text, std::string& error);
// The parts written back as a URL; an empty path with an authority is "/".
std::string compose_url(const UrlParts& parts);
// RFC 3986 section 5.2: `reference` (absolute, network-path, absolute-path,
// relative or query-only) resolved against the absolute `base`.
std::optional<std::string> resolve_url_reference(std::string_view base, std::string_view reference, std::string& error);
// application/x-www-form-urlencoded: letters, digits and "-._~" stay, a
// space becomes "+", every other byte %xx.
std::string form_encode(std::string_view text);

}  // namespace tessel::updater
