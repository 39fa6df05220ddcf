// The one Range request form the server answers partially: a single byte
// range. Several ranges are answered with the whole file, so no request can
// make the server assemble a multi-part answer.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel::backend {

struct RangeChoice {
  enum class Kind { whole, partial, unsatisfiable };
  Kind kind = Kind::whole;
  // Inclusive, for partial.
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// What to answer for a Range header (empty = none) on a body of `size`
// bytes. A header that is not a valid "bytes=" range set is ignored, as
// HTTP allows.
RangeChoice choose_range(std::string_view header, std::uint64_t size);

}  // namespace tessel::backend
