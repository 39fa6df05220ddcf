// The message a second start sends to the running instance: a 4-byte
// big-endian length, then {"args": [text…], "cwd": text} as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::platform::gtk {

inline constexpr size_t kHandOverHeaderBytes = 4;
inline constexpr size_t kMaxHandOverBodyBytes = 64 * 1024;
inline constexpr char kHandOverAck = '\x01';

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

// Header and body, always within the size limit: the running instance only
// needs to be told to show itself, so arguments that do not fit are left
// out from the last one on, and a folder name that does not fit is dropped.
std::string encode_hand_over(const HandOver& message);

// The body length announced by a header; nothing when over the limit.
std::optional<size_t> hand_over_body_length(std::string_view header);

// Nothing for anything but the exact shape above.
std::optional<HandOver> decode_hand_over(std::string_view body);

}  // namespace tessel::platform::gtk
