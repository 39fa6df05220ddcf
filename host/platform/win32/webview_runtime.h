// Finding the installed web view runtime and its environment entry point,
// without the SDK's loader library (MSVC-only): the runtime's client DLL is
// located the way the system installs it and called directly.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace tessel::platform::win32 {

inline constexpr const char* kRuntimeMissing = "the web view runtime is not installed";

// The runtime's id in the system's update client registry keys.
inline constexpr const wchar_t* kRuntimeClientState =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The documented override: a folder holding a fixed-version runtime.
inline constexpr const wchar_t* kRuntimeFolderVariable = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

struct WebViewRuntime {
  std::filesystem::path client_dll;
  bool fixed_version = false;  // from the override folder, not an installation
};

// The client DLLs a runtime folder may hold, most likely first.
std::vector<std::filesystem::path> client_dll_candidates(const std::filesystem::path& runtime_folder);

// The override folder first, then the machine-wide and the per-user
// installation; nothing when no client DLL exists.
std::optional<WebViewRuntime> find_webview_runtime();

using CreateEnvironmentEntry = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Loads the client DLL; nothing, with the reason in `error`, when it does
// not load or lacks the entry point.
std::optional<CreateEnvironmentEntry> load_environment_entry(const WebViewRuntime& runtime, std::string& error);

}  // namespace tessel::platform::win32
