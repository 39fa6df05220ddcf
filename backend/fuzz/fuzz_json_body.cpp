// Fuzzes request-body parsing and member reading. Every failure must be an
// ApiError with a 400 status (anything else escaping is a crash here), and an
// accepted value never nests deeper than the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/server/api_error.h"
#include "backend/server/json_body.h"

namespace {

using tessel::backend::ApiError;
using tessel::backend::FieldMessages;

int depth_of(const nlohmann::json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const auto& child : value) deepest = std::max(deepest, depth_of(child));
    return deepest + 1;
  }
  return 0;
}

constexpr FieldMessages kField{"missing", "invalid"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    const nlohmann::json object = tessel::backend::parse_json_object(body, 16);
    if (!object.is_object() || depth_of(object) > 16) std::abort();
    (void)tessel::backend::optional_string(object, "email", kField, 254);
    (void)tessel::backend::optional_bool(object, "remember", false, kField);
    (void)tessel::backend::optional_integer(object, "sequence", kField);
    (void)tessel::backend::required_string(object, "password", kField, 1024);
  } catch (const ApiError& error) {
    if (error.status() != 400 || error.message().empty()) std::abort();
  }
  return 0;
}
