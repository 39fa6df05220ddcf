// UTF-8 (the host's text) to UTF-16 (Win32's) and back.
#pragma once

#include <string>
#include <string_view>

namespace tessel::platform::win32 {

// Invalid sequences become U+FFFD in both directions.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

}  // namespace tessel::platform::win32
