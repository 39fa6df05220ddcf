// The UI bundle built into the executable (`ui/dist` at build time).
#pragma once

#include "host/bundle/bundle.h"

namespace tessel::host {

const Bundle& builtin_bundle();

}  // namespace tessel::host
