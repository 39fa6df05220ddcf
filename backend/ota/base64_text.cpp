/*
 * Encodes bytes through libsodium, whose length includes a closing NUL, so the text is cut back
 * afterwards: 3 bytes reserve 5 characters and keep 4.
 */
#include "backend/ota/base64_text.h"

#include <sodium.h>

#include <cstring>

namespace tessel::backend {

std::string to_base64(const std::uint8_t* bytes, std::size_t length) {
  std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace tessel::backend
