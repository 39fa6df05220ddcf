// The content security policy sent with every HTML page of a UI bundle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::host {

struct CspSettings {
  // Stands for the host command channel's scheme and its local origin.
  std::string app_origin = "tessel://localhost";
  // The backend API's HTTPS origin ("https://api.example.org"); fixed by the
  // build, empty when the build names none.
  std::string api_origin;
  // The development backend, allowed over HTTP and HTTPS on 127.0.0.1 and
  // localhost.
  uint16_t dev_backend_port = 3001;
  // Sources of the scripts the platform injects ("'sha256-…'").
  std::vector<std::string> script_sources;
};

// The settings this build was configured with (API origin from the build),
// without injected script sources.
CspSettings default_csp_settings();

// default-src, img-src, connect-src, style-src and script-src, in that order.
// A source with whitespace, ';' or ',' is left out: it would end the
// directive and smuggle in another.
std::string build_content_security_policy(const CspSettings& settings);

// "'sha256-<base64>'" of a script text, the CSP source that allows exactly
// that script.
std::string csp_script_hash_source(std::string_view script);

}  // namespace tessel::host
