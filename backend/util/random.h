// Unpredictable values from the system's cryptographic generator.
#pragma once

#include <cstddef>
#include <string>

namespace tessel::backend {

// Initialises libsodium once; throws when the generator is unavailable.
void require_sodium();

// `byte_count` random bytes as lowercase hex.
std::string random_hex(std::size_t byte_count);

// A random version-4 UUID in its canonical lowercase form: the text id of
// rows created by the backend.
std::string random_uuid();

}  // namespace tessel::backend
