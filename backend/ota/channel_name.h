// Release channels: bundles are published to one, checks ask for one.
#pragma once

#include <string_view>

namespace tessel::backend {

// The channel of a check that names none, and of a publish without --channel.
inline constexpr const char* kDefaultChannel = "stable";

// 1 to 32 of A–Z a–z 0–9 . _ -
bool is_channel_name(std::string_view text);

}  // namespace tessel::backend
