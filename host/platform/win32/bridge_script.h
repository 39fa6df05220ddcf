// The page side of the host command channel on the system web view: the
// script added before every document's own scripts, defining
// window.__TESSEL__ (see host/bridge.h) over the web view's web messages.
//
// Page to host: {"id": n, "cmd": text, "args": JSON text} or
// {"console": text}. Host to page: {"id": n, "ok": bool, "payload": text}
// where payload is the answer's JSON text or the rejection {kind, message}.
#pragma once

#include <string>

namespace tessel::platform::win32 {

const std::string& bridge_script();

}  // namespace tessel::platform::win32
