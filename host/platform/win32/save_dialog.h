// The system's save dialog (IFileSaveDialog) for the save_file command.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <filesystem>
#include <optional>
#include <string>

#include "host/platform/win32/com_handler.h"

namespace tessel::platform::win32 {

// A dialog suggesting `suggested_name`; its extension (".json") picks the
// file-type filter and the default extension. Empty with `*failure` set
// when the system has no such dialog.
ComRef<IFileSaveDialog> make_save_dialog(const std::wstring& suggested_name, HRESULT* failure);

// Shows `dialog` modally over `owner` (may be null) on the calling thread,
// which must be in a single-threaded apartment. The chosen file-system
// path; none when the user cancelled (`*failure` stays S_OK) or the
// dialog failed (`*failure` says how).
std::optional<std::filesystem::path> run_save_dialog(IFileSaveDialog* dialog, HWND owner, HRESULT* failure);

}  // namespace tessel::platform::win32
