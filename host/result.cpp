/*
 * Pairs each error kind with the text people read, and maps kinds to the names sent to the page.
 * The Error constructor is private, so new errors get their wording from the factories here; most
 * put a fixed prefix before the caller's reason. Callers should therefore pass the bare reason, or
 * the prefix appears twice.
 */
#include "host/result.h"

namespace tessel::host {

namespace {
// Appends with += because std::string had no operator+ for a string_view before C++26.
std::string join(std::string_view prefix, std::string_view rest) {
  std::string text(prefix);
  text += rest;
  return text;
}
}  // namespace

// The views point at string literals, so they stay valid for the whole run. Pages branch on these
// names, so changing one breaks them. With no default case, compilers can warn when a new kind is
// left out.
std::string_view kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::unknown_command: return "unknown_command";
    case ErrorKind::invalid_arguments: return "invalid_arguments";
    case ErrorKind::command_failed: return "command_failed";
    case ErrorKind::network: return "network";
    case ErrorKind::http_status: return "http_status";
    case ErrorKind::too_large: return "too_large";
    case ErrorKind::signature: return "signature";
    case ErrorKind::extraction: return "extraction";
    case ErrorKind::manifest: return "manifest";
    case ErrorKind::version: return "version";
    case ErrorKind::configuration: return "configuration";
    case ErrorKind::no_pending: return "no_pending";
    case ErrorKind::not_downloaded: return "not_downloaded";
    case ErrorKind::insecure_url: return "insecure_url";
    case ErrorKind::io: return "io";
    case ErrorKind::serialization: return "serialization";
    case ErrorKind::internal: return "internal";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "internal";
}

Error Error::unknown_command(std::string_view command) {
  // The name comes from the caller and can have any length, so at most 128 bytes are quoted: a
  // 300-byte name is cut, a shorter one stays whole.
  return {ErrorKind::unknown_command, join("unknown command: ", command.substr(0, 128))};
}
Error Error::invalid_arguments(std::string_view command, std::string_view reason) {
  return {ErrorKind::invalid_arguments,
          "invalid arguments for " + std::string(command.substr(0, 128)) + ": " + std::string(reason)};
}
Error Error::command_failed(std::string_view reason) {
  return {ErrorKind::command_failed, join("command failed: ", reason)};
}

Error Error::network(std::string_view cause) { return {ErrorKind::network, join("network error: ", cause)}; }
// For example, 404 with "update check failed" reads "HTTP 404: update check failed".
Error Error::http_status(long status, std::string_view what) {
  return {ErrorKind::http_status, "HTTP " + std::to_string(status) + ": " + std::string(what)};
}
Error Error::too_large(uint64_t bytes, uint64_t limit) {
  return {ErrorKind::too_large,
          "bundle too large: " + std::to_string(bytes) + " bytes exceeds limit of " + std::to_string(limit) + " bytes"};
}
Error Error::signature(std::string_view reason) {
  return {ErrorKind::signature, join("signature verification failed: ", reason)};
}
Error Error::extraction(std::string_view reason) {
  return {ErrorKind::extraction, join("extraction failed: ", reason)};
}
Error Error::manifest(std::string_view reason) { return {ErrorKind::manifest, join("invalid manifest: ", reason)}; }
Error Error::version(std::string_view reason) { return {ErrorKind::version, join("version error: ", reason)}; }
Error Error::configuration(std::string_view reason) {
  return {ErrorKind::configuration, join("configuration error: ", reason)};
}
// The escaped bytes are an em dash in UTF-8, written so that the source file's encoding does not
// matter. The space after \x94 ends the escape, which would otherwise take in any hex digits that
// followed.
Error Error::no_pending() { return {ErrorKind::no_pending, "no pending update \xE2\x80\x94 call check first"}; }
Error Error::not_downloaded() {
  return {ErrorKind::not_downloaded, "update not downloaded yet \xE2\x80\x94 call download first"};
}
Error Error::insecure_url(std::string_view url) {
  return {ErrorKind::insecure_url, join("insecure URL rejected: ", url) + " (set require_https = false to allow)"};
}
Error Error::io(std::string_view reason) { return {ErrorKind::io, join("I/O error: ", reason)}; }
// Has the same kind as io() but no prefix, so only the text tells the two apart.
Error Error::write_failed(std::string_view text) { return {ErrorKind::io, std::string(text)}; }
Error Error::serialization(std::string_view reason) {
  return {ErrorKind::serialization, join("serialization error: ", reason)};
}
Error Error::internal(std::string_view reason) { return {ErrorKind::internal, join("internal state error: ", reason)}; }

}  // namespace tessel::host
