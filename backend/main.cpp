// tessel-backend: the stand-in for the backend API, the sync service and the
// update server, for development and tests.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "backend/app/app.h"
#include "backend/app/command_line.h"
#include "backend/ota/ota_commands.h"
#include "backend/util/log.h"

using namespace tessel::backend;

namespace {

std::optional<std::string> read_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedCommandLine command_line;
  try {
    command_line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), read_environment);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "tessel-backend: %s\n\n%s", error.what(), usage_text().c_str());
    return 2;
  }
  if (command_line.ota_command) {
    return run_ota_command(*command_line.ota_command, SystemClock(), stdout, stderr);
  }
  if (command_line.account_command) {
    return run_account_command(*command_line.account_command, SystemClock(), stdin, stdout, stderr);
  }
  if (command_line.show_help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }

  // Block the stop signals in every thread (the server's threads inherit the
  // mask) and wait for them here, so shutdown runs as ordinary code.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client hanging up must not end the process

  try {
    const std::string host = command_line.options.host;
    App app(std::move(command_line.options));
    const int port = app.start();
    std::printf("tessel-backend listening on http://%s:%d\n", host.c_str(), port);
    std::fflush(stdout);

    int received = 0;
    sigwait(&stop_signals, &received);
    log_line("[backend]", received == SIGINT ? "stopping (SIGINT)" : "stopping (SIGTERM)");
    app.stop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessel-backend: %s\n", error.what());
    return 1;
  }
  return 0;
}
