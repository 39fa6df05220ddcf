/*
 * Builds the JSON payload texts of the updater's events.
 */
#include "host/updater/events.h"

#include <nlohmann/json.hpp>

namespace tessel::updater {

using nlohmann::json;

std::string progress_payload(uint64_t downloaded, std::optional<uint64_t> total) {
  // The key is present even when the size is unknown: {"downloaded":10,"total":null}.
  json payload = {{"downloaded", downloaded}, {"total", nullptr}};
  if (total) payload["total"] = *total;
  return payload.dump();
}

std::string lifecycle_payload(const LifecycleEvent& event) {
  json payload = {{"event", event.event}};
  if (event.version) payload["version"] = *event.version;
  if (event.sequence) payload["sequence"] = *event.sequence;
  if (event.error) payload["error"] = *event.error;
  // Invalid UTF-8, for instance in an error text, becomes U+FFFD; the default handler would throw.
  return payload.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tessel::updater
