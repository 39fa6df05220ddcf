/*
 * Builds the sync URL by splitting the Host header and comparing it with the address and port the
 * connection came in on. The header's spelling is kept only on a match; an unreadable header or
 * another host name falls back to the connection's own address.
 */
#include "backend/powersync/sync_endpoint.h"

#include <arpa/inet.h>

#include <charconv>
#include <optional>
#include <string_view>

namespace tessel::backend {

namespace {

struct HostPort {
  std::string_view host;  // without IPv6 brackets
  int port = 80;
};

// The host in the result points into value, which must stay alive. "[::1]:8080" gives ::1 and
// 8080, and "localhost" gives port 80. An unbracketed "::1" has an empty host and is refused.
std::optional<HostPort> split_host_header(std::string_view value) {
  HostPort parsed;
  std::string_view rest;
  if (value.starts_with('[')) {
    const auto close = value.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parsed.host = value.substr(1, close - 1);
    rest = value.substr(close + 1);
  } else {
    const auto colon = value.find(':');
    parsed.host = value.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon);
  }
  if (parsed.host.empty()) return std::nullopt;
  if (!rest.empty()) {
    // The colon is still included, so these sizes allow one to five digits.
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
    const auto digits = rest.substr(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed.port);
    // from_chars stops at the first character it cannot use, so the end is compared to refuse
    // input like "80x".
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  }
  return parsed;
}

bool is_ipv6(std::string_view address) { return address.find(':') != std::string_view::npos; }

bool is_loopback(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return address == "::1";
}

std::string origin_of(std::string_view host, int port) {
  const std::string name = is_ipv6(host) ? "[" + std::string(host) + "]" : std::string(host);
  return "http://" + name + ":" + std::to_string(port);
}

}  // namespace

std::string sync_endpoint(const Request& req) {
  const std::string& address = req.local_addr;
  const int port = req.local_port;
  // The parsed parts are views into this copy: it must outlive them.
  const std::string host_header = req.get_header_value("Host");
  if (const auto host = split_host_header(host_header)) {
    const bool same_address = host->host == address || (host->host == "localhost" && is_loopback(address));
    if (same_address && host->port == port) return origin_of(host->host, port);
  }
  return origin_of(address, port);
}

}  // namespace tessel::backend
