/*
 * Downloads an archive into memory and digests it as its chunks arrive, trying again after a
 * failure of whatever kind. One request serves all attempts; its callbacks refuse a status outside
 * 200 to 299 or a body over the limit, and feed the digest. The caller gets body and digest
 * together, or the last error.
 */
#include "host/updater/archive_download.h"

#include <algorithm>
#include <chrono>

#include "host/updater/http_fetch.h"

namespace tessel::updater {
namespace {

constexpr const char* kDownloadFailed = "bundle download failed";

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

Result<DownloadedArchive> download_archive(const ArchiveDownload& download) {
  const UpdaterSettings& settings = *download.settings;
  const uint64_t limit = settings.max_bundle_size;
  std::optional<ArchiveDigest> digest;
  HttpGet request;
  request.url = download.url;
  request.headers = download.headers;
  request.timeout = settings.download_timeout;
  request.https_only = settings.require_https;
  request.ca_file = settings.ca_file;
  request.max_body_bytes = limit;
  request.on_headers = [limit](long status, std::optional<uint64_t> announced) -> std::optional<Error> {
    if (!is_success(status)) return Error::http_status(status, kDownloadFailed);
    // Refuses by the announced length, before the body is fetched; on_body_too_large covers bodies
    // that announce none.
    if (announced && *announced > limit) return Error::too_large(*announced, limit);
    return std::nullopt;
  };
  request.on_body_too_large = [limit](uint64_t received) { return Error::too_large(received, limit); };
  // Holds digest by reference, so each attempt must fill it before its first chunk.
  request.on_chunk = [&download, &digest](std::string_view chunk, uint64_t received,
                                          std::optional<uint64_t> announced) {
    digest->update(chunk);
    if (download.on_progress) download.on_progress(received, announced);
  };

  const uint32_t attempts = 1 + settings.max_retries;
  std::optional<Error> last_failure;
  for (uint32_t attempt = 1; attempt <= attempts; ++attempt) {
    if (attempt >= 2) {
      // Waits double from 1 s before attempt 2 to 16 s before attempt 6, then stay there.
      const auto wait = std::chrono::seconds(1u << std::min<uint32_t>(attempt - 2, 4));
      if (download.log)
        download.log("download attempt " + std::to_string(attempt - 1) + " failed (" + last_failure->text() +
                     "); retrying in " + std::to_string(wait.count()) + " s");
      if (!download.clock->wait(wait, *download.cancellation)) return Error::network("cancelled");
    }
    // A fresh digest each attempt: bytes of a broken attempt must not count.
    digest.emplace();
    auto answer = http_get(request, *download.cancellation);
    if (answer) return DownloadedArchive{std::move(answer.value().body), digest->finish()};
    last_failure = answer.error();
    // Leaves with the error of the request itself, without another wait.
    if (download.cancellation->cancelled()) break;
  }
  return *last_failure;
}

}  // namespace tessel::updater
