/*
 * Asks the shell for the user's notification state and reports whether a full-screen Direct3D
 * program holds the screen.
 */
#include "host/platform/win32/fullscreen_query.h"

#include <windows.h>
#include <shellapi.h>

namespace tessel::platform::win32 {

bool d3d_fullscreen_running() {
  QUERY_USER_NOTIFICATION_STATE state{};
  return SUCCEEDED(SHQueryUserNotificationState(&state)) && state == QUNS_RUNNING_D3D_FULL_SCREEN;
}

}  // namespace tessel::platform::win32
