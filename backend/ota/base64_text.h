// Standard base64 (with padding) through libsodium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessel::backend {

std::string to_base64(const std::uint8_t* bytes, std::size_t length);

}  // namespace tessel::backend
