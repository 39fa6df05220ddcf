/*
 * Carries out a parsed subcommand and turns the outcome into output and an exit code. signing-key
 * needs only the key files, while publish also opens the database and brings its tables up to date
 * before the bundle is made. The result is printed once the work has succeeded, and exceptions
 * become one error line.
 */
#include "backend/ota/ota_commands.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "backend/app/app_options.h"
#include "backend/ota/ota_command_line.h"
#include "backend/ota/signing_key_files.h"
#include "backend/server/respond.h"
#include "backend/store/migrations.h"

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

void print_line(std::FILE* output, const std::string& text) {
  std::fputs(text.c_str(), output);
  std::fputc('\n', output);
  std::fflush(output);
}

nlohmann::json published_json(const PublishedBundle& published) {
  const Release& release = published.release;
  return {{"sequence", release.sequence},
          {"version", release.version},
          {"min_binary_version", release.min_binary_version},
          {"channel", release.channel},
          {"build_id", release.build_id},
          {"commit", release.commit},
          {"bundle_size", release.bundle_size},
          {"archive", published.archive.string()},
          {"signature_file", published.signature_file.string()},
          {"public_key", published.public_key}};
}

void run(const OtaCommand& command, const Clock& clock, std::FILE* output) {
  const OtaPaths paths(command.data_dir);
  if (command.kind == OtaCommandKind::signing_key) {
    print_line(output, minisign_public_key_base64(load_or_create_signing_key(paths)));
    return;
  }
  // A mistyped --data would otherwise start a new folder with a new signing
  // key, and hosts would refuse every bundle signed with it.
  std::error_code error;
  // This overload reports through `error` instead of throwing, so a path that cannot be examined
  // counts as missing.
  if (!command.create_data && !fs::is_directory(command.data_dir, error)) {
    throw std::runtime_error("the data folder " + command.data_dir.string() +
                             " does not exist; pass --create to start a new one (with a new signing key)");
  }
  // Has no effect on an existing folder. It comes before the database, whose file lies inside.
  fs::create_directories(command.data_dir);
  Database db(command.data_dir / kDatabaseFileName);
  // The server may never have run on this folder, so the releases table has to be created before
  // publishing into it.
  apply_migrations(db, ReleaseStore::migrations(), clock);
  print_line(output, dump_json(published_json(publish_bundle(db, paths, clock, command.publish))));
}

}  // namespace

int run_ota_command(const OtaCommand& command, const Clock& clock, std::FILE* output, std::FILE* errors) {
  // Handled before run because the parser returns a help command without checking that a data
  // folder was given.
  if (command.show_help) {
    std::fputs(ota_usage_text().c_str(), output);
    return 0;
  }
  try {
    run(command, clock, output);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(errors, "tessel-backend: %s\n", error.what());
    return 1;
  }
}

}  // namespace tessel::backend
