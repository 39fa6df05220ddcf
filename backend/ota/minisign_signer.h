// minisign signatures in the pre-hashed form: Ed25519 over the BLAKE2b-512
// digest of the file (algorithm "ED"), plus the global signature over that
// signature and the trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "backend/ota/minisign_keys.h"

namespace tessel::backend {

using Blake2b512 = std::array<std::uint8_t, 64>;

// Reads the file in chunks. Throws std::runtime_error when it cannot be read.
Blake2b512 blake2b_512_of_file(const std::filesystem::path& file);

// "timestamp:<unix seconds>\tfile:<name>\thashed"
std::string minisign_trusted_comment(std::int64_t unix_seconds, std::string_view file_name);

// The four-line signature file. Throws std::invalid_argument when the
// trusted comment holds a line break.
std::string minisign_signature_file(const MinisignKeyPair& keys, const Blake2b512& digest,
                                    std::string_view trusted_comment);

}  // namespace tessel::backend
