// Feeds arbitrary bytes to the settings parser. Beyond not crashing, every
// accepted file must survive a write and re-read unchanged, and so must the
// result of the load's migration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/shell/shell_config.h"

namespace {

void check_round_trip(const tessel::shell::ShellConfig& config) {
  const std::string written = tessel::shell::serialise_shell_config(config);
  const auto reread = tessel::shell::parse_shell_config(written);
  if (!reread || !(*reread == config)) std::abort();
  if (tessel::shell::serialise_shell_config(*reread) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto config = tessel::shell::parse_shell_config(text);
  if (!config) return 0;
  check_round_trip(*config);

  const tessel::shell::ShellConfig migrated = tessel::shell::migrate_shell_config(*config);
  if (migrated.window.width < tessel::shell::kMinWindowWidth ||
      migrated.window.width > tessel::shell::kMaxWindowWidth || migrated.window_width != migrated.window.width) {
    std::abort();
  }
  check_round_trip(migrated);
  return 0;
}
