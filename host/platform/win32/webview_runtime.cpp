/*
 * Finds the runtime's client DLL and obtains the function that creates an environment. The search
 * tries the override folder, then the folders recorded in the registry, and accepts a folder only
 * if a client DLL is really there. Loading is a separate step, so a file that is found may still
 * fail to load.
 */
#include "host/platform/win32/webview_runtime.h"

#include <array>

#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {
namespace {

std::optional<std::wstring> registry_text(HKEY root, REGSAM view, const wchar_t* key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) return std::nullopt;
  std::array<wchar_t, 1024> buffer{};
  // Leaves out the last of the 1024 units: 2048 - 2 = 2046 bytes. That unit stays zero and ends
  // the text.
  DWORD size = sizeof buffer - sizeof(wchar_t);
  const LSTATUS status = RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size);
  RegCloseKey(opened);
  // An empty value counts as absent, or the search would look in paths relative to the current
  // folder.
  if (status != ERROR_SUCCESS || buffer[0] == L'\0') return std::nullopt;
  return std::wstring(buffer.data());
}

std::optional<std::filesystem::path> existing_client(const std::filesystem::path& folder) {
  for (const auto& candidate : client_dll_candidates(folder)) {
    // With the error code an unreadable path counts as no file instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> client_dll_candidates(const std::filesystem::path& runtime_folder) {
  const std::filesystem::path dll = L"EmbeddedBrowserWebView.dll";
  return {runtime_folder / L"EBWebView" / L"x64" / dll, runtime_folder / L"x64" / dll, runtime_folder / dll};
}

std::optional<WebViewRuntime> find_webview_runtime() {
  std::array<wchar_t, 1024> folder{};
  const DWORD length = GetEnvironmentVariableW(kRuntimeFolderVariable, folder.data(), folder.size());
  // The length is 0 when the variable is unset, and the needed size when the buffer is too small.
  // Both cases go on to the registry.
  if (length > 0 && length < folder.size()) {
    if (auto client = existing_client(folder.data())) return WebViewRuntime{*client, true};
  }
  // The installer records the versioned folder it put the runtime in.
  struct Place {
    HKEY root;
    REGSAM view;
  };
  for (const Place place : {Place{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, Place{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
                            Place{HKEY_CURRENT_USER, 0}}) {
    if (auto installed = registry_text(place.root, place.view, kRuntimeClientState, L"EBWebView")) {
      // A stale entry whose DLL is gone does not end the search; the next place is tried.
      if (auto client = existing_client(*installed)) return WebViewRuntime{*client, false};
    }
  }
  return std::nullopt;
}

std::optional<CreateEnvironmentEntry> load_environment_entry(const WebViewRuntime& runtime, std::string& error) {
  // With this flag the DLL's own dependencies are looked up beside it, not beside the host
  // program.
  HMODULE module = LoadLibraryExW(runtime.client_dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    error = "the web view runtime could not be loaded from " + to_utf8(runtime.client_dll.wstring());
    return std::nullopt;
  }
  auto entry = reinterpret_cast<CreateEnvironmentEntry>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (!entry) {
    error = "the web view runtime at " + to_utf8(runtime.client_dll.wstring()) + " has no environment entry point";
    return std::nullopt;
  }
  // The module stays loaded, because the returned pointer leads into its code.
  return entry;
}

}  // namespace tessel::platform::win32
