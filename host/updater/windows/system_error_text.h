// Win32 error codes as the text the updater's errors carry.
#pragma once

#include <windows.h>

#include <string>

namespace tessel::updater::windows {

// The system's message for `code` (looked up in `module` first when given,
// for codes of a library such as WinHTTP), as UTF-8 without the trailing
// line break; "error N" when the system has none.
std::string system_error_text(DWORD code, HMODULE module = nullptr);

std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);

}  // namespace tessel::updater::windows
