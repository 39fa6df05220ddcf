/*
 * Parses, resolves and writes URLs as plain text. Text is first split into a Reference without
 * judging it; parse_absolute_url then checks characters, scheme, host and port, and compose writes
 * the components back. Resolving a reference runs through all of these: it parses the base, merges
 * the two by the RFC's rules, composes the result and parses that again, so what it returns has
 * passed the same checks as the base. Failures return nothing and leave a message in `error`,
 * which is not cleared on success.
 */
#include "host/updater/url_text.h"

#include <cctype>

namespace tessel::updater {
namespace {

// The five components of RFC 3986 appendix B; a reference need not be absolute.
struct Reference {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Reference split_reference(std::string_view text) {
  Reference out;
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const std::size_t first_delimiter = text.find_first_of("/?#");
    // A colon after the first "/", "?" or "#" belongs to a later component, so "a/b:c" is a path.
    // With no delimiter at all, npos is larger than any colon position and the test still holds.
    if (colon < first_delimiter && valid_scheme(text.substr(0, colon))) {
      std::string scheme(text.substr(0, colon));
      for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out.scheme = std::move(scheme);
      text.remove_prefix(colon + 1);
    }
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
    out.authority = std::string(text.substr(0, end));
    text.remove_prefix(end);
  }
  // The fragment is cut off before the query is looked for, since a "?" after the "#" is part of
  // the fragment.
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    out.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const std::size_t question = text.find('?'); question != std::string_view::npos) {
    out.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  out.path = std::string(text);
  return out;
}

// RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view input) {
  std::string output;
  // Moves one segment at a time from input to output, and ".." takes the last one back. For
  // "/a/b/../c" the output grows to "/a/b", "/../c" shortens it to "/a" and leaves "/c", and the
  // result is "/a/c".
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // A final "/.." leaves "/" behind, so "/a/b/.." becomes "/a/" with its slash. With nothing
      // left to take back, the ".." is dropped: "/../x" becomes "/x".
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search skips a leading slash, so a segment is moved together with the slash in front
      // of it.
      const std::size_t next = input.find('/', input.starts_with('/') ? 1 : 0);
      const std::size_t length = next == std::string_view::npos ? input.size() : next;
      output.append(input.substr(0, length));
      input.remove_prefix(length);
    }
  }
  return output;
}

// Bytes from 0x80 up are let through for host names written in UTF-8. A "%" is accepted without
// looking at the digits after it.
bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Fills in host and port alone; the caller keeps the authority text itself. "user@[::1]:8080"
// gives host "::1" and port 8080.
bool parse_authority(const std::string& authority, UrlParts& parts, std::string& error) {
  std::string_view rest = authority;
  // The last "@" ends the user info, so an earlier "@" counts as part of it and not of the host.
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view port_text;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      error = "unclosed IPv6 address";
      return false;
    }
    const std::string_view literal = rest.substr(1, close - 1);
    for (char c : literal) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        error = "bad IPv6 address";
        return false;
      }
    }
    // Hex digits and dots alone would also pass the loop above; an IPv6 literal needs at least one
    // colon.
    if (literal.find(':') == std::string_view::npos) {
      error = "bad IPv6 address";
      return false;
    }
    parts.host = std::string(literal);
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') {
        error = "junk after IPv6 address";
        return false;
      }
      port_text = rest.substr(1);
    }
  } else {
    // Splitting at the last colon leaves any other one in the host, where is_host_char refuses it:
    // "a:b:80" yields the host "a:b" and fails.
    const std::size_t colon = rest.rfind(':');
    const std::string_view host = rest.substr(0, colon);
    for (char c : host) {
      if (!is_host_char(c)) {
        error = "bad host name";
        return false;
      }
    }
    parts.host = std::string(host);
    if (colon != std::string_view::npos) port_text = rest.substr(colon + 1);
  }
  // A colon with nothing after it is accepted and leaves the port unset.
  if (!port_text.empty()) {
    unsigned long port = 0;
    for (char c : port_text) {
      // The range is tested before the next digit is added, so `port` never exceeds 655359 and
      // cannot overflow, however long the text. The test after the loop catches a last digit that
      // crosses the limit, as in "65536".
      if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535) {
        error = "port number is not a decimal number between 0 and 65535";
        return false;
      }
      port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port > 65535) {
      error = "port number is not a decimal number between 0 and 65535";
      return false;
    }
    parts.port = static_cast<uint16_t>(port);
  }
  return true;
}

// Escapes non-ASCII bytes and nothing else: "é" in UTF-8 becomes "%C3%A9". An existing "%" is
// copied unchanged, so text that is already escaped is not escaped twice.
void append_encoded_high_bytes(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
}

std::string compose(const Reference& reference) {
  std::string out;
  if (reference.scheme) out += *reference.scheme + ":";
  if (reference.authority) out += "//" + *reference.authority;
  append_encoded_high_bytes(out,
                            reference.authority && reference.path.empty() ? std::string_view("/") : reference.path);
  if (reference.query) {
    out += '?';
    append_encoded_high_bytes(out, *reference.query);
  }
  if (reference.fragment) {
    out += '#';
    append_encoded_high_bytes(out, *reference.fragment);
  }
  return out;
}

}  // namespace

std::optional<UrlParts> parse_absolute_url(std::string_view text, std::string& error) {
  for (char c : text) {
    // Without the cast, a UTF-8 byte would be negative where char is signed and would count as a
    // control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      error = "malformed URL: space or control character";
      return std::nullopt;
    }
  }
  Reference reference = split_reference(text);
  if (!reference.scheme) {
    error = "URL without a scheme";
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = *reference.scheme;
  if (reference.authority) {
    if (!parse_authority(*reference.authority, parts, error)) return std::nullopt;
    parts.authority = reference.authority;
  }
  if ((parts.scheme == "http" || parts.scheme == "https") && parts.host.empty()) {
    error = "URL without a host name";
    return std::nullopt;
  }
  parts.path = reference.path;
  parts.query = reference.query;
  parts.fragment = reference.fragment;
  return parts;
}

std::string compose_url(const UrlParts& parts) {
  return compose(Reference{parts.scheme, parts.authority, parts.path, parts.query, parts.fragment});
}

std::optional<std::string> resolve_url_reference(std::string_view base, std::string_view reference,
                                                 std::string& error) {
  auto parsed_base = parse_absolute_url(base, error);
  if (!parsed_base) return std::nullopt;
  for (char c : reference) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      error = "malformed URL: space or control character";
      return std::nullopt;
    }
  }
  const Reference r = split_reference(reference);
  const Reference b{parsed_base->scheme, parsed_base->authority, parsed_base->path, parsed_base->query,
                    parsed_base->fragment};
  Reference t;
  // A scheme makes the reference absolute even when it equals the base's, so "https:x" takes no
  // host from the base and is refused by the final parse.
  if (r.scheme) {
    t = r;
    t.path = remove_dot_segments(r.path);
  } else {
    if (r.authority) {
      t.authority = r.authority;
      t.path = remove_dot_segments(r.path);
      t.query = r.query;
    } else {
      if (r.path.empty()) {
        t.path = b.path;
        t.query = r.query ? r.query : b.query;
      } else {
        if (r.path.starts_with('/')) {
          t.path = remove_dot_segments(r.path);
        } else if (b.authority && b.path.empty()) {
          t.path = remove_dot_segments("/" + r.path);
        } else {
          // The base's last segment is replaced, not extended: "/a/b" contributes "/a/".
          const std::size_t slash = b.path.rfind('/');
          t.path =
              remove_dot_segments((slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path);
        }
        t.query = r.query;
      }
      t.authority = b.authority;
    }
    t.scheme = b.scheme;
  }
  // The base's fragment is never carried over, not even for an empty reference.
  t.fragment = r.fragment;
  const std::string composed = compose(t);
  // The reference may have brought its own authority, whose host and port have not been checked
  // until here.
  if (!parse_absolute_url(composed, error)) return std::nullopt;
  return composed;
}

// Takes raw text and must be applied once, as "%" is itself encoded: "a b&c/d" becomes
// "a+b%26c%2fd".
std::string form_encode(std::string_view text) {
  // Lower-case hex digits, as libcurl writes them: a check address reads
  // the same from every build.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace tessel::updater
