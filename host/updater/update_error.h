// The updater fails the host's one way (host/result.h): the kinds and texts
// of its failures are named there, beside those of the command channel.
#pragma once

#include "host/result.h"

namespace tessel::updater {

using host::Error;
using host::ErrorKind;
using host::Result;
using host::success;

}  // namespace tessel::updater
