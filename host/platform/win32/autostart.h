// Start at log-on as a per-user Run entry that starts this executable with
// exactly the registered launch argument. The entry counts as enabled only
// when it starts this executable and the user has not switched it off in the
// system's start-up settings (the StartupApproved value beside it).
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

#include "host/platform/platform.h"

namespace tessel::platform::win32 {

inline constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kStartupApprovedKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class Autostart {
 public:
  // `root` is HKEY_CURRENT_USER in the app; tests pass a scratch key.
  // `executable` empty: this process's own executable.
  Autostart(std::wstring entry_name, HKEY root = HKEY_CURRENT_USER, std::wstring executable = {});

  void register_entry(const std::string& launch_argument);
  AutostartState state();
  bool enable();
  bool disable();

  // The command the Run entry holds: the quoted executable and the argument.
  std::wstring command();

 private:
  AutostartState state_locked();

  std::mutex mutex_;
  std::wstring entry_name_;
  HKEY root_;
  std::wstring executable_;
  std::wstring launch_argument_;
  bool registered_ = false;
};

// Whether a StartupApproved value says the user switched the entry off: its
// first byte is odd (enabled entries carry 02 or 06, disabled ones 03 or 07).
bool startup_approval_disables(const unsigned char* data, size_t size);

}  // namespace tessel::platform::win32
