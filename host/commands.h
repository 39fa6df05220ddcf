// The host command channel: named commands with declared argument types.
// A request for an unknown command, or whose arguments do not parse into
// the declared types, is rejected with an error text and runs nothing.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace tessel::host {

enum class ArgType { int32, uint32, string, boolean, object };

struct ArgSpec {
  std::string name;
  ArgType type;
  bool required = true;
};

struct CommandOutcome {
  bool ok = true;
  nlohmann::json value;  // the answer when ok
  std::string error;     // the rejection text otherwise

  static CommandOutcome answer(nlohmann::json value) { return {true, std::move(value), {}}; }
  static CommandOutcome reject(std::string text) { return {false, nullptr, std::move(text)}; }
};

struct CommandContext {
  std::string window_label;
};

using Responder = std::function<void(CommandOutcome)>;
// Handlers get arguments already checked against their specs. They answer
// through the responder exactly once, now or later (from any thread).
using AsyncCommand = std::function<void(const CommandContext&, const nlohmann::json& args, Responder)>;
using SyncCommand = std::function<CommandOutcome(const CommandContext&, const nlohmann::json& args)>;

inline constexpr size_t kMaxCommandArgsBytes = 1 << 20;
inline constexpr int kMaxCommandArgsDepth = 32;

class CommandRegistry {
 public:
  void add(std::string name, std::vector<ArgSpec> args, AsyncCommand handler);
  void add_sync(std::string name, std::vector<ArgSpec> args, SyncCommand handler);
  bool has(const std::string& name) const { return commands_.count(name) != 0; }

  // Entry point for the platform's command handler.
  void dispatch(const platform::CommandRequest& request, platform::CommandReply reply) const;

 private:
  struct Entry {
    std::vector<ArgSpec> args;
    AsyncCommand handler;
  };
  std::map<std::string, Entry, std::less<>> commands_;
};

// Parses command arguments: a JSON object (absent, empty text or null mean
// no arguments) within the size and depth limits. Fills `error` on failure.
std::optional<nlohmann::json> parse_command_args(const std::string& text, std::string& error);

// Checks parsed arguments against declared specs; empty text when they fit.
std::string check_command_args(const nlohmann::json& args, const std::vector<ArgSpec>& specs);

}  // namespace tessel::host
