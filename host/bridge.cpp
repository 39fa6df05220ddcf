#include "host/bridge.h"

#include <nlohmann/json.hpp>

namespace tessel::host {

std::string event_dispatch_script(const std::string& event, const std::string& payload_json) {
  // The event name goes in as a JSON string literal so no name can break out
  // of it; the payload is JSON already.
  const std::string name = nlohmann::json(event).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return std::string("window.") + kBridgeGlobal + "&&window." + kBridgeGlobal + ".__emit(" + name + "," + payload_json +
         ")";
}

}  // namespace tessel::host
