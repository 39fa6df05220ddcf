// A registry key of its own under HKCU for one test, deleted afterwards, so
// tests never touch the user's real Run entry or theme value.
#pragma once

#include <windows.h>

#include <string>

namespace tessel::platform::win32::testing {

class ScratchKey {
 public:
  ScratchKey() {
    path_ = L"Software\\TesselTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter_++);
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~ScratchKey() {
    if (key_) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  HKEY get() const { return key_; }

  void set(const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    RegSetKeyValueW(key_, subkey, name, type, data, size);
  }

 private:
  static inline int counter_ = 0;
  std::wstring path_;
  HKEY key_ = nullptr;
};

}  // namespace tessel::platform::win32::testing
