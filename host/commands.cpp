/*
 * Takes a command from raw request to single reply: look up the name, parse the argument text,
 * check it against the declared specs, then run the handler. Each stage rejects and returns on
 * failure, so a handler sees only arguments that passed the earlier ones. Synchronous handlers are
 * wrapped as asynchronous ones, leaving `dispatch` one path to run and one place that guards the
 * reply.
 */
#include "host/commands.h"

#include <limits>
#include <memory>
#include <mutex>

namespace tessel::host {
namespace {

bool fits(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::int32:
      if (value.is_number_integer()) {
        // Unsigned values are compared as unsigned first, since one above the int64 range would
        // wrap when read as int64_t and could pass. So 2147483647 fits and 2147483648 does not;
        // 1.0 is stored as a float and is refused.
        if (value.is_number_unsigned())
          return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
        auto v = value.get<int64_t>();
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
      }
      return false;
    case ArgType::uint32:
      if (value.is_number_unsigned()) return value.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
      if (value.is_number_integer())
        return value.get<int64_t>() >= 0 && value.get<int64_t>() <= std::numeric_limits<uint32_t>::max();
      return false;
    case ArgType::string: return value.is_string();
    case ArgType::boolean: return value.is_boolean();
    case ArgType::object: return value.is_object();
  }
  return false;
}

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::int32: return "a 32-bit integer";
    case ArgType::uint32: return "an unsigned 32-bit integer";
    case ArgType::string: return "a string";
    case ArgType::boolean: return "a boolean";
    case ArgType::object: return "an object";
  }
  return "a value";
}

}  // namespace

Result<nlohmann::json> parse_command_args(std::string_view command, const std::string& text) {
  if (text.size() > kMaxCommandArgsBytes) return Error::invalid_arguments(command, "arguments too large");
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return nlohmann::json::object();
  bool too_deep = false;
  // The root has depth 0, so depth 32 is still accepted. Once the flag is set, every later event
  // is discarded too, the end of the root included.
  auto limit_depth = [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxCommandArgsDepth) too_deep = true;
    return !too_deep;
  };
  nlohmann::json parsed = nlohmann::json::parse(text, limit_depth, /*allow_exceptions=*/false);
  // Tested before the parsed value: the parser turns a root discarded by the callback into null,
  // which would pass below as "no arguments".
  if (too_deep) return Error::invalid_arguments(command, "arguments nested too deeply");
  if (parsed.is_discarded()) return Error::invalid_arguments(command, "arguments are not valid JSON");
  if (parsed.is_null()) return nlohmann::json::object();
  if (!parsed.is_object()) return Error::invalid_arguments(command, "arguments must be an object");
  return parsed;
}

Result<void> check_command_args(std::string_view command, const nlohmann::json& args,
                                const std::vector<ArgSpec>& specs) {
  for (const auto& spec : specs) {
    auto it = args.find(spec.name);
    // An explicit null counts as absent only for an optional argument. For a required one it goes
    // on to `fits`, which accepts no null, so the rejection names the type. Arguments without a
    // spec are not looked at.
    if (it == args.end() || (!spec.required && it->is_null())) {
      if (spec.required) return Error::invalid_arguments(command, "missing argument `" + spec.name + "`");
      continue;
    }
    if (!fits(*it, spec.type))
      return Error::invalid_arguments(command, "argument `" + spec.name + "` must be " + type_name(spec.type));
  }
  return success();
}

std::string command_rejection(const Error& error) {
  return platform::command_rejection(kind_name(error.kind()), error.text());
}

void CommandRegistry::add(std::string name, std::vector<ArgSpec> args, AsyncCommand handler) {
  // Adding a name again replaces both its specs and its handler.
  commands_[std::move(name)] = Entry{std::move(args), std::move(handler)};
}

void CommandRegistry::add_sync(std::string name, std::vector<ArgSpec> args, SyncCommand handler) {
  add(std::move(name), std::move(args),
      [handler = std::move(handler)](const CommandContext& context, const nlohmann::json& a, Responder respond) {
        respond(handler(context, a));
      });
}

void CommandRegistry::dispatch(const platform::CommandRequest& request, platform::CommandReply reply) const {
  auto it = commands_.find(request.command);
  if (it == commands_.end()) {
    reply(false, command_rejection(Error::unknown_command(request.command)));
    return;
  }
  auto args = parse_command_args(request.command, request.args_json);
  if (!args) {
    reply(false, command_rejection(args.error()));
    return;
  }
  if (auto checked = check_command_args(request.command, args.value(), it->second.args); !checked) {
    reply(false, command_rejection(checked.error()));
    return;
  }
  // The responder may be called from another thread; answer at most once.
  auto once = std::make_shared<std::once_flag>();
  // Copies of the responder share one flag through the shared pointer, so the first answer wins
  // whichever copy or thread gives it, and later ones are dropped.
  Responder respond = [reply, once](CommandResult result) {
    std::call_once(*once, [&] {
      // Invalid UTF-8 in a result is written as replacement characters; the default error handler
      // would throw here instead of replying.
      if (result) reply(true, result.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      else reply(false, command_rejection(result.error()));
    });
  };
  try {
    // The arguments are a local of this call, passed by reference: a handler that answers later
    // must copy what it needs before returning.
    it->second.handler(CommandContext{request.window_label}, args.value(), respond);
  } catch (const std::exception& e) {
    // Catches only what is thrown before the handler returns. If it had already answered, the
    // shared flag discards this second answer.
    respond(Error::command_failed(e.what()));
  }
}

}  // namespace tessel::host
