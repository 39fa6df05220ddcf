// The updater's host commands: hotswap_notify_ready, hotswap_check,
// hotswap_apply, hotswap_rollback, hotswap_current_version, hotswap_history
// (the persistent lifecycle history, oldest first), and the
// unused-by-the-UI hotswap_download, hotswap_activate, hotswap_configure,
// hotswap_get_config. Commands that touch the network or the disk run on the
// updater's background tasks and answer through the responder; a failure is
// rejected with the updater's error (its kind and text).
#pragma once

#include "host/commands.h"
#include "host/updater/updater.h"

namespace tessel::updater {

// The commands' answers as the pages read them.
nlohmann::json to_json(const CheckAnswer& answer);
nlohmann::json to_json(const VersionInfo& info);
nlohmann::json to_json(const RuntimeConfig& config);

// `updater` must outlive the registry's use of these commands.
void register_updater_commands(host::CommandRegistry& registry, Updater& updater);

}  // namespace tessel::updater
