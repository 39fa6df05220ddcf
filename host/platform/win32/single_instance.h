// One running instance per user session: the first start owns a named
// mutex and a message-only window; a later start finds that window and
// sends it its arguments and working directory in a WM_COPYDATA message.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace tessel::platform::win32 {

class SingleInstance {
 public:
  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // As primary, hand-overs reach `on_hand_over` on the calling thread's
  // message loop, after the sender has been answered. Any other process
  // waits up to `timeout` for the running one to take its arguments.
  InstanceRole claim(const std::string& app_id, const std::vector<std::string>& args, const std::string& cwd,
                     HandOverHandler on_hand_over, std::chrono::milliseconds timeout = std::chrono::seconds(2));

 private:
  struct Pending {
    std::vector<std::string> args;
    std::string cwd;
  };
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
  HandOverHandler on_hand_over_;
  std::deque<Pending> pending_;
};

}  // namespace tessel::platform::win32
