// One check + apply through the host's updater code, for bench/updater/run.mjs:
// start the updater on an empty store, check the endpoint, download, verify,
// unpack and activate the bundle it offers. Prints one JSON line with the
// times in milliseconds, or the error and exit code 1.
//
//   tessel_updater_bench ENDPOINT PUBKEY STORE_FOLDER
#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "host/updater/updater.h"

namespace {

using Stopwatch = std::chrono::steady_clock;

double milliseconds_since(Stopwatch::time_point start) {
  return std::chrono::duration<double, std::milli>(Stopwatch::now() - start).count();
}

int fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: tessel_updater_bench ENDPOINT PUBKEY STORE_FOLDER");
  using namespace tessel::updater;

  UpdaterSettings settings;
  settings.endpoint = argv[1];
  settings.pubkey = argv[2];
  settings.require_https = false;

  uint64_t progress_events = 0;
  UpdaterOptions options;
  options.settings = settings;
  options.store_root = argv[3];
  // Payloads are built as the host builds them; only their delivery to a
  // page is left out.
  options.emit = [&progress_events](const std::string& event, const std::string&) {
    if (event == kProgressEvent) ++progress_events;
  };
  options.log = [](const std::string&) {};

  const auto started = Stopwatch::now();
  auto updater = Updater::start(std::move(options));
  if (!updater) return fail(updater.error().text());
  const double start_ms = milliseconds_since(started);

  const auto checking = Stopwatch::now();
  auto answer = updater.value()->check();
  if (!answer) return fail(answer.error().text());
  if (!answer.value().available) return fail("the endpoint offered no update");
  const double check_ms = milliseconds_since(checking);

  const auto applying = Stopwatch::now();
  auto applied = updater.value()->apply();
  if (!applied) return fail(applied.error().text());
  const double apply_ms = milliseconds_since(applying);
  const double total_ms = milliseconds_since(started);
  updater.value()->shut_down();

  const nlohmann::json report = {{"start_ms", start_ms},
                                 {"check_ms", check_ms},
                                 {"apply_ms", apply_ms},
                                 {"total_ms", total_ms},
                                 {"progress_events", progress_events},
                                 {"bundle_size", answer.value().manifest->bundle_size.value_or(0)}};
  std::printf("%s\n", report.dump().c_str());
  return 0;
}
