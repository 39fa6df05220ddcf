// The `tessel` executable: the desktop host on this build's desktop
// platform with the UI bundle built into it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/bridge.h"
#include "host/bundle/builtin_bundle.h"
#include "host/bundle/bundle_response.h"
#include "host/bundle/csp.h"
#include "host/host.h"
#include "host/identity.h"
#include "host/platform/desktop_platform.h"
#include "host/save_file_command.h"
#include "host/updater/updater.h"
#include "host/updater/updater_commands.h"

int main(int argc, char** argv) {
  using namespace tessel;
  platform::Status unusable = platform::Status::ok();
  auto platform = platform::make_desktop_platform(argc, argv, &unusable);
  if (!platform) {
    std::fprintf(stderr, "%s%s\n", host::kRunErrorPrefix, unusable.text().c_str());
    return 1;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);

  host::CspSettings csp_settings = host::default_csp_settings();
  csp_settings.script_sources = platform->injected_script_sources();
  const std::string csp = host::build_content_security_policy(csp_settings);
  // The updater decides which bundle is served: the active downloaded one
  // in front of the built-in one. It exists from step 1 of the start-up on,
  // before the event loop serves the first request.
  std::unique_ptr<updater::Updater> bundle_updater;
  host::Host app(*platform, [&bundle_updater, csp](std::string_view path) {
    if (bundle_updater) return bundle_updater->serve(path, host::builtin_bundle(), csp);
    return host::serve_bundle_request(host::builtin_bundle(), path, csp);
  });

  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  switch (app.claim_instance(args, cwd)) {
    case platform::InstanceRole::primary: break;
    case platform::InstanceRole::handed_over: return 0;
    case platform::InstanceRole::hand_over_failed:
      std::fprintf(stderr, "[shell] Tessel is already running but did not answer the hand-over in time\n");
      return 1;
  }

  updater::UpdaterOptions options;
  options.settings = updater::build_settings();
  options.store_root = updater::store_root_for(platform->data_folder(host::kAppIdentifier));
  options.emit = [&platform](const std::string& event, const std::string& payload) {
    // Called from the updater's worker threads.
    std::string script = host::event_dispatch_script(event, payload);
    platform->post([&platform, script = std::move(script)] {
      if (auto* main = platform->window(host::kMainWindowLabel)) main->evaluate_script(script);
    });
  };
  auto started = updater::Updater::start(std::move(options));
  if (!started) {
    std::fprintf(stderr, "%s%s\n", host::kRunErrorPrefix, started.error().text().c_str());
    return 1;
  }
  bundle_updater = std::move(started.value());
  updater::register_updater_commands(app.commands(), *bundle_updater);
  host::register_save_file_command(app.commands(), *platform);

  // A main window that could not be made is reported by the start-up
  // sequence's look-up ("main window missing").
  app.create_main_window();
  platform::Status status = app.start(args);
  if (status.is_ok()) {
    status = platform->run();
    if (!status.is_ok()) status = platform::Status::failure(host::kRunErrorPrefix + status.text());
  }
  bundle_updater->shut_down();
  if (!status.is_ok()) {
    std::string text = status.text();
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }
  return 0;
}
