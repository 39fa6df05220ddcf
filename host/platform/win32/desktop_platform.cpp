#include "host/platform/desktop_platform.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "host/platform/win32/wide_text.h"
#include "host/platform/win32/win32_platform.h"

namespace tessel::platform {

std::unique_ptr<Platform> make_desktop_platform(int& argc, char**& argv, Status* failure) {
  // The C runtime's argv is in the ANSI code page; the host's text is UTF-8.
  static std::vector<std::string> utf8_args;
  static std::vector<char*> utf8_argv;
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    utf8_args.clear();
    for (int i = 0; i < count; ++i) utf8_args.push_back(win32::to_utf8(wide[i]));
    LocalFree(wide);
    utf8_argv.clear();
    for (auto& arg : utf8_args) utf8_argv.push_back(arg.data());
    utf8_argv.push_back(nullptr);
    argc = count;
    argv = utf8_argv.data();
  }
  return make_win32_platform(failure);
}

}  // namespace tessel::platform
