// The update server's signing key in the data folder, created on first use.
#pragma once

#include "backend/ota/minisign_keys.h"
#include "backend/ota/ota_paths.h"

namespace tessel::backend {

// Loads the key pair, creating it on first use with the secret key file
// readable by its owner only, and (re)writes the .pub file beside it when it
// is missing or stale. Refuses a secret key file that others may read.
// Throws std::runtime_error; messages never quote the secret.
MinisignKeyPair load_or_create_signing_key(const OtaPaths& paths);

}  // namespace tessel::backend
