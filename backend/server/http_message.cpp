/*
 * Gives the request and answer types their working parts: lookups in the multimaps, file reads
 * through an open descriptor, and setters that choose what an answer carries. Lookups return
 * copies and give an empty string for an absent name, so a caller that must tell absent from empty
 * asks has_header() or has_param(). A query is split as raw text first and decoded piece by piece
 * afterwards.
 */
#include "backend/server/http_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "shared/hex_digit.h"

namespace tessel::backend {

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values, which a plain char can hold, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

bool Request::has_header(std::string_view name) const { return headers.contains(name); }

std::string Request::get_header_value(std::string_view name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

bool Request::has_param(std::string_view name) const { return params.contains(std::string(name)); }

std::string Request::get_param_value(std::string_view name) const {
  const auto found = params.find(std::string(name));
  return found == params.end() ? std::string() : found->second;
}

std::shared_ptr<FileBody> FileBody::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Checked on the open descriptor, not the path, so the answer holds for the very file read
  // later.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<FileBody>(new FileBody(fd, static_cast<std::uint64_t>(info.st_size)));
}

FileBody::~FileBody() { ::close(fd_); }

std::size_t FileBody::read(std::uint64_t offset, char* out, std::size_t length) const {
  std::size_t done = 0;
  while (done < length) {
    // pread takes its own offset and leaves the descriptor's position alone, so reads of one
    // FileBody do not disturb each other.
    const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void Response::set_header(std::string_view name, std::string_view value) {
  // Headers is a multimap: emplace alone would add a second value beside the old one.
  headers.erase(std::string(name));
  headers.emplace(std::string(name), std::string(value));
}

void Response::set_content(std::string content, std::string_view content_type) {
  body = std::move(content);
  file.reset();
  stream.reset();
  set_header("Content-Type", content_type);
}

void Response::set_file(std::shared_ptr<FileBody> file_body, std::string_view content_type) {
  body.clear();
  file = std::move(file_body);
  set_header("Content-Type", content_type);
}

void Response::set_stream(std::shared_ptr<StreamSource> source, std::string_view content_type, std::string owner) {
  body.clear();
  stream = std::move(source);
  stream_owner = std::move(owner);
  set_header("Content-Type", content_type);
}

std::string decode_url(std::string_view text, bool is_query) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // For "%41" the digits give 4 * 16 + 1 = 65, "A", and i skips both. A cut-off "%4" is copied
    // as it stands.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(is_query && c == '+' ? ' ' : c);
  }
  return decoded;
}

Params parse_query(std::string_view query) {
  Params params;
  std::size_t start = 0;
  while (start <= query.size()) {
    // For "a=1&b=2" end is 3, then 7 (npos cut to the size); start becomes 8 and the loop ends.
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      const std::string_view key = pair.substr(0, equals);
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      // Decoding after the split keeps an escaped "&" inside its value: "a=1%262" gives "1&2". A
      // key without "=" gets an empty value.
      if (!key.empty()) params.emplace(decode_url(key, true), decode_url(value, true));
    }
    start = end + 1;
  }
  return params;
}

}  // namespace tessel::backend
