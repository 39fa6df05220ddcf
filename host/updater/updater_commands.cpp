/*
 * Binds the updater's methods to named host commands and turns their results into the JSON the
 * pages receive. A command takes one of two paths: work that may block is queued through
 * Updater::run_in_background and answers later through the responder, while in-memory queries and
 * configure answer inside the handler. Either way a failed Result becomes the command's error, and
 * a success becomes JSON through outcome_of and the to_json overloads. The handlers hold the
 * updater by reference, so it has to stay alive for as long as a command can be called.
 */
#include "host/updater/updater_commands.h"

namespace tessel::updater {
namespace {

using host::ArgSpec;
using host::ArgType;
using host::CommandContext;
using host::CommandResult;
using host::Responder;
using nlohmann::json;

// An absent value becomes an explicit null, so the key stays in the answer instead of
// disappearing.
json optional_json(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

CommandResult outcome_of(const Result<void>& result) {
  if (!result) return result.error();
  return json(nullptr);
}

// The value form: `to_json_value` runs on success alone, because value() has nothing to give for a
// failed result.
template <typename T, typename ToJson>
CommandResult outcome_of(const Result<T>& result, ToJson to_json_value) {
  if (!result) return result.error();
  return to_json_value(result.value());
}

// Registers a command whose work runs on a background task.
template <typename Work>
void add_background(host::CommandRegistry& registry, const char* name, std::vector<ArgSpec> args, Updater& updater,
                    Work work) {
  registry.add(name, std::move(args),
               [&updater, work](const CommandContext&, const json& arguments, Responder respond) {
                 // The task runs after this handler has returned, so it owns copies of the
                 // arguments and the responder. The updater is captured by reference.
                 auto task = [&updater, work, arguments, respond] { respond(work(updater, arguments)); };
                 // A refused task never runs, so the refusal has to be answered here; otherwise
                 // the page would wait forever. An accepted task answers for itself, which leaves
                 // one answer per call.
                 if (!updater.run_in_background(task))
                   respond(Error::internal("the updater cannot start a background task"));
               });
}

}  // namespace

json to_json(const CheckAnswer& answer) {
  // Both conditions are tested because the manifest is dereferenced below. The two answers have
  // the same six keys, so a page can read `version` or `notes` without first testing `available`.
  if (!answer.available || !answer.manifest) {
    return {{"available", false}, {"version", nullptr},   {"sequence", nullptr},
            {"notes", nullptr},   {"mandatory", nullptr}, {"bundle_size", nullptr}};
  }
  const UpdateManifest& m = *answer.manifest;
  return {{"available", true},
          {"version", m.version},
          {"sequence", m.sequence},
          {"notes", optional_json(m.notes)},
          {"mandatory", m.mandatory ? json(*m.mandatory) : json(nullptr)},
          {"bundle_size", m.bundle_size ? json(*m.bundle_size) : json(nullptr)}};
}

json to_json(const VersionInfo& info) {
  return {{"version", optional_json(info.version)},
          {"sequence", info.sequence},
          {"binary_version", info.binary_version},
          {"active", info.active}};
}

json to_json(const RuntimeConfig& config) {
  return {{"channel", optional_json(config.channel)}, {"endpoint", config.endpoint}, {"headers", config.headers}};
}

void register_updater_commands(host::CommandRegistry& registry, Updater& updater) {
  add_background(registry, "hotswap_notify_ready", {}, updater,
                 [](Updater& u, const json&) { return outcome_of(u.notify_ready()); });
  add_background(registry, "hotswap_check", {}, updater, [](Updater& u, const json&) {
    return outcome_of(u.check(), [](const CheckAnswer& answer) { return to_json(answer); });
  });
  add_background(registry, "hotswap_apply", {}, updater, [](Updater& u, const json&) {
    return outcome_of(u.apply(), [](const std::string& version) { return json(version); });
  });
  add_background(registry, "hotswap_rollback", {}, updater,
                 [](Updater& u, const json&) { return outcome_of(u.rollback()); });
  add_background(registry, "hotswap_download", {}, updater,
                 [](Updater& u, const json&) { return outcome_of(u.download()); });
  add_background(registry, "hotswap_activate", {}, updater, [](Updater& u, const json&) {
    return outcome_of(u.activate(), [](const std::string& version) { return json(version); });
  });

  // In-memory only: answered at once.
  registry.add_sync("hotswap_current_version", {}, [&updater](const CommandContext&, const json&) {
    return CommandResult(to_json(updater.current_version()));
  });
  registry.add_sync("hotswap_history", {}, [&updater](const CommandContext&, const json&) {
    json entries = json::array();
    for (const LifecycleEntry& entry : updater.history()) entries.push_back(to_json(entry));
    return CommandResult(std::move(entries));
  });
  registry.add_sync("hotswap_get_config", {}, [&updater](const CommandContext&, const json&) {
    return CommandResult(to_json(updater.config()));
  });
  registry.add_sync(
      "hotswap_configure",
      {{"endpoint", ArgType::string, false}, {"channel", ArgType::string, false}, {"headers", ArgType::object, false}},
      [&updater](const CommandContext&, const json& args) {
        ConfigChange change;
        // A JSON null counts as absent, and the field then stays unset in the change. An empty
        // string is passed on as a value, which for the channel means clearing it.
        if (args.contains("endpoint") && !args["endpoint"].is_null())
          change.endpoint = args["endpoint"].get<std::string>();
        if (args.contains("channel") && !args["channel"].is_null()) change.channel = args["channel"].get<std::string>();
        if (args.contains("headers") && !args["headers"].is_null()) {
          HeaderFields headers;
          for (const auto& [name, value] : args["headers"].items()) {
            // One value that is not a string rejects the whole command before configure() is
            // called, so an endpoint sent along with it is not applied either. The name is cut to
            // 64 bytes to keep the message short.
            if (!value.is_string())
              return CommandResult(Error::configuration("header " + name.substr(0, 64) + " must be a string"));
            headers[name] = value.get<std::string>();
          }
          // An empty object still sets the field, to an empty map, which differs from sending no
          // headers at all.
          change.headers = std::move(headers);
        }
        return outcome_of(updater.configure(change));
      });
}

}  // namespace tessel::updater
