// The update server's subcommands of tessel-backend:
//   tessel-backend signing-key --data DIR
//   tessel-backend publish --data DIR --dir ui/dist --version X [--min-binary V]
//                          [--notes TEXT] [--channel NAME] [--build-id ID] [--mandatory]
#pragma once

#include <filesystem>

#include "backend/ota/bundle_publisher.h"

namespace tessel::backend {

enum class OtaCommandKind { signing_key, publish };

struct OtaCommand {
  OtaCommandKind kind = OtaCommandKind::signing_key;
  bool show_help = false;
  std::filesystem::path data_dir;
  // publish: start a new data folder (and signing key) when it is missing.
  bool create_data = false;
  PublishRequest publish;  // publish only
};

}  // namespace tessel::backend
