// Real numbers through the store's text binding: bound as shortest
// round-trip text into REAL columns (SQLite stores them as doubles) and read
// back from SQLite's text form.
#pragma once

#include <charconv>
#include <string>

namespace tessel::backend::economic {

inline std::string real_text(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "0";
}

inline double real_of(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace tessel::backend::economic
