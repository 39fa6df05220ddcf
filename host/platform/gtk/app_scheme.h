// Serves the app origin: every tessel:// request goes to the SchemeHandler.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>

#include "host/platform/platform.h"

namespace tessel::platform::gtk {

class AppScheme {
 public:
  AppScheme() = default;
  AppScheme(const AppScheme&) = delete;
  AppScheme& operator=(const AppScheme&) = delete;

  // Registers the scheme on `context`: secure and CORS-enabled, never local
  // (local breaks same-origin fetch, workers and WebAssembly streaming).
  void register_on(WebKitWebContext* context);
  void set_handler(SchemeHandler handler);

  // What the app origin answers for `uri`; 404 for other authorities.
  SchemeResponse respond(const char* uri);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);

  std::mutex mutex_;
  std::shared_ptr<SchemeHandler> handler_;  // guarded by mutex_
};

}  // namespace tessel::platform::gtk
