// Text rules shared by the check-in routes. Lengths are counted in UTF-16
// code units, as the user interface counts them, so a limit the form lets
// through is never refused here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessel::backend::checkin {

// Without the white space at both ends: ASCII white space, no-break space
// and the ideographic (full-width) space.
std::string trim_text(std::string_view text);

// UTF-16 code units of valid UTF-8 text (a character above U+FFFF counts 2).
std::size_t utf16_length(std::string_view text);

// "#rrggbb" with hexadecimal digits of either case.
bool is_hex_colour(std::string_view text);

std::string to_lower_ascii(std::string_view text);

}  // namespace tessel::backend::checkin
