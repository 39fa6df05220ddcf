/*
 * Resolves a raw request path to a bundle file, reads it and wraps it in a complete scheme
 * response. Resolution only asks the bundle whether candidate paths exist, so `read` runs once,
 * for the file chosen. Refused, absent and damaged files leave early through `plain_text`, which
 * sends the same caching and sniffing headers as a successful answer.
 */
#include "host/bundle/bundle_response.h"

#include "shared/web_assets/content_type.h"
#include "shared/web_assets/request_path.h"

namespace tessel::host {
namespace {

platform::SchemeResponse plain_text(int status, std::string text) {
  platform::SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain; charset=utf-8";
  response.headers = {{"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}};
  response.body = std::move(text);
  return response;
}

}  // namespace

platform::SchemeResponse serve_bundle_request(const Bundle& bundle, std::string_view raw_path,
                                              const std::string& content_security_policy) {
  const std::optional<std::string> file =
      web_assets::resolve_file(raw_path, [&bundle](std::string_view path) { return bundle.contains(path); });
  if (!file) return plain_text(404, "not found");

  BundleRead read = bundle.read(*file);
  if (read.kind == BundleRead::Kind::not_found) return plain_text(404, "not found");
  if (read.kind == BundleRead::Kind::corrupt) return plain_text(500, "damaged bundle file");

  platform::SchemeResponse response;
  response.status = 200;
  // Must come before the body is moved out below: the type may depend on the bytes, and the HTML
  // test depends on the type.
  response.content_type = web_assets::content_type_for(*file, read.bytes);
  response.headers = {{"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}};
  if (web_assets::is_html_content_type(response.content_type)) {
    response.headers.emplace_back("Content-Security-Policy", content_security_policy);
  }
  response.body = std::move(read.bytes);
  return response;
}

}  // namespace tessel::host
