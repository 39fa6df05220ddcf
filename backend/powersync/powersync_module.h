// The sync area: the server copies of the task tables, the sync token and
// upload calls under /api/powersync, the personal-project bootstrap
// GET /api/projects, and the sync service itself (POST /sync/stream,
// GET /write-checkpoint2.json). Design notes: README.md beside this file.
#pragma once

#include "backend/app/module.h"
#include "backend/app/modules.h"
#include "backend/powersync/auto_archive.h"
#include "backend/powersync/sync_signals.h"
#include "backend/powersync/sync_stream.h"
#include "backend/powersync/sync_tokens.h"
#include "backend/powersync/upload_applier.h"

namespace tessel::backend {

inline constexpr const char* kMessageBadSyncToken = "同步凭证无效或已过期";

class PowersyncModule final : public Module {
 public:
  explicit PowersyncModule(Services& services,
                           std::chrono::milliseconds auto_archive_interval = kDefaultAutoArchiveInterval,
                           StreamTiming timing = {});

  std::vector<Migration> migrations() const override;
  void seed() override;
  void register_routes(HttpServer& server) override;
  void start() override;
  void stop() override;

 private:
  // The user named by the request's "Authorization: Token …" header;
  // throws ApiError unauthorized.
  SyncIdentity require_sync_identity(const Request& req);
  void wake(const std::set<std::string>& users);
  void wake_on_sign_out();

  // A copy: the assembler's Services value is gone after start-up; what it
  // refers to lives as long as the backend.
  Services services_;
  StreamTiming timing_;
  SyncTokens tokens_;
  SyncSignals signals_;
  UploadApplier uploads_;
  AutoArchiveLoop auto_archive_;
};

}  // namespace tessel::backend
