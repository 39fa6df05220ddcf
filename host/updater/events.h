// The updater's two host events and their payloads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::updater {

inline constexpr const char* kProgressEvent = "hotswap://download-progress";
inline constexpr const char* kLifecycleEvent = "hotswap://lifecycle";

// Delivers an event to the pages; called from the updater's worker threads.
using EmitEvent = std::function<void(const std::string& event, const std::string& payload_json)>;

// {"downloaded": n, "total": n | null}
std::string progress_payload(uint64_t downloaded, std::optional<uint64_t> total);

struct LifecycleEvent {
  std::string event;  // "check-start", "apply", …
  std::optional<std::string> version;
  std::optional<uint64_t> sequence;
  std::optional<std::string> error;
};

// {"event": …} plus version, sequence and error where they have a value.
std::string lifecycle_payload(const LifecycleEvent& event);

}  // namespace tessel::updater
