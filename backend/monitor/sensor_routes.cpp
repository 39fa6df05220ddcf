/*
 * Connects the /api/mihome addresses to the sensor service and the re-authorisation flows. Each
 * handler first asks the authenticator for the signed-in user and works on that user's data only.
 * Bad input and wrong states leave as thrown ApiError values, and the rest is answered as JSON,
 * except for the QR picture. Handlers keep a pointer to this object, so it must outlive the
 * server's use of them.
 */
#include "backend/monitor/sensor_routes.h"

#include "backend/monitor/monitor_messages.h"
#include "backend/monitor/qr_png.h"
#include "backend/server/api_error.h"
#include "backend/server/json_body.h"
#include "backend/server/respond.h"

namespace tessel::backend::monitor {

using nlohmann::json;

namespace {

// Twenty code points take at most 80 bytes in UTF-8, so the cap of 144 bytes in read_alias leaves
// 64 for blanks that are trimmed away.
constexpr std::size_t kMaxAliasCodePoints = 20;
constexpr std::size_t kMaxErrorBytes = 500;
constexpr FieldMessages kAliasField{kMessageAliasInvalid, kMessageAliasInvalid};
constexpr FieldMessages kAuthField{kMessageAuthStateInvalid, kMessageAuthStateInvalid};

// Removes ASCII white space only; text made up of nothing else becomes empty.
std::string trim_spaces(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// Counts the bytes that do not continue a character (10xxxxxx), so "温度" is 6 bytes but 2 code
// points. Expects valid UTF-8.
std::size_t code_points(const std::string& utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool has_control_character(const std::string& text) {
  for (const char c : text) {
    // The cast matters where char is signed: bytes of non-ASCII characters would be negative there
    // and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The alias of a PUT: trimmed; empty or null clears it.
std::optional<std::string> read_alias(const json& body) {
  // A missing key is an error, so a body that forgot the alias cannot clear it by accident; an
  // explicit null can.
  if (!body.contains("alias")) throw ApiError::bad_request(kMessageAliasInvalid);
  // The byte cap only stops huge texts early; the real limit is below.
  const std::optional<std::string> raw = optional_string(body, "alias", kAliasField, 4 * kMaxAliasCodePoints + 64);
  if (!raw) return std::nullopt;
  std::string alias = trim_spaces(*raw);
  if (alias.empty()) return std::nullopt;
  // Runs after trimming, so a newline at the end is dropped quietly while one inside the alias is
  // refused.
  if (has_control_character(alias)) throw ApiError::bad_request(kMessageAliasInvalid);
  if (code_points(alias) > kMaxAliasCodePoints) throw ApiError::bad_request(kMessageAliasTooLong);
  return alias;
}

json progress_json(const ReauthProgress& progress) {
  return json{{"state", progress.state},
              {"running", progress.running},
              {"done", progress.done},
              {"qrImageUrl", progress.qr_image_url},
              {"lastError", progress.last_error}};
}

}  // namespace

void SensorRoutes::register_on(HttpServer& server) {
  server.get("/api/mihome/status", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    // The simulated cloud answers at once, so a forced read (?force=1) and
    // a cached one give the same state.
    respond_json(res, sensors_.status(user.id));
  });

  // The device id is a single path segment, as the pattern stops at the next slash.
  server.get("/api/mihome/device/([^/]+)/history", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    const std::optional<HistoryRange> range = parse_history_range(req.get_param_value("range"));
    if (!range) throw ApiError::bad_request(kMessageRangeInvalid);
    respond_json(res, sensors_.history(user.id, req.matches[1], *range));
  });

  server.put("/api/mihome/device/([^/]+)", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    const std::optional<std::string> alias = read_alias(parse_json_object(req.body));
    sensors_.set_alias(user.id, req.matches[1], alias);
    respond_json(res, json{{"alias", alias ? json(*alias) : json(nullptr)}});
  });

  server.post("/api/mihome/sync", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    // Checked here because sample_up_to_now answers 0 for an account that is not "ok", which would
    // look like being up to date. ensure_account fills a new account itself, so a first sync
    // normally adds nothing.
    if (sensors_.ensure_account(user.id).auth_status != "ok") throw ApiError::conflict(kMessageSyncNeedsAuth);
    respond_json(res, json{{"added", sensors_.sample_up_to_now(user.id)}});
  });

  // Starting again discards a flow in progress. The QR code is not there yet; the first status
  // read creates it.
  server.post("/api/mihome/reauthorize", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    flows_.start(user.id);
    respond_json(res, json{{"started", true}});
  });

  // This read also drives the flow: tickets are replaced and a scan is completed only when a
  // client polls. After a scan it takes two reads to reach "done".
  server.get("/api/mihome/reauthorize/status", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    respond_json(res, progress_json(flows_.progress(user.id)));
  });

  // Answers the same when there was no flow or it had already finished.
  server.post("/api/mihome/reauthorize/cancel", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    flows_.cancel(user.id);
    respond_json(res, json{{"cancelled", true}});
  });

  server.get("/api/mihome/reauthorize/qr-image", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    const std::optional<std::string> text = flows_.qr_text(user.id);
    if (!text) throw ApiError::not_found(kMessageNoQrCode);
    // The picture is drawn anew for each request from the current ticket, so nothing has to be
    // discarded when the ticket changes.
    const std::optional<std::string> png = qr_png(*text);
    if (!png) throw ApiError::internal(kMessageQrEncodeFailed);
    // A new code replaces the old one at the same address.
    res.set_header("Cache-Control", "no-store");
    res.set_content(*png, "image/png");
  });

  // With the flag off these addresses are not registered at all.
  if (test_controls_) register_test_controls(server);
}

void SensorRoutes::register_test_controls(HttpServer& server) {
  server.post("/api/mihome/test/scan", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    // Only a waiting flow can be scanned. Right after a start it is still "starting", so the
    // status has to be read once before this works.
    if (!flows_.mark_scanned(user.id)) throw ApiError::conflict(kMessageNothingToScan);
    respond_json(res, json{{"scanned", true}});
  });

  server.post("/api/mihome/test/auth", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    const json body = parse_json_object(req.body);
    const std::string status = required_string(body, "status", kAuthField, 32);
    if (status != "ok" && status != "expired" && status != "pending") {
      throw ApiError::bad_request(kMessageAuthStateInvalid);
    }
    // Without an error text the stored one becomes empty, and the status then leaves lastError
    // out.
    const std::string error = optional_string(body, "lastError", kAuthField, kMaxErrorBytes).value_or("");
    sensors_.set_auth(user.id, status, error);
    respond_json(res, json{{"status", status}});
  });

  server.post("/api/mihome/test/fail", [this](const Request& req, Response& res) {
    const User user = auth_.require_user(req);
    const json body = parse_json_object(req.body);
    flows_.fail(user.id, required_string(body, "error", kAuthField, kMaxErrorBytes));
    respond_json(res, json{{"failed", true}});
  });
}

}  // namespace tessel::backend::monitor
