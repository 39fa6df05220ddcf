/*
 * Builds failures as pairs of an ErrorKind and a finished sentence, so a caller passes only the
 * part that varies, such as a cause, a status or a URL. Each text opens with words of its own
 * kind, and code that wants to branch has the kind beside it. The Windows tests compare texts with
 * the "network error: " and "I/O error: " openings, so rewording one of those breaks them.
 */
#include "host/updater/update_error.h"

namespace tessel::updater {

namespace {
// Copies both views into a new string, so the text outlives the buffers the caller passed.
std::string join(std::string_view prefix, std::string_view rest) {
  std::string text(prefix);
  text += rest;
  return text;
}
}  // namespace

UpdateError UpdateError::network(std::string_view cause) {
  return {ErrorKind::network, join("network error: ", cause)};
}
// Status 503 with "update check failed" reads "HTTP 503: update check failed".
UpdateError UpdateError::http_status(long status, std::string_view what) {
  return {ErrorKind::http_status, "HTTP " + std::to_string(status) + ": " + std::string(what)};
}
// The wording says "exceeds", so it fits only when `bytes` is above `limit`: 2048 against 1024
// reads "2048 bytes exceeds limit of 1024 bytes".
UpdateError UpdateError::too_large(uint64_t bytes, uint64_t limit) {
  return {ErrorKind::too_large, "bundle too large: " + std::to_string(bytes) + " bytes exceeds limit of " +
                                    std::to_string(limit) + " bytes"};
}
UpdateError UpdateError::signature(std::string_view reason) {
  return {ErrorKind::signature, join("signature verification failed: ", reason)};
}
UpdateError UpdateError::extraction(std::string_view reason) {
  return {ErrorKind::extraction, join("extraction failed: ", reason)};
}
UpdateError UpdateError::manifest(std::string_view reason) {
  return {ErrorKind::manifest, join("invalid manifest: ", reason)};
}
UpdateError UpdateError::version(std::string_view reason) {
  return {ErrorKind::version, join("version error: ", reason)};
}
UpdateError UpdateError::configuration(std::string_view reason) {
  return {ErrorKind::configuration, join("configuration error: ", reason)};
}
UpdateError UpdateError::no_pending() {
  return {ErrorKind::no_pending, "no pending update \xE2\x80\x94 call check first"};
}
UpdateError UpdateError::not_downloaded() {
  return {ErrorKind::not_downloaded, "update not downloaded yet \xE2\x80\x94 call download first"};
}
UpdateError UpdateError::insecure_url(std::string_view url) {
  return {ErrorKind::insecure_url,
          join("insecure URL rejected: ", url) + " (set require_https = false to allow)"};
}
UpdateError UpdateError::io(std::string_view reason) { return {ErrorKind::io, join("I/O error: ", reason)}; }
UpdateError UpdateError::serialization(std::string_view reason) {
  return {ErrorKind::serialization, join("serialization error: ", reason)};
}
UpdateError UpdateError::internal(std::string_view reason) {
  return {ErrorKind::internal, join("internal state error: ", reason)};
}

}  // namespace tessel::updater
