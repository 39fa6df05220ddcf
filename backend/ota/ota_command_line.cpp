/*
 * Turns the arguments of the update server's subcommands into an OtaCommand. The first argument
 * picks the kind, a loop over the flags fills the fields, and required flags are checked only
 * after the loop, so their order on the command line does not matter. Wrong input ends in a
 * UsageError.
 */
#include "backend/ota/ota_command_line.h"

namespace tessel::backend {

namespace {

constexpr const char* kSigningKeyCommand = "signing-key";
constexpr const char* kPublishCommand = "publish";

}  // namespace

bool is_ota_command(const std::string& first_argument) {
  // The match is exact and case-sensitive. parse_ota_command relies on it: whatever passes and is
  // not publish is taken as signing-key.
  return first_argument == kSigningKeyCommand || first_argument == kPublishCommand;
}

OtaCommand parse_ota_command(const std::vector<std::string>& args) {
  if (args.empty() || !is_ota_command(args.front())) throw UsageError("no update server command given");
  OtaCommand command;
  command.kind = args.front() == kPublishCommand ? OtaCommandKind::publish : OtaCommandKind::signing_key;
  const bool publish = command.kind == OtaCommandKind::publish;
  bool has_data = false;
  bool has_dir = false;
  bool has_version = false;

  // Starts at index 1 because args[0] is the subcommand's name.
  CommandFlags flags(args, 1);
  while (flags.next()) {
    const std::string& flag = flags.name();
    if (flags.is_help()) {
      // The loop goes on after a help flag, so an unknown option later in the line still throws.
      command.show_help = true;
      continue;
    }
    // A repeated flag overwrites the earlier value. The `publish` guards below let "signing-key
    // --dir x" fall through to the unknown option error.
    if (flag == "--data") {
      command.data_dir = flags.non_empty_value();
      has_data = true;
    } else if (publish && flag == "--dir") {
      command.publish.folder = flags.non_empty_value();
      has_dir = true;
    } else if (publish && flag == "--version") {
      command.publish.version = flags.non_empty_value();
      has_version = true;
    } else if (publish && flag == "--min-binary") {
      command.publish.min_binary_version = flags.non_empty_value();
    } else if (publish && flag == "--notes") {
      command.publish.notes = flags.non_empty_value();
    } else if (publish && flag == "--channel") {
      command.publish.channel = flags.non_empty_value();
    } else if (publish && flag == "--build-id") {
      command.publish.build_id = flags.non_empty_value();
    } else if (publish && flag == "--mandatory" && !flags.has_inline_value()) {
      // A switch takes no value: "--mandatory=yes" fails the condition above and ends as an
      // unknown option.
      command.publish.mandatory = true;
    } else if (publish && flag == "--create" && !flags.has_inline_value()) {
      command.create_data = true;
    } else {
      throw UsageError("unknown option '" + flag + "' for " + args.front());
    }
  }
  // Has to precede the checks below, so that "publish --help" works without --data, --dir or
  // --version.
  if (command.show_help) return command;
  if (!has_data) throw UsageError("--data DIR is required (the backend's data folder)");
  if (publish && !has_dir) throw UsageError("--dir DIR is required (the built UI, e.g. ui/dist)");
  if (publish && !has_version) throw UsageError("--version X is required (the bundle's version, e.g. 0.2.1)");
  if (publish) {
    // A result that is set carries the message for the user; an empty one means the request
    // passed.
    if (const auto problem = publish_request_problem(command.publish)) throw UsageError(*problem);
  }
  return command;
}

std::string ota_usage_text() {
  // The leading std::string makes the + chain a string concatenation. The defaults come from the
  // constants, so the help text follows when they change.
  return std::string("usage: tessel-backend signing-key --data DIR\n") +
         "       tessel-backend publish --data DIR --dir ui/dist --version X [--min-binary " +
         kDefaultMinBinaryVersion +
         "]\n"
         "                              [--notes TEXT] [--channel " +
         kDefaultChannel +
         "] [--build-id YYYYMMDDHHmmss] [--mandatory]\n"
         "                              [--create]\n"
         "\n"
         "  signing-key             print the update server's public key (minisign base64, for\n"
         "                          -DTESSEL_UPDATER_PUBKEY); creates DIR/ota/signing.key on first use\n"
         "  publish                 pack the folder into a .tar.gz, sign it and record its manifest;\n"
         "                          prints the release as JSON\n"
         "  --min-binary V          lowest host version that may run the bundle\n"
         "  --build-id ID           the bundle's build identifier (default: from the publish time)\n"
         "  --create                publish into a data folder that does not exist yet (with a new\n"
         "                          signing key, which no installed host trusts)\n";
}

}  // namespace tessel::backend
