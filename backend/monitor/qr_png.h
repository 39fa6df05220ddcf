// A QR code as a PNG image: black modules on white with the standard
// four-module quiet zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessel::backend::monitor {

// The PNG bytes of `text` at `module_px` pixels per module, or nothing when
// the text cannot be encoded (too long) or the image cannot be written.
std::optional<std::string> qr_png(std::string_view text, int module_px = 8);

}  // namespace tessel::backend::monitor
