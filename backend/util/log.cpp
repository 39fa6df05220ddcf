#include "backend/util/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tessel::backend {

void log_line(std::string_view tag, std::string_view text) {
  static std::mutex output_mutex;
  std::string line;
  line.reserve(tag.size() + text.size() + 2);
  line.append(tag).append(" ");
  // Texts may carry request paths: keep one entry on one line.
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
  }
  line.push_back('\n');
  const std::lock_guard lock(output_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace tessel::backend
