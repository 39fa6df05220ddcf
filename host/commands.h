// The host command channel: named commands with declared argument types.
// A request for an unknown command, or whose arguments do not parse into
// the declared types, is rejected and runs nothing. A rejection reaches the
// page as {kind, message} (see `command_rejection`).
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/platform/command_rejection.h"
#include "host/platform/platform.h"
#include "host/result.h"

namespace tessel::host {

enum class ArgType { int32, uint32, string, boolean, object };

struct ArgSpec {
  std::string name;
  ArgType type;
  bool required = true;
};

// A command's JSON answer, or the error it is rejected with.
using CommandResult = Result<nlohmann::json>;

struct CommandContext {
  std::string window_label;
};

using Responder = std::function<void(CommandResult)>;
// Handlers get arguments already checked against their specs. They answer
// through the responder exactly once, now or later (from any thread).
using AsyncCommand = std::function<void(const CommandContext&, const nlohmann::json& args, Responder)>;
using SyncCommand = std::function<CommandResult(const CommandContext&, const nlohmann::json& args)>;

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

// Parses command arguments of `command`: a JSON object (absent, empty text or
// null mean no arguments) within the size and depth limits.
Result<nlohmann::json> parse_command_args(std::string_view command, const std::string& text);

// Checks parsed arguments of `command` against its declared specs.
Result<void> check_command_args(std::string_view command, const nlohmann::json& args,
                                const std::vector<ArgSpec>& specs);

// The payload of a rejection on the bridge: {"kind": <kind_name>, "message": <text>}.
std::string command_rejection(const Error& error);

}  // namespace tessel::host
