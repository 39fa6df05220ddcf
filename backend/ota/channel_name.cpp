/*
 * Checks the length, then each character against fixed ASCII ranges, so the process's locale has
 * no influence.
 */
#include "backend/ota/channel_name.h"

#include <algorithm>

namespace tessel::backend {

bool is_channel_name(std::string_view text) {
  return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

}  // namespace tessel::backend
