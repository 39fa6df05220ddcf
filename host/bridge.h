// The page side of the host command channel.
//
// Before a page's own scripts run, the platform injects one object,
// `window.__TESSEL__`, with:
//   invoke(command: string, args?: object): Promise<unknown>
//       resolves with the host's JSON answer, rejects with an Error whose
//       `kind` names the failure (host::kind_name, or one of the platform's
//       in host/platform/command_rejection.h) and whose message is the
//       host's error text;
//   listen(event: string, handler: (payload: unknown) => void): number
//   unlisten(handle: number): void
// The host delivers an event by evaluating the script built by
// `event_dispatch_script`, which calls the object's `__emit(event, payload)`.
// How invoke reaches the host (WebKit script message handler, WebView2 web
// message) is the platform's business; the object's shape is the same.
#pragma once

#include <string>

namespace tessel::host {

inline constexpr const char* kBridgeGlobal = "__TESSEL__";

// A script that hands `payload_json` (valid JSON text) to the page's
// listeners of `event`.
std::string event_dispatch_script(const std::string& event, const std::string& payload_json);

}  // namespace tessel::host
