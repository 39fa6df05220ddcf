// The content type request bodies must have. (Those of the UI's files come
// from shared/web_assets, the table the host serves its bundles by.)
#pragma once

#include <string>
#include <string_view>

namespace tessel::backend {

// Whether a request's Content-Type header names JSON: "application/json" in
// any case, with parameters allowed as long as a charset is UTF-8.
bool is_json_content_type(std::string_view header);

}  // namespace tessel::backend
