/*
 * Reads the settings from JSON, brings them to the current format and writes them back. Text
 * passes a size, NUL and depth check, then small typed readers fill a config that starts out with
 * the defaults; one failing reader rejects the whole text. Output is laid out by hand so that its
 * bytes are fixed. A load chains reading, parsing, migration and saving, and saves within the
 * process take turns on one mutex.
 */
#include "host/shell/shell_config.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

namespace tessel::shell {
namespace {

using Json = nlohmann::json;

// Indexed by DockEdge's numeric value in both directions, so the order here must follow the enum.
constexpr std::array<std::string_view, 4> kDockEdgeNames = {"left", "right", "top", "bottom"};

// ---- reading -------------------------------------------------------------

// nlohmann's parser is iterative, but an attacker-sized tree still costs
// memory and time; nothing we read is nested deeper than two levels.
std::optional<Json> parse_json_bounded(std::string_view text) {
  if (text.size() > kMaxShellConfigBytes) return std::nullopt;
  // The reader takes a NUL byte for the end of input and would ignore what
  // follows; JSON allows none outside escapes.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // Refusing a subtree in the callback does not fail the parse, so this flag carries the refusal
  // out to the check after it.
  bool too_deep = false;
  const Json::parser_callback_t limit_depth = [&too_deep](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The root opens at depth 0, so 32 nested levels pass and the 33rd is refused.
    if (opens && depth >= kMaxShellConfigDepth) {
      too_deep = true;
      return false;  // drops the subtree; the result is rejected below
    }
    return true;
  };
  try {
    // With exceptions off, a syntax error comes back as a discarded value, tested below.
    Json parsed = Json::parse(text.begin(), text.end(), limit_depth, /*allow_exceptions=*/false,
                              /*ignore_comments=*/false);
    if (too_deep || parsed.is_discarded()) return std::nullopt;
    return parsed;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The readers share one contract: true with `out` set, or false, which travels up through
// read_member and invalidates the file. Nothing is converted, so 1 is not a bool.
bool read_bool(const Json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

// Integer literals only: the reader stores 5.0 and 5e0 as floating numbers.
bool read_integer_in(const Json& value, std::int64_t low, std::int64_t high, std::int64_t& out) {
  // is_number_integer is also true for unsigned values, so this case must come first. Comparing
  // before the cast matters: 18446744073709551615 would otherwise turn into -1 and pass as an
  // int32. `high` must not be negative, because it is cast to unsigned too.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(high)) return false;
    out = static_cast<std::int64_t>(number);
  } else if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
  } else {
    return false;
  }
  // `out` may already hold an out-of-range number when this returns false, so callers pass a local
  // and copy it only on success.
  return out >= low && out <= high;
}

bool read_int32(const Json& value, std::int32_t& out) {
  std::int64_t number = 0;
  if (!read_integer_in(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                       number)) {
    return false;
  }
  out = static_cast<std::int32_t>(number);
  return true;
}

bool read_optional_int32(const Json& value, std::optional<std::int32_t>& out) {
  // Null clears the value, whereas an absent member never gets here and keeps its default.
  if (value.is_null()) {
    out.reset();
    return true;
  }
  std::int32_t number = 0;
  if (!read_int32(value, number)) return false;
  out = number;
  return true;
}

bool read_cfg_version(const Json& value, std::uint8_t& out) {
  std::int64_t number = 0;
  // Without the range check, 256 would wrap to 0 and be migrated as the oldest format.
  if (!read_integer_in(value, 0, 255, number)) return false;
  out = static_cast<std::uint8_t>(number);
  return true;
}

// Any JSON number; the reader already refuses literals that overflow.
bool read_double(const Json& value, double& out) {
  if (!value.is_number()) return false;
  const auto number = value.get<double>();
  if (!std::isfinite(number)) return false;
  out = number;
  return true;
}

bool read_optional_double(const Json& value, std::optional<double>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  double number = 0;
  if (!read_double(value, number)) return false;
  out = number;
  return true;
}

bool read_edge(const Json& value, DockEdge& out) {
  // get_ref throws on a type mismatch, and no handler surrounds this call, so the type is tested
  // first.
  if (!value.is_string()) return false;
  const std::optional<DockEdge> edge = parse_dock_edge(value.get_ref<const std::string&>());
  if (!edge) return false;
  out = *edge;
  return true;
}

// An absent member keeps the default already in `out`.
template <typename T, typename Reader>
bool read_member(const Json& object, const char* name, T& out, Reader read) {
  const auto found = object.find(name);
  return found == object.end() || read(*found, out);
}

bool read_window(const Json& value, WindowCfg& out) {
  // The object test is needed because find() on a JSON array or number just reports nothing found;
  // "window": [] would then pass as all defaults.
  return value.is_object() && read_member(value, "width", out.width, read_double) &&
         read_member(value, "height", out.height, read_double) && read_member(value, "x", out.x, read_optional_int32) &&
         read_member(value, "y", out.y, read_optional_int32);
}

bool read_dock(const Json& value, DockCfg& out) {
  return value.is_object() && read_member(value, "edge", out.edge, read_edge) &&
         read_member(value, "offset", out.offset, read_int32);
}

// ---- writing -------------------------------------------------------------

// std::to_chars gives the shortest text that reads back to the same double;
// nlohmann's printer does not promise the shortest, so floats are done here.
std::string format_floating(double value) {
  if (!std::isfinite(value)) return "null";
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
  // the conversion cannot run out of room and its error code is not examined.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  // Gives whole numbers a fractional part, placed before any exponent: 323 becomes 323.0 and 1e+22
  // becomes 1.0e+22.
  if (text.find('.') == std::string::npos) {
    const std::size_t exponent = text.find('e');
    text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
  }
  return text;
}

std::string format_optional_floating(const std::optional<double>& value) {
  // Null reads back as an empty value; leaving the member out would bring back its default
  // instead.
  return value ? format_floating(*value) : "null";
}

std::string format_optional_integer(const std::optional<std::int32_t>& value) {
  return value ? std::to_string(*value) : "null";
}

// One "name": value line at `indent` levels; the caller supplies the comma.
void append_member(std::string& out, int indent, std::string_view name, std::string_view value, bool last = false) {
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
  out += Json(std::string(name)).dump();
  out += ": ";
  // `value` goes in verbatim, so it must already be JSON text; the edge name, for one, is quoted
  // by dump() before it is passed.
  out += value;
  if (!last) out += ',';
  out += '\n';
}

}  // namespace

std::string_view dock_edge_name(DockEdge edge) {
  const auto index = static_cast<std::size_t>(edge);
  return index < kDockEdgeNames.size() ? kDockEdgeNames[index] : kDockEdgeNames[0];
}

std::optional<DockEdge> parse_dock_edge(std::string_view name) {
  for (std::size_t index = 0; index < kDockEdgeNames.size(); ++index) {
    if (kDockEdgeNames[index] == name) return static_cast<DockEdge>(index);
  }
  return std::nullopt;
}

// The default width gives 323 × 720 ÷ 405 = 574.2, rounded to 574, the default height in
// WindowCfg. Changing the design size or the default width means changing that number too.
double window_height_for_width(double width) { return std::round(width * kDesignHeight / kDesignWidth); }

std::optional<ShellConfig> parse_shell_config(std::string_view text) {
  const std::optional<Json> document = parse_json_bounded(text);
  if (!document || !document->is_object()) return std::nullopt;
  ShellConfig config;
  // Stops at the first bad member, and the half-filled config is then dropped. A file without
  // cfg_version keeps the default 2, so migration does not scale its width.
  const bool valid = read_member(*document, "snap_enabled", config.snap_enabled, read_bool) &&
                     read_member(*document, "window", config.window, read_window) &&
                     read_member(*document, "dock", config.dock, read_dock) &&
                     read_member(*document, "window_width", config.window_width, read_optional_double) &&
                     read_member(*document, "cfg_version", config.cfg_version, read_cfg_version);
  if (!valid) return std::nullopt;
  return config;
}

std::string serialise_shell_config(const ShellConfig& config) {
  std::string out = "{\n";
  // The names must match those in the readers: a misspelt one would be ignored at the next load
  // and its default used.
  append_member(out, 1, "snap_enabled", config.snap_enabled ? "true" : "false");
  out += "  \"window\": {\n";
  append_member(out, 2, "width", format_floating(config.window.width));
  append_member(out, 2, "height", format_floating(config.window.height));
  append_member(out, 2, "x", format_optional_integer(config.window.x));
  // JSON allows no comma after the last member, so a member added below this one must take over
  // the flag.
  append_member(out, 2, "y", format_optional_integer(config.window.y), /*last=*/true);
  out += "  },\n";
  out += "  \"dock\": {\n";
  append_member(out, 2, "edge", Json(std::string(dock_edge_name(config.dock.edge))).dump());
  append_member(out, 2, "offset", std::to_string(config.dock.offset), /*last=*/true);
  out += "  },\n";
  append_member(out, 1, "window_width", format_optional_floating(config.window_width));
  append_member(out, 1, "cfg_version", std::to_string(config.cfg_version), /*last=*/true);
  out += '}';
  return out;
}

ShellConfig migrate_shell_config(ShellConfig config) {
  // Versions above 2 match neither branch and keep both their number and their width.
  double width = config.window.width;
  if (config.cfg_version == 1) {
    // A version 1 width of 300 becomes 336, while 200 gives 224 and is raised to 242.
    width = std::max(width * 1.12, 242.0);
    config.cfg_version = kCurrentCfgVersion;
  } else if (config.cfg_version == 0) {
    // Version 0 goes through its own step and then version 1's: 400 becomes 280, then 313.6; 250
    // gives 175, is raised to 216, and ends at 242.
    width = std::max(width * 0.7, 216.0);
    width = std::max(width * 1.12, 242.0);
    config.cfg_version = kCurrentCfgVersion;
  }
  // An absent window_width has already become 323 in parsing, so from a file only an explicit null
  // lets the width computed above through.
  if (config.window_width) width = *config.window_width;
  // A parsed file never holds NaN; a config built in code might.
  width = std::isnan(width) ? kDefaultWindowWidth : std::clamp(width, kMinWindowWidth, kMaxWindowWidth);
  // Both width members and the height are set together: a window_width of 900 ends as 620 × 1102.
  // Running the function again on its result changes nothing.
  config.window.width = width;
  config.window.height = window_height_for_width(width);
  config.window_width = width;
  return config;
}

ShellConfig load_shell_config(const std::filesystem::path& folder, FileSystem& fs) {
  ShellConfig config;
  if (const auto text = fs.read_file(folder / kShellConfigFileName, kMaxShellConfigBytes)) {
    // Invalid text ends up with the same defaults as a file that could not be read.
    config = parse_shell_config(*text).value_or(ShellConfig{});
  }
  config = migrate_shell_config(config);
  // Saving at each load creates a missing file and records the new version, so the scaling is not
  // repeated. If the save fails, the caller still gets the migrated settings and the next load
  // starts from the old file.
  save_shell_config(config, folder, fs);
  return config;
}

void save_shell_config(const ShellConfig& config, const std::filesystem::path& folder, FileSystem& fs) {
  // Saves come from the event loop and from the poller; two of them sharing
  // the one temporary file could interleave their bytes.
  static std::mutex save_mutex;
  // Held across both the write and the rename; a save slipping in between could truncate the
  // temporary file just before it replaces the target.
  const std::lock_guard<std::mutex> lock(save_mutex);

  const std::filesystem::path target = folder / kShellConfigFileName;
  std::filesystem::path temporary = target;
  // += appends to the name itself, giving shell-config.json.tmp in the same folder. A rename
  // cannot cross file systems, so the two must stay together.
  temporary += kShellConfigTempSuffix;
  // The rename runs only after a complete write. If either step fails the temporary file is
  // removed, and that result is ignored because the file may never have been created.
  if (!fs.write_file(temporary, serialise_shell_config(config)) || !fs.rename_over(temporary, target)) {
    fs.remove_file(temporary);
  }
}

}  // namespace tessel::shell
