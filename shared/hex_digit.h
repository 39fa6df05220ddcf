// The value of one hexadecimal digit, for the percent-decoders of both
// programs (each decides itself what a malformed escape means).
#pragma once

namespace tessel {

// 0–15, or -1 when `c` is no hexadecimal digit.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tessel
