// Answers of the app origin's scheme handler from a UI bundle.
#pragma once

#include <string>
#include <string_view>

#include "host/bundle/bundle.h"
#include "host/platform/platform.h"

namespace tessel::host {

// The full answer for a raw request path (percent-encoded, no query): the
// file found by `web_assets::resolve_file`, byte for byte, with its content type,
// `Cache-Control: no-cache`, and `content_security_policy` on HTML. 404 when
// the path is refused or nothing answers it, 500 when the file is damaged.
platform::SchemeResponse serve_bundle_request(const Bundle& bundle, std::string_view raw_path,
                                              const std::string& content_security_policy);

}  // namespace tessel::host
