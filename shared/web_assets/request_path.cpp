#include "shared/web_assets/request_path.h"

#include <cstdint>

#include "shared/hex_digit.h"

namespace tessel::web_assets {
namespace {

// Refused, and answered "not found" instead of the index page so that a probe
// for a file outside the bundle cannot be mistaken for a hit:
// - invalid percent-escapes ("%", "%4", "%zz"): the request is malformed;
// - encoded "/" or "\" (%2F, %5C): they would let one segment pose as two
//   once the path reaches a file system;
// - after decoding: "\" (a separator on Windows), NUL and other control bytes,
//   invalid UTF-8 (overlong forms included, since they can hide "/" or "."),
//   an absolute path ("//x" is "/x" once the leading "/" is gone), empty,
//   "." and ".." segments (a canonical path has none, and ".." could escape
//   an on-disk bundle folder).
// None of this touches the file system: the caller decides what exists.

std::optional<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (text.size() - i < 3) return std::nullopt;
    const int high = hex_digit_value(text[i + 1]);
    const int low = hex_digit_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '/' || byte == '\\') return std::nullopt;
    decoded.push_back(byte);
    i += 2;
  }
  return decoded;
}

// Strict UTF-8 (RFC 3629): shortest forms only, no surrogates, at most U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    uint32_t code_point = 0;
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code_point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code_point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto continuation = static_cast<uint8_t>(text[i + k]);
      if ((continuation & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (continuation & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF) return false;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;
    i += length;
  }
  return true;
}

bool has_forbidden_byte(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') return true;
  }
  return false;
}

bool has_bad_segment(std::string_view path) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> normalize_request_path(std::string_view raw_path) {
  if (raw_path.size() > kMaxPathLength * 3) return std::nullopt;
  if (raw_path.starts_with('/')) raw_path.remove_prefix(1);
  if (raw_path.starts_with('/')) return std::nullopt;
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);

  std::optional<std::string> path = percent_decode(raw_path);
  if (!path) return std::nullopt;
  if (path->empty()) return path;
  if (!is_servable_path(*path)) return std::nullopt;
  return path;
}

bool is_servable_path(std::string_view path) {
  return !path.empty() && path.size() <= kMaxPathLength && !has_forbidden_byte(path) && is_valid_utf8(path) &&
         !has_bad_segment(path);
}

std::vector<std::string> candidate_files(std::string_view normalized_path) {
  if (normalized_path.empty()) return {std::string(kIndexPage)};
  const std::string path(normalized_path);
  return {path, path + ".html", path + "/index.html"};
}

std::optional<std::string> resolve_file(std::string_view raw_path,
                                        const std::function<bool(std::string_view)>& exists) {
  const std::optional<std::string> path = normalize_request_path(raw_path);
  if (!path) return std::nullopt;
  for (const std::string& candidate : candidate_files(*path)) {
    if (exists(candidate)) return candidate;
  }
  if (exists(kIndexPage)) return std::string(kIndexPage);
  return std::nullopt;
}

}  // namespace tessel::web_assets
