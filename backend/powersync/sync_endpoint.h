// The sync service's URL handed out with a sync token: this backend's own
// origin as the client reached it.
#pragma once

#include "backend/server/http_message.h"

#include <string>

namespace tessel::backend {

// "http://" + the Host header when it names the address and port the
// connection came in on ("localhost" counts for a loopback address);
// otherwise "http://" + that address and port. A forged Host header can
// therefore never send the client's token elsewhere.
std::string sync_endpoint(const Request& req);

}  // namespace tessel::backend
