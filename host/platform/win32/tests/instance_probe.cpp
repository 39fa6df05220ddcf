// A second start for the single-instance test: claims the instance with
// its own arguments and exits with the role it got (0 handed over,
// 1 primary, 2 hand-over failed).
#include <windows.h>

#include <string>
#include <vector>

#include "host/platform/win32/single_instance.h"

int main(int argc, char** argv) {
  using tessel::platform::InstanceRole;
  if (argc < 2) return 3;
  const std::vector<std::string> args(argv + 2, argv + argc);
  tessel::platform::win32::SingleInstance instance;
  switch (instance.claim(argv[1], args, "C:\\probe-cwd", nullptr, std::chrono::seconds(10))) {
    case InstanceRole::handed_over: return 0;
    case InstanceRole::primary: return 1;
    case InstanceRole::hand_over_failed: return 2;
  }
  return 3;
}
