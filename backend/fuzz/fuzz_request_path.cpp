// Fuzzes what the server derives from a request path and its Origin header:
// UI serving over a real folder with a secret beside it, and the CORS origin
// rule. No answer ever carries the secret. (The path rules themselves have
// their own fuzz target in shared/web_assets.)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>

#include "backend/server/cors.h"
#include "backend/server/static_site.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSecret = "SECRET-BESIDE-THE-UI";

const tessel::backend::StaticSite& site() {
  static const tessel::backend::StaticSite instance = [] {
    const fs::path base = fs::temp_directory_path() / ("tessel-fuzz-site-" + std::to_string(getpid()));
    fs::create_directories(base / "ui" / "assets");
    std::ofstream(base / "ui" / "index.html") << "index";
    std::ofstream(base / "ui" / "assets" / "a.js") << "script";
    std::ofstream(base / "secret.txt") << kSecret;
    return tessel::backend::StaticSite(base / "ui");
  }();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  tessel::backend::Response res;
  site().serve(input, res);
  std::string sent = res.body;
  if (res.file) {
    sent.resize(static_cast<std::size_t>(res.file->size()));
    sent.resize(res.file->read(0, sent.data(), sent.size()));
  }
  if (sent.find(kSecret) != std::string::npos) std::abort();

  static const std::regex kLoopback(R"(http://(localhost|127\.0\.0\.1)(:[0-9]{1,5})?)");
  const std::string origin(input);
  const bool expected = origin == "tessel://localhost" || std::regex_match(origin, kLoopback);
  if (tessel::backend::is_allowed_origin(input) != expected) std::abort();
  return 0;
}
