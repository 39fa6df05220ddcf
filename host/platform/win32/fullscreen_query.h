// Whether a full-screen program (a game, a D3D presentation) runs.
#pragma once

namespace tessel::platform::win32 {

// True only when the notification state is QUNS_RUNNING_D3D_FULL_SCREEN;
// every other state and a failed query count as no.
bool d3d_fullscreen_running();

}  // namespace tessel::platform::win32
