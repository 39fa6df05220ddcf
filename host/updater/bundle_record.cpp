/*
 * Converts a bundle record to JSON text and back. Parsing checks the size, the syntax and then
 * each field's presence and type before any value is read, so a damaged file gives an error rather
 * than a half-filled record. Unknown keys are ignored.
 */
#include "host/updater/bundle_record.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace tessel::updater {

using nlohmann::json;

std::string record_to_json(const BundleRecord& record) {
  json object = {
      {"version", record.version},
      {"sequence", record.sequence},
      {"min_binary_version", record.min_binary_version},
      {"confirmed", record.confirmed},
      {"unconfirmed_starts", record.unconfirmed_starts},
  };
  if (record.installed_by_host) object["installed_by_host"] = *record.installed_by_host;
  // By default dump throws on a string that is not valid UTF-8; with `replace` the bad bytes
  // become replacement characters and the record is still written.
  return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<BundleRecord> parse_bundle_record(std::string_view text) {
  const auto damaged = [](std::string_view why) { return Error::io("damaged bundle record: " + std::string(why)); };
  if (text.size() > kMaxRecordBytes) return damaged("too large");
  const json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return damaged("not a JSON object");
  BundleRecord record;
  const auto version = parsed.find("version");
  const auto sequence = parsed.find("sequence");
  const auto minimum = parsed.find("min_binary_version");
  const auto confirmed = parsed.find("confirmed");
  const auto starts = parsed.find("unconfirmed_starts");
  if (version == parsed.end() || !version->is_string()) return damaged("bad `version`");
  // The parser stores a whole number without a sign as unsigned, so 7 passes while -7, 7.0 and "7"
  // are refused.
  if (sequence == parsed.end() || !sequence->is_number_unsigned()) return damaged("bad `sequence`");
  if (minimum == parsed.end() || !minimum->is_string()) return damaged("bad `min_binary_version`");
  if (confirmed == parsed.end() || !confirmed->is_boolean()) return damaged("bad `confirmed`");
  // The type is tested first because get would throw on a string. The range test keeps the cast
  // below exact: 4294967295 passes, while 4294967296 is refused instead of wrapping to 0.
  if (starts == parsed.end() || !starts->is_number_unsigned() ||
      starts->get<uint64_t>() > std::numeric_limits<uint32_t>::max())
    return damaged("bad `unconfirmed_starts`");
  record.version = version->get<std::string>();
  record.sequence = sequence->get<uint64_t>();
  record.min_binary_version = minimum->get<std::string>();
  record.confirmed = confirmed->get<bool>();
  record.unconfirmed_starts = static_cast<uint32_t>(starts->get<uint64_t>());
  // The key may be missing, but if it is there it must be a string; null is refused too.
  if (const auto host = parsed.find("installed_by_host"); host != parsed.end()) {
    if (!host->is_string()) return damaged("bad `installed_by_host`");
    record.installed_by_host = host->get<std::string>();
  }
  return record;
}

}  // namespace tessel::updater
