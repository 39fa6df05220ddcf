/*
 * Creates the GTK platform and reports a null result through `failure`, which may be null and is
 * left untouched on success.
 */
#include "host/platform/desktop_platform.h"

#include "host/platform/gtk/gtk_platform.h"

namespace tessel::platform {

std::unique_ptr<Platform> make_desktop_platform(int& argc, char**& argv, Status* failure) {
  auto platform = make_gtk_platform(argc, argv);
  if (!platform && failure) *failure = Status::failure("cannot open the display");
  return platform;
}

}  // namespace tessel::platform
