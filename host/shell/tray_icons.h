// The tray images, PNG bytes embedded in the executable: a dark mark for
// light taskbars and a light one for dark taskbars.
#pragma once

#include <string>

namespace tessel::shell {

const std::string& tray_image(bool dark_theme);

}  // namespace tessel::shell
