/*
 * Chooses a content type in two stages. The path's last extension, lower-cased, is looked up in a
 * fixed table, and the first matching row ends the search. Only when no row matches are the
 * leading bytes of the content compared with a few binary signatures, ending in a generic type. No
 * state is kept between calls, and the result is a fresh string.
 */
#include "shared/web_assets/content_type.h"

#include <array>
#include <utility>

namespace tessel::web_assets {
namespace {

// Keys must be lower case and carry no dot, because the lookup compares them exactly. Keep the
// count equal to the rows: spare elements would be empty pairs, and an empty key matches a path
// without an extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kByExtension{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"cjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"mp4", "video/mp4"},
    {"pdf", "application/pdf"},
}};

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view extension_of(std::string_view path) {
  // Cutting at the last "/" first keeps a dot in a folder name from counting: "dir.html/file" has
  // no extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};  // ".hidden" has none
  return name.substr(dot + 1);
}

std::string_view sniff(std::string_view content) {
  using namespace std::string_view_literals;
  if (content.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (content.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (content.starts_with("GIF87a"sv) || content.starts_with("GIF89a"sv)) return "image/gif";
  // The length test comes first because substr(8, 4) throws on content shorter than 8 bytes. Bytes
  // 4 to 7 vary by file and are skipped.
  if (content.size() >= kSniffLength && content.starts_with("RIFF"sv) && content.substr(8, 4) == "WEBP"sv) {
    return "image/webp";
  }
  // The sv suffix keeps the leading NUL. As a plain C string this prefix would be empty and match
  // everything.
  if (content.starts_with("\0asm"sv)) return "application/wasm";
  return "application/octet-stream";
}

}  // namespace

std::string content_type_for(std::string_view path, std::string_view content) {
  const std::string extension = lower_ascii(extension_of(path));
  for (const auto& [known, type] : kByExtension) {
    if (extension == known) return std::string(type);
  }
  return std::string(sniff(content));
}

bool is_html_content_type(std::string_view content_type) { return content_type.starts_with("text/html"); }

}  // namespace tessel::web_assets
