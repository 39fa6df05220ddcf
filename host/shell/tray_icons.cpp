#include "host/shell/tray_icons.h"

namespace tessel::shell {
namespace {
// Generated at configure time from host/shell/icons/*.png.
#include "generated/tray_icon_data.inc"
}  // namespace

const std::string& tray_image(bool dark_theme) {
  static const std::string light(reinterpret_cast<const char*>(kTrayLightPng), sizeof kTrayLightPng);
  static const std::string dark(reinterpret_cast<const char*>(kTrayDarkPng), sizeof kTrayDarkPng);
  return dark_theme ? dark : light;
}

}  // namespace tessel::shell
