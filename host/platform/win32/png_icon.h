// An icon from PNG bytes, decoded with the system's imaging component.
#pragma once

#include <windows.h>

#include <string>

namespace tessel::platform::win32 {

// Nothing (nullptr) for bytes that are not a decodable image. The caller
// owns the icon (DestroyIcon).
HICON icon_from_png(const std::string& png);

}  // namespace tessel::platform::win32
