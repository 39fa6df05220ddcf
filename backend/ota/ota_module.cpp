#include "backend/ota/ota_module.h"

#include <memory>
#include <vector>

#include "backend/ota/check_query.h"
#include "backend/ota/manifest_json.h"
#include "backend/ota/release_selection.h"
#include "backend/server/respond.h"
#include "backend/util/log.h"

namespace tessel::backend {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kArchiveSuffix = ".tar.gz";

// The address this request reached the server on. Taken from the
// connection, not from the Host header, so a client cannot choose the host
// the manifest sends the updater to.
std::string request_origin(const Request& req) {
  const bool ipv6 = req.local_addr.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + req.local_addr + "]" : req.local_addr;
  return "http://" + host + ":" + std::to_string(req.local_port);
}

void no_cache(Response& res) { res.set_header("Cache-Control", "no-cache"); }

}  // namespace

void OtaModule::register_routes(HttpServer& server) {
  server.get("/api/ota/check/([^/]*)", [this](const Request& req, Response& res) {
    const CheckQuery query = parse_check_query(req.matches[1], req);
    const auto release =
        release_to_offer(releases_.in_channel(query.channel), query.current_sequence, query.binary_version);
    no_cache(res);
    if (!release) {
      respond_no_content(res);
      return;
    }
    respond_json(res, update_manifest_json(*release, request_origin(req)));
  });

  server.get("/api/ota/manifest-web", [this](const Request& req, Response& res) {
    const std::vector<Release> newest_first = releases_.in_channel(channel_parameter(req));
    no_cache(res);
    respond_json(res,
                 web_manifest_json(newest_first.empty() ? std::nullopt : std::optional<Release>(newest_first.front())));
  });

  server.get("/api/ota/bundles/([^/]*)",
             [this](const Request& req, Response& res) { send_bundle(req.matches[1], res); });
}

void OtaModule::send_bundle(const std::string& file_name, Response& res) {
  // Only names of recorded releases map to files, so no path can be built
  // from the request.
  if (!file_name.ends_with(kArchiveSuffix)) throw ApiError::not_found(kMessageBundleNotFound);
  const std::string stem = file_name.substr(0, file_name.size() - kArchiveSuffix.size());
  const auto sequence = parse_sequence(stem);
  // One name per archive: "0123.tar.gz" is not "123.tar.gz".
  if (!sequence || std::to_string(*sequence) != stem || !releases_.find(*sequence)) {
    throw ApiError::not_found(kMessageBundleNotFound);
  }

  const fs::path file = paths_.archive(*sequence);
  std::shared_ptr<FileBody> body = FileBody::open(file.string());
  if (!body) {
    log_line("[ota]", "the archive of release " + std::to_string(*sequence) + " is missing: " + file.string());
    throw ApiError::not_found(kMessageBundleNotFound);
  }
  res.status = 200;
  res.set_file(std::move(body), "application/gzip");
  res.set_header("X-Content-Type-Options", "nosniff");
}

}  // namespace tessel::backend
