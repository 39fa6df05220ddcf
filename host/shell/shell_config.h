// The host's own settings: snapping, the main window's size and position,
// where the dock ball stood, and the file format version. Kept as
// "shell-config.json" in the settings folder, read once at start-up
// (normalised and written straight back) and rewritten on every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/shell/file_system.h"

namespace tessel::shell {

inline constexpr std::string_view kShellConfigFileName = "shell-config.json";
// Appended to the file name for the file a save writes before renaming it.
inline constexpr std::string_view kShellConfigTempSuffix = ".tmp";

// A settings file is a few hundred bytes: anything longer than this, or
// nested deeper, is not ours and loads as the defaults.
inline constexpr std::size_t kMaxShellConfigBytes = 1 << 20;
inline constexpr int kMaxShellConfigDepth = 32;

inline constexpr std::uint8_t kCurrentCfgVersion = 2;

// The page is designed for 405 × 720 logical pixels; the window keeps 9:16.
inline constexpr double kDesignWidth = 405.0;
inline constexpr double kDesignHeight = 720.0;
inline constexpr double kMinWindowWidth = 242.0;
inline constexpr double kMaxWindowWidth = 620.0;
inline constexpr double kDefaultWindowWidth = 323.0;

enum class DockEdge : std::uint8_t { left = 0, right = 1, top = 2, bottom = 3 };

// "left", "right", "top" or "bottom"; "left" for a value outside the enum.
std::string_view dock_edge_name(DockEdge edge);
// The exact, case-sensitive name; nullopt for any other text.
std::optional<DockEdge> parse_dock_edge(std::string_view name);

struct WindowCfg {
  double width = kDefaultWindowWidth;  // logical pixels; mirrors window_width
  double height = 574.0;               // logical pixels
  std::optional<std::int32_t> x;       // outer left edge, physical pixels
  std::optional<std::int32_t> y;       // outer top edge, physical pixels
  friend bool operator==(const WindowCfg&, const WindowCfg&) = default;
};

struct DockCfg {
  DockEdge edge = DockEdge::left;
  // The ball's centre along the edge in physical pixels: y for left and
  // right, x for top and bottom.
  std::int32_t offset = 360;
  friend bool operator==(const DockCfg&, const DockCfg&) = default;
};

struct ShellConfig {
  bool snap_enabled = true;
  WindowCfg window;
  DockCfg dock;
  // The authoritative width since version 2. An explicit null in the file
  // stays "no value": the load then keeps the migrated window.width.
  std::optional<double> window_width = kDefaultWindowWidth;
  std::uint8_t cfg_version = kCurrentCfgVersion;
  friend bool operator==(const ShellConfig&, const ShellConfig&) = default;
};

// round(width × 720 ÷ 405): the height that keeps the design's proportion.
double window_height_for_width(double width);

// The settings in `text`, or nullopt when it is not a valid settings file.
// Absent members take their defaults; unknown members are ignored. Any
// member of the wrong type invalidates the whole file. Integer members
// (x, y, offset, cfg_version) must be integer literals: 5.0 or 5e0 there is
// a floating number and so the wrong type, as is any value outside the
// member's range.
std::optional<ShellConfig> parse_shell_config(std::string_view text);

// The exact bytes of the file: two-space indentation, members in a fixed
// order, floating members in their shortest round-trip form with a
// fractional part, no trailing newline. A non-finite floating member, which
// JSON cannot express, is written as null.
std::string serialise_shell_config(const ShellConfig& config);

// The load's migration and normalisation: widths of older formats are
// scaled up, window_width (when it has a value) overrides the result, the
// width is clamped to 242..620 and the height follows it. Other members
// pass through.
ShellConfig migrate_shell_config(ShellConfig config);

// Reads, validates and migrates the settings in `folder`, writes them back
// and returns them. Never fails: an unreadable or invalid file yields the
// defaults (and is overwritten).
ShellConfig load_shell_config(const std::filesystem::path& folder, FileSystem& fs = real_file_system());

// Writes the settings to `folder` through a temporary file renamed over the
// old one, so the old file survives any failed step. Failures are silent.
void save_shell_config(const ShellConfig& config, const std::filesystem::path& folder,
                       FileSystem& fs = real_file_system());

}  // namespace tessel::shell
