// Downloads a bundle archive: retries after waits of 1, 2, 4 … seconds (at
// most 16), refuses a failing status or an oversized archive at once, and
// hashes the bytes as they arrive so the signature's digest is ready with
// the last byte instead of costing a second pass over the whole archive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/updater/clock.h"
#include "host/updater/minisign.h"
#include "host/updater/settings.h"
#include "host/updater/update_error.h"

namespace tessel::updater {

struct DownloadedArchive {
  std::string bytes;
  ArchiveDigest::Bytes digest;  // BLAKE2b-512 of `bytes`
};

struct ArchiveDownload {
  std::string url;
  HeaderFields headers;
  const UpdaterSettings* settings = nullptr;  // time limit, size limit, retries, TLS
  Clock* clock = nullptr;                     // the waits between attempts
  const Cancellation* cancellation = nullptr;
  // After each received chunk: bytes so far, and the announced length.
  std::function<void(uint64_t received, std::optional<uint64_t> total)> on_progress;
  // One line per failed attempt that is retried.
  std::function<void(const std::string&)> log;
};

Result<DownloadedArchive> download_archive(const ArchiveDownload& download);

}  // namespace tessel::updater
