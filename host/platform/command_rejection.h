// A rejected host command crosses the bridge as the JSON text
// {"kind": …, "message": …}; the injected bridge object turns it into an
// Error with a `kind`. The platform layers reject on their own (wrong origin,
// malformed message, no handler) with these kinds, the command registry with
// those of host/result.h.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessel::platform {

inline constexpr std::string_view kRejectForbidden = "forbidden";
inline constexpr std::string_view kRejectInvalidArguments = "invalid_arguments";
inline constexpr std::string_view kRejectUnknownCommand = "unknown_command";
inline constexpr std::string_view kRejectUnavailable = "unavailable";
inline constexpr std::string_view kRejectCommandFailed = "command_failed";

// The bridge object's side, for every platform's bridge script: `asError`,
// `withKind(kind, message)` and `hostError(rejection)`, which turns the
// rejection text above back into an Error with its kind.
inline constexpr const char* kBridgeErrorHelpers =
    R"js(  const asError = (e) => (e instanceof Error ? e : new Error(String(e)));
  const withKind = (kind, message) => Object.assign(new Error(message), { kind });
  const hostError = (e) => {
    const text = e instanceof Error ? e.message : String(e);
    try {
      const parsed = JSON.parse(text);
      if (parsed && typeof parsed.kind === "string" && typeof parsed.message === "string") {
        return withKind(parsed.kind, parsed.message);
      }
    } catch (ignored) {}
    return withKind("command_failed", text);
  };
)js";

inline std::string command_rejection(std::string_view kind, std::string_view message) {
  const nlohmann::json payload = {{"kind", kind}, {"message", message}};
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tessel::platform
