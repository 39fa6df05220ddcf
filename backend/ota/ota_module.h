// The update server: GET /api/ota/check/{sequence} (the updater's check),
// GET /api/ota/manifest-web (the browser's read of the newest bundle) and
// GET/HEAD /api/ota/bundles/<sequence>.tar.gz (the archives). Bundles are
// added by `tessel-backend publish`; the server never touches the secret key.
#pragma once

#include <filesystem>

#include "backend/app/module.h"
#include "backend/ota/ota_paths.h"
#include "backend/ota/release_store.h"

namespace tessel::backend {

inline constexpr const char* kMessageBundleNotFound = "更新包不存在";

class OtaModule final : public Module {
 public:
  OtaModule(Database& db, const std::filesystem::path& data_dir) : releases_(db), paths_(data_dir) {}

  std::vector<Migration> migrations() const override { return ReleaseStore::migrations(); }
  void register_routes(HttpServer& server) override;

 private:
  void send_bundle(const std::string& file_name, Response& res);

  ReleaseStore releases_;
  OtaPaths paths_;
};

}  // namespace tessel::backend
