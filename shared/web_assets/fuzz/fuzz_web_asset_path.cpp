// Fuzzes the shared request-path and content-type rules. A normalised path
// has no segment that could leave a folder; a servable name survives being
// percent-encoded and normalised again; the lookup only ever answers with a
// candidate of the path or the index page; HTML is never guessed from bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared/web_assets/content_type.h"
#include "shared/web_assets/request_path.h"

namespace {

namespace web = tessel::web_assets;

void check(bool condition) {
  if (!condition) std::abort();
}

bool has_escaping_segment(std::string_view path) {
  return path == "." || path == ".." || path.starts_with("./") || path.starts_with("../") || path.ends_with("/.") ||
         path.ends_with("/..") || path.find("/./") != std::string_view::npos ||
         path.find("/../") != std::string_view::npos || path.starts_with('/') ||
         path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos;
}

std::string percent_encode_all_but_slash(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded = "/";
  for (const char c : path) {
    if (c == '/') {
      encoded.push_back(c);
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  }
  return encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto normalized = web::normalize_request_path(input);
  if (normalized) {
    check(!has_escaping_segment(*normalized));
    check(normalized->empty() || web::is_servable_path(*normalized));
  }

  // Everything exists: the first candidate answers, or nothing when refused.
  const auto first = web::resolve_file(input, [](std::string_view) { return true; });
  check(first.has_value() == normalized.has_value());
  if (normalized) check(*first == web::candidate_files(*normalized).front());
  // Nothing but the index exists: a refused path still gets nothing.
  const auto fallback = web::resolve_file(input, [](std::string_view p) { return p == web::kIndexPage; });
  check(fallback.has_value() == normalized.has_value());

  if (web::is_servable_path(input)) {
    check(web::normalize_request_path(percent_encode_all_but_slash(input)) == std::string(input));
  }

  const std::string type = web::content_type_for(input, input);
  check(!type.empty());
  if (web::is_html_content_type(type)) {
    const std::size_t dot = input.rfind('.');
    check(dot != std::string_view::npos && input.find('/', dot) == std::string_view::npos);
  }
  return 0;
}
