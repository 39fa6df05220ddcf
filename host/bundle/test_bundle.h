// The small fake UI bundle the host's tests are built with
// (host/tests/fixtures/bundle plus files generated at configure time).
#pragma once

#include "host/bundle/bundle.h"

namespace tessel::host {

const Bundle& test_bundle();

}  // namespace tessel::host
