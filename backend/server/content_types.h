// Content types of the UI bundle's files. Web views are strict about some:
// WebAssembly streaming needs application/wasm, module scripts a script type.
#pragma once

#include <string>
#include <string_view>

namespace tessel::backend {

// By file name extension, case-insensitive; unknown → application/octet-stream.
std::string content_type_for(std::string_view file_name);

}  // namespace tessel::backend
