/*
 * Keeps the log-on entry in the registry in step with what the user chose. register_entry must
 * come first: until then state() reports failed, and enable() and disable() return false. enable()
 * writes the text that command() builds, and state_locked() compares the stored text with a fresh
 * command(), so both sides always use the same format. The public calls that change or judge the
 * entry hold mutex_.
 */
#include "host/platform/win32/autostart.h"

#include <array>
#include <vector>

#include "host/platform/win32/wide_text.h"

namespace tessel::platform::win32 {
namespace {

std::wstring module_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length proves the path is
    // complete. The buffer doubles from 260 up to 33280 characters before giving up.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// The text of a string value; `status` gets the registry's answer.
std::wstring read_string(HKEY root, const wchar_t* key, const std::wstring& name, LSTATUS& status) {
  DWORD size = 0;
  status = RegGetValueW(root, key, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size);
  if (status != ERROR_SUCCESS) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  status = RegGetValueW(root, key, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size);
  if (status != ERROR_SUCCESS) return {};
  // Sizes are in bytes and include the terminator: "abc" reports 8 bytes, which gives 4
  // characters, and the loop below trims the trailing null to leave 3.
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

}  // namespace

bool startup_approval_disables(const unsigned char* data, size_t size) { return size > 0 && (data[0] & 1) != 0; }

Autostart::Autostart(std::wstring entry_name, HKEY root, std::wstring executable)
    : entry_name_(std::move(entry_name)), root_(root), executable_(std::move(executable)) {
  // If the lookup fails, executable_ stays empty, and state_locked() and enable() then report
  // failure.
  if (executable_.empty()) executable_ = module_path();
}

void Autostart::register_entry(const std::string& launch_argument) {
  std::lock_guard lock(mutex_);
  launch_argument_ = to_wide(launch_argument);
  registered_ = true;
}

// Takes no lock, because state_locked() and enable() call it while holding mutex_, which is not
// recursive.
std::wstring Autostart::command() {
  // Quoted, so that a path with spaces stays one program name.
  std::wstring text = L"\"" + executable_ + L"\"";
  if (!launch_argument_.empty()) text += L" " + launch_argument_;
  return text;
}

AutostartState Autostart::state() {
  std::lock_guard lock(mutex_);
  return state_locked();
}

// The caller must hold mutex_. enable() uses this instead of state(), which would lock a second
// time.
AutostartState Autostart::state_locked() {
  if (!registered_ || executable_.empty()) return AutostartState::failed;
  LSTATUS status = ERROR_SUCCESS;
  const std::wstring current = read_string(root_, kRunKey, entry_name_, status);
  if (status == ERROR_FILE_NOT_FOUND) return AutostartState::disabled;
  // Another type than a string is not an entry this program wrote.
  if (status == ERROR_UNSUPPORTED_TYPE) return AutostartState::disabled;
  if (status != ERROR_SUCCESS) return AutostartState::failed;
  // An entry left by a copy of the program elsewhere does not start this one.
  if (CompareStringOrdinal(current.c_str(), -1, command().c_str(), -1, TRUE) != CSTR_EQUAL)
    return AutostartState::disabled;

  std::array<unsigned char, 64> approval{};
  DWORD size = approval.size();
  status =
      RegGetValueW(root_, kStartupApprovedKey, entry_name_.c_str(), RRF_RT_REG_BINARY, nullptr, approval.data(), &size);
  // A missing approval value is the normal case for an entry nobody has switched off, so a failed
  // read leaves the entry enabled.
  if (status == ERROR_SUCCESS && startup_approval_disables(approval.data(), size)) return AutostartState::disabled;
  return AutostartState::enabled;
}

bool Autostart::enable() {
  std::lock_guard lock(mutex_);
  if (!registered_ || executable_.empty()) return false;
  const std::wstring text = command();
  // REG_SZ data is measured in bytes and must include the terminating null, hence the extra
  // character.
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (RegSetKeyValueW(root_, kRunKey, entry_name_.c_str(), REG_SZ, text.c_str(), bytes) != ERROR_SUCCESS) return false;
  // The user asked for it here, so a switch-off in the system's start-up
  // settings is lifted, as those settings do themselves.
  std::array<unsigned char, 64> approval{};
  DWORD size = approval.size();
  if (RegGetValueW(root_, kStartupApprovedKey, entry_name_.c_str(), RRF_RT_REG_BINARY, nullptr, approval.data(),
                   &size) == ERROR_SUCCESS &&
      startup_approval_disables(approval.data(), size)) {
    const std::array<unsigned char, 12> approved{0x02};
    if (RegSetKeyValueW(root_, kStartupApprovedKey, entry_name_.c_str(), REG_BINARY, approved.data(),
                        approved.size()) != ERROR_SUCCESS)
      return false;
  }
  // Reads everything back, so success means the entry really counts as enabled.
  return state_locked() == AutostartState::enabled;
}

bool Autostart::disable() {
  std::lock_guard lock(mutex_);
  if (!registered_) return false;
  const LSTATUS status = RegDeleteKeyValueW(root_, kRunKey, entry_name_.c_str());
  // An entry that is already gone is the wanted result, so it counts as success.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace tessel::platform::win32
