/*
 * Prepares the system's save dialog and runs it, as two steps. The first derives a file type
 * filter and a default extension from the suggested name; the second shows the dialog and turns
 * the choice into a path. COM must already be initialized on the calling thread.
 */
#include "host/platform/win32/save_dialog.h"

#include <algorithm>
#include <cwctype>

namespace tessel::platform::win32 {
namespace {

// The extension of a plain file name, without the dot; empty when none.
std::wstring extension_of(const std::wstring& name) {
  const auto dot = name.find_last_of(L'.');
  // A leading or trailing dot does not count: ".profile" and "name." have no extension, while
  // "a.tar.gz" gives "gz".
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::wstring extension = name.substr(dot + 1);
  // Letting through just letters and digits keeps wildcards and the separator ";" out of the
  // filter pattern.
  if (extension.size() > 16 ||
      !std::all_of(extension.begin(), extension.end(), [](wchar_t c) { return std::iswalnum(c); }))
    return {};
  return extension;
}

}  // namespace

ComRef<IFileSaveDialog> make_save_dialog(const std::wstring& suggested_name, HRESULT* failure) {
  ComRef<IFileSaveDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                    reinterpret_cast<void**>(dialog.out()));
  if (FAILED(result)) {
    if (failure) *failure = result;
    return {};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's default options are read first so that the new ones add to them.
  dialog->GetOptions(&options);
  // A real file the host can write, and a prompt before replacing one.
  dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOREADONLYRETURN);
  const std::wstring extension = extension_of(suggested_name);
  if (!extension.empty()) {
    std::wstring upper = extension;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return std::towupper(c); });
    const std::wstring label = upper + L" (*." + extension + L")";
    const std::wstring pattern = L"*." + extension;
    // "report.pdf" gives "PDF (*.pdf)" with the pattern "*.pdf". The array points into label and
    // pattern, which must live until SetFileTypes returns.
    const COMDLG_FILTERSPEC types[] = {{label.c_str(), pattern.c_str()}, {L"* (*.*)", L"*.*"}};
    dialog->SetFileTypes(2, types);
    // File types are counted from one, so this selects the suggested extension.
    dialog->SetFileTypeIndex(1);
    dialog->SetDefaultExtension(extension.c_str());
  }
  dialog->SetFileName(suggested_name.c_str());
  return dialog;
}

std::optional<std::filesystem::path> run_save_dialog(IFileSaveDialog* dialog, HWND owner, HRESULT* failure) {
  HRESULT result = dialog->Show(owner);
  // Cancelling leaves `failure` untouched, which lets the caller tell it from an error.
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
  ComRef<IShellItem> item;
  // Each step runs only if the one before succeeded, so the first error is the one reported.
  if (SUCCEEDED(result)) result = dialog->GetResult(item.out());
  CoText path;
  if (SUCCEEDED(result)) result = item->GetDisplayName(SIGDN_FILESYSPATH, path.out());
  if (FAILED(result)) {
    if (failure) *failure = result;
    return std::nullopt;
  }
  return std::filesystem::path(path.get());
}

}  // namespace tessel::platform::win32
