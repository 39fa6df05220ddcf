/*
 * Pins the shell settings on their way from text to config and back to disk. Parsing accepts or
 * rejects a text as a whole, loading also migrates and normalises the values and writes the result
 * back, and saving goes through a temporary file. Load and save run first on FakeFileSystem, a map
 * from paths to bytes with switches for failing writes and renames, and later in a fresh folder on
 * the real disk. Expected configs start from a default ShellConfig changed through with(), and the
 * default file is compared byte for byte with kDefaultFile.
 */
#include "host/shell/shell_config.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/tests/temp_folder.h"

namespace tessel::shell {
namespace {

namespace stdfs = std::filesystem;

const stdfs::path kFolder = "/settings";
const stdfs::path kConfigPath = kFolder / "shell-config.json";
const stdfs::path kTempPath = kFolder / "shell-config.json.tmp";

// The exact bytes of a default config: two-space indent, whole floating numbers with ".0", and no
// newline at the end. A changed default or layout must be changed here too.
const std::string kDefaultFile = R"({
  "snap_enabled": true,
  "window": {
    "width": 323.0,
    "height": 574.0,
    "x": null,
    "y": null
  },
  "dock": {
    "edge": "left",
    "offset": 360
  },
  "window_width": 323.0,
  "cfg_version": 2
})";

// Files in memory. A failing write leaves half its bytes behind, as a full
// disk would; a failing rename changes nothing. Every call is recorded.
class FakeFileSystem : public FileSystem {
 public:
  // Keyed by full path, so tests can compare the whole map and notice a leftover temporary file.
  std::map<stdfs::path, std::string> files;
  bool fail_writes = false;
  bool fail_renames = false;
  std::vector<std::string> calls;

  std::optional<std::string> read_file(const stdfs::path& path, std::size_t max_bytes) override {
    record("read " + path.filename().string());
    const auto found = files.find(path);
    // A file over max_bytes gives the same answer as a missing one, so a caller cannot tell the
    // two apart.
    if (found == files.end() || found->second.size() > max_bytes) return std::nullopt;
    return found->second;
  }
  bool write_file(const stdfs::path& path, std::string_view bytes) override {
    record("write " + path.filename().string());
    if (fail_writes) {
      // The broken half lands under the path being written. A save that wrote straight to the
      // config path would therefore destroy the old settings, and the tests would see it.
      files[path] = std::string(bytes.substr(0, bytes.size() / 2));
      return false;
    }
    files[path] = std::string(bytes);
    return true;
  }
  bool remove_file(const stdfs::path& path) override {
    record("remove " + path.filename().string());
    return files.erase(path) > 0;
  }
  bool rename_over(const stdfs::path& from, const stdfs::path& to) override {
    record("rename " + from.filename().string() + " -> " + to.filename().string());
    const auto found = files.find(from);
    if (fail_renames || found == files.end()) return false;
    // Inserting into a std::map leaves its iterators valid, so found can still be erased after the
    // target entry has been created.
    files[to] = std::move(found->second);
    files.erase(found);
    return true;
  }

 private:
  void record(std::string call) { calls.push_back(std::move(call)); }
};

// Readable failures: the file form says everything about a config.
}  // namespace
// Argument-dependent lookup does not look into an unnamed namespace nested in tessel::shell, so
// this overload stands outside it for gtest to find.
inline void PrintTo(const ShellConfig& config, std::ostream* out) { *out << serialise_shell_config(config); }
namespace {

// Lets a test name only the members that differ from the defaults; the rest follow the defaults if
// these change.
ShellConfig with(const std::function<void(ShellConfig&)>& change) {
  ShellConfig config;
  change(config);
  return config;
}

// ---- load: migration and normalisation -------------------------------------

TEST(ShellConfigLoad, NoFileYieldsDefaultsAndWritesThemExactly) {
  FakeFileSystem fs;
  const ShellConfig config = load_shell_config(kFolder, fs);
  EXPECT_EQ(config, ShellConfig{});
  EXPECT_EQ(fs.files.at(kConfigPath), kDefaultFile);
  EXPECT_FALSE(fs.files.contains(kTempPath));
}

// One stored file and the values expected after loading it. A single width serves two members
// because loading leaves window.width and window_width equal.
struct MigrationCase {
  const char* name;
  const char* file;
  double width;  // expected window.width and window_width
  double height;
  int cfg_version;
};

// Without this, gtest would print a failing parameter as raw bytes. The type is in the unnamed
// namespace itself, so lookup finds the overload here.
void PrintTo(const MigrationCase& c, std::ostream* out) { *out << c.name; }

class ShellConfigMigration : public testing::TestWithParam<MigrationCase> {};

// Besides the loaded values, this checks that the file now holds exactly the returned config and
// that parsing it again gives the same config, so the rewrite loses nothing.
TEST_P(ShellConfigMigration, NormalisesWidthHeightAndVersion) {
  const MigrationCase& c = GetParam();
  FakeFileSystem fs;
  fs.files[kConfigPath] = c.file;
  const ShellConfig config = load_shell_config(kFolder, fs);
  EXPECT_EQ(config.window.width, c.width);
  EXPECT_EQ(config.window_width, c.width);
  EXPECT_EQ(config.window.height, c.height);
  EXPECT_EQ(config.cfg_version, c.cfg_version);
  const std::string& written = fs.files.at(kConfigPath);
  EXPECT_EQ(written, serialise_shell_config(config));
  EXPECT_EQ(parse_shell_config(written), config);
}

// An absent window_width takes its default of 323 and overrides window.width; only an explicit
// null lets window.width count. Version 1 widths grow by 1.12, so 250 becomes 280, and 600 becomes
// 672 and is clamped to 620. Widths end between 242 and 620. The height is recomputed from the
// final width as 16/9 of it, rounded: 400 gives 711.1, stored as 711. Versions below 2 end as 2,
// while 7 stays 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellConfigMigration,
    testing::Values(
        MigrationCase{"EmptyObject", "{}", 323, 574, 2},
        MigrationCase{"Version1Scales", R"({"cfg_version":1,"window":{"width":250},"window_width":null})", 280, 498, 2},
        MigrationCase{"Version1ScaleIsNotRounded", R"({"cfg_version":1,"window":{"width":300},"window_width":null})",
                      336.00000000000006, 597, 2},
        MigrationCase{"Version0ScalesTwiceWithFloors",
                      R"({"cfg_version":0,"window":{"width":250},"window_width":null})", 242, 430, 2},
        MigrationCase{"Version1AbsentWindowWidthOverrides", R"({"cfg_version":1,"window":{"width":250}})", 323, 574, 2},
        MigrationCase{"WindowWidthOverridesMigration", R"({"cfg_version":1,"window":{"width":250},"window_width":400})",
                      400, 711, 2},
        MigrationCase{"WidthAboveRange", R"({"window_width":1000})", 620, 1102, 2},
        MigrationCase{"WidthBelowRange", R"({"window_width":100})", 242, 430, 2},
        MigrationCase{"MigratedWidthIsClamped", R"({"cfg_version":1,"window":{"width":600},"window_width":null})", 620,
                      1102, 2},
        MigrationCase{"NegativeWidthIsClamped", R"({"window":{"width":-5},"window_width":null})", 242, 430, 2},
        MigrationCase{"StoredHeightIsRecomputed", R"({"window":{"width":500,"height":3},"window_width":null})", 500,
                      889, 2},
        MigrationCase{"FutureVersionPassesThrough", R"({"cfg_version":7,"window":{"width":400},"window_width":null})",
                      400, 711, 7}),
    [](const testing::TestParamInfo<MigrationCase>& info) { return info.param.name; });

// Positions and offsets get no clamping: negative values are kept, as on a screen left of the main
// one.
TEST(ShellConfigLoad, OtherMembersPassThroughUnchanged) {
  FakeFileSystem fs;
  fs.files[kConfigPath] = R"({"snap_enabled":false,"window":{"x":-1920,"y":2000},"dock":{"edge":"top","offset":-55}})";
  const ShellConfig config = load_shell_config(kFolder, fs);
  EXPECT_EQ(config, with([](ShellConfig& c) {
              c.snap_enabled = false;
              c.window.x = -1920;
              c.window.y = 2000;
              c.dock = {DockEdge::top, -55};
            }));
}

// Only the edge name is wrong here, yet the valid snap_enabled and position are dropped as well: a
// file is taken whole or not at all.
TEST(ShellConfigLoad, InvalidFileFallsBackEntirelyAndIsRewritten) {
  FakeFileSystem fs;
  fs.files[kConfigPath] = R"({"snap_enabled":false,"window":{"x":10,"y":20},"dock":{"edge":"middle"}})";
  EXPECT_EQ(load_shell_config(kFolder, fs), ShellConfig{});
  EXPECT_EQ(fs.files.at(kConfigPath), kDefaultFile);
}

// Unknown members do not make a file invalid, but the config has no place for them, so writing it
// back loses them.
TEST(ShellConfigLoad, UnknownMembersDisappearAtTheRewrite) {
  FakeFileSystem fs;
  fs.files[kConfigPath] = R"({"theme":"dark","window":{"maximised":true}})";
  EXPECT_EQ(load_shell_config(kFolder, fs), ShellConfig{});
  EXPECT_EQ(fs.files.at(kConfigPath), kDefaultFile);
}

// The migrated width, 250 * 1.12 = 280, is returned although it could not be stored. The
// half-written bytes went to the temporary path, so the old file is intact and can be migrated
// again at the next load.
TEST(ShellConfigLoad, ReadOnlyFolderStillLoadsAndKeepsTheOldFile) {
  FakeFileSystem fs;
  const std::string old = R"({"cfg_version":1,"window":{"width":250},"window_width":null})";
  fs.files[kConfigPath] = old;
  fs.fail_writes = true;
  EXPECT_EQ(load_shell_config(kFolder, fs).window.width, 280);
  EXPECT_EQ(fs.files.at(kConfigPath), old);
}

// ---- parse: what is valid ---------------------------------------------------

std::string nested_unknown_member(int depth) {
  // A depth of 2 gives {"extra":[[]]}. The enclosing object is a level of its own, so the text
  // nests depth + 1 levels: kMaxShellConfigDepth - 1 just reaches the limit and
  // kMaxShellConfigDepth is one past it.
  return R"({"extra":)" + std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// A text that must parse, with the exact config it must give. Parsing alone does not migrate,
// clamp or recompute; that is left to loading.
struct ValidCase {
  const char* name;
  std::string text;
  ShellConfig expected;
};

void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.name; }

class ShellConfigValid : public testing::TestWithParam<ValidCase> {};

// The parse result is optional, so a rejected text fails the comparison too.
TEST_P(ShellConfigValid, Parses) { EXPECT_EQ(parse_shell_config(GetParam().text), GetParam().expected); }

// A version of 0 stays 0 and a height of 550 stays beside a width of 300, since nothing is
// normalised here. 18446744073709551616 is 2^64, one more than a 64-bit integer can hold, and must
// still be read as a floating number. Null is valid for x, y and window_width. The byte order mark
// is skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellConfigValid,
    testing::Values(
        ValidCase{"Int32Extremes", R"({"window":{"x":-2147483648,"y":2147483647}})", with([](ShellConfig& c) {
                    c.window.x = std::numeric_limits<std::int32_t>::min();
                    c.window.y = std::numeric_limits<std::int32_t>::max();
                  })},
        ValidCase{"NegativeZeroInteger", R"({"dock":{"offset":-0}})", with([](ShellConfig& c) { c.dock.offset = 0; })},
        ValidCase{"VersionZero", R"({"cfg_version":0})", with([](ShellConfig& c) { c.cfg_version = 0; })},
        ValidCase{"Version255", R"({"cfg_version":255})", with([](ShellConfig& c) { c.cfg_version = 255; })},
        ValidCase{"ExplicitNullsStayEmpty", R"({"window":{"x":null,"y":null},"window_width":null})",
                  with([](ShellConfig& c) { c.window_width.reset(); })},
        ValidCase{"FloatingMembersTakeIntegersAndExponents",
                  R"({"window":{"width":300,"height":5.5e2},"window_width":18446744073709551616})",
                  with([](ShellConfig& c) {
                    c.window.width = 300;
                    c.window.height = 550;
                    c.window_width = 18446744073709551616.0;
                  })},
        ValidCase{"EveryEdgeName", R"({"dock":{"edge":"bottom"}})",
                  with([](ShellConfig& c) { c.dock.edge = DockEdge::bottom; })},
        ValidCase{"UnknownMembersIgnored",
                  R"({"zzz":{"a":[1,"x",null]},"window":{"extra":"\u00e9"},"dock":{"extra":1}})", ShellConfig{}},
        ValidCase{"ByteOrderMark", "\xEF\xBB\xBF{\"snap_enabled\":false}",
                  with([](ShellConfig& c) { c.snap_enabled = false; })},
        ValidCase{"NestingJustWithinLimit", nested_unknown_member(kMaxShellConfigDepth - 1), ShellConfig{}}),
    [](const testing::TestParamInfo<ValidCase>& info) { return info.param.name; });

// ---- parse: what invalidates the whole file --------------------------------

struct InvalidCase {
  const char* name;
  // A std::string rather than a C string, because some cases contain a NUL byte that would end a C
  // string early.
  std::string text;
};

void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.name; }

class ShellConfigInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(ShellConfigInvalid, IsRejected) { EXPECT_EQ(parse_shell_config(GetParam().text), std::nullopt); }

// Integer members take only integer notation: 5.0 and 5e0 are refused although their value is
// whole. Each range is tested one step outside, such as 2147483648 for x and 256 for the version.
// Null is refused for all members tested here, unlike x, y and window_width.
INSTANTIATE_TEST_SUITE_P(
    Types, ShellConfigInvalid,
    testing::Values(
        InvalidCase{"EdgeUnknown", R"({"dock":{"edge":"middle"}})"},
        InvalidCase{"EdgeWrongCase", R"({"dock":{"edge":"Left"}})"},
        InvalidCase{"EdgeNumber", R"({"dock":{"edge":0}})"}, InvalidCase{"EdgeNull", R"({"dock":{"edge":null}})"},
        InvalidCase{"XString", R"({"window":{"x":"5"}})"}, InvalidCase{"XAboveInt32", R"({"window":{"x":2147483648}})"},
        InvalidCase{"XBelowInt32", R"({"window":{"x":-2147483649}})"},
        InvalidCase{"XBeyondInt64", R"({"window":{"x":99999999999999999999}})"},
        InvalidCase{"XFraction", R"({"window":{"x":5.5}})"}, InvalidCase{"XIntegralFloat", R"({"window":{"x":5.0}})"},
        InvalidCase{"XExponent", R"({"window":{"x":5e0}})"}, InvalidCase{"OffsetNull", R"({"dock":{"offset":null}})"},
        InvalidCase{"OffsetFloat", R"({"dock":{"offset":1.5}})"},
        InvalidCase{"VersionAbove255", R"({"cfg_version":256})"},
        InvalidCase{"VersionNegative", R"({"cfg_version":-1})"}, InvalidCase{"VersionFloat", R"({"cfg_version":2.0})"},
        InvalidCase{"SnapNumber", R"({"snap_enabled":1})"}, InvalidCase{"SnapNull", R"({"snap_enabled":null})"},
        InvalidCase{"WidthString", R"({"window":{"width":"323"}})"},
        InvalidCase{"WidthNull", R"({"window":{"width":null}})"},
        InvalidCase{"HeightBoolean", R"({"window":{"height":true}})"},
        InvalidCase{"WindowWidthString", R"({"window_width":"wide"})"}, InvalidCase{"WindowNull", R"({"window":null})"},
        InvalidCase{"WindowArray", R"({"window":[]})"}, InvalidCase{"DockString", R"({"dock":"left"})"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return info.param.name; });

// The explicit lengths 3 and 11 keep the NUL byte inside the string; without them the text would
// end as a valid "{}". The byte C3 opens a two-byte UTF-8 character, which 28 cannot complete.
// 1e400 is above the largest double, about 1.8e308. The last case is an empty object padded with
// blanks to two bytes over the cap, so only its length is wrong.
INSTANTIATE_TEST_SUITE_P(
    Hostile, ShellConfigInvalid,
    testing::Values(InvalidCase{"Empty", ""}, InvalidCase{"TopLevelArray", "[]"}, InvalidCase{"TopLevelNull", "null"},
                    InvalidCase{"Truncated", R"({"window":{"x":1)"}, InvalidCase{"TrailingGarbage", "{} {}"},
                    InvalidCase{"Comment", "{/* note */}"},
                    InvalidCase{"NumberOverflowingDouble", R"({"window_width":1e400})"},
                    InvalidCase{"InvalidUtf8InValue", "{\"extra\":\"\xC3\x28\"}"},
                    InvalidCase{"InvalidUtf8InKey", "{\"\xFF\":1}"},
                    InvalidCase{"LoneSurrogateEscape", R"({"extra":"\ud800"})"},
                    InvalidCase{"NulByteAtTheEnd", std::string("{}\0", 3)},
                    InvalidCase{"NulByteBeforeGarbage", std::string("{}\0 garbage", 11)},
                    InvalidCase{"NestingJustPastLimit", nested_unknown_member(kMaxShellConfigDepth)},
                    InvalidCase{"NestingVeryDeep", nested_unknown_member(200000)},
                    InvalidCase{"LongerThanTheCap", "{" + std::string(kMaxShellConfigBytes, ' ') + "}"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return info.param.name; });

TEST(DockEdgeNames, NamesAndValuesMatch) {
  const std::vector<std::pair<DockEdge, std::string_view>> edges = {
      {DockEdge::left, "left"}, {DockEdge::right, "right"}, {DockEdge::top, "top"}, {DockEdge::bottom, "bottom"}};
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto& [edge, name] = edges[i];
    // The numeric values are pinned as well: left is 0, right 1, top 2 and bottom 3. Reordering
    // the enum breaks this.
    EXPECT_EQ(static_cast<std::size_t>(edge), i);
    EXPECT_EQ(dock_edge_name(edge), name);
    EXPECT_EQ(parse_dock_edge(name), edge);
  }
  // Names must match exactly; a trailing blank is not trimmed.
  EXPECT_EQ(parse_dock_edge("left "), std::nullopt);
  EXPECT_EQ(parse_dock_edge(""), std::nullopt);
}

// ---- serialise --------------------------------------------------------------

TEST(ShellConfigSerialise, WritesEveryMemberInOrder) {
  const ShellConfig config = with([](ShellConfig& c) {
    c.snap_enabled = false;
    // The braces fill the members by position: width, height, x, y. The height is written as
    // given, since serialising does not normalise.
    c.window = {336.00000000000006, 597, -7, 2147483647};
    c.dock = {DockEdge::bottom, -360};
    c.window_width.reset();
    c.cfg_version = 255;
  });
  EXPECT_EQ(serialise_shell_config(config), R"({
  "snap_enabled": false,
  "window": {
    "width": 336.00000000000006,
    "height": 597.0,
    "x": -7,
    "y": 2147483647
  },
  "dock": {
    "edge": "bottom",
    "offset": -360
  },
  "window_width": null,
  "cfg_version": 255
})");
  EXPECT_EQ(serialise_shell_config(ShellConfig{}), kDefaultFile);
}

// 300 * 1.12 is not exactly 336 in binary, so all 17 digits are needed to read back the same
// double. A number without a fraction gets ".0", even before an exponent: 1e21 becomes 1.0e+21.
// JSON has no infinity or NaN, so both become null.
TEST(ShellConfigSerialise, FloatingNumbersAreShortestWithAFraction) {
  const std::vector<std::pair<double, std::string>> cases = {
      {323, "323.0"},
      {300 * 1.12, "336.00000000000006"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {1e21, "1.0e+21"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5.0e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [value, text] : cases) {
    const std::string written = serialise_shell_config(with([&](ShellConfig& c) { c.window_width = value; }));
    // Key, comma and line end are part of the search, so the whole number must match and not just
    // its first digits.
    EXPECT_NE(written.find("\"window_width\": " + text + ",\n"), std::string::npos) << text;
  }
}

// The values are chosen to strain the number format: a third, which has no finite decimal form,
// the smallest normal double, and both ends of int32. Reading back gives equality only because
// parsing accepts widths far outside the range that loading enforces.
TEST(ShellConfigSerialise, ReadsBackToTheSameValue) {
  const std::vector<ShellConfig> configs = {
      ShellConfig{},
      with([](ShellConfig& c) {
        c.window = {0.1, 1e300, std::numeric_limits<std::int32_t>::min(), 0};
        c.dock = {DockEdge::right, std::numeric_limits<std::int32_t>::max()};
        c.window_width = 2.2250738585072014e-308;
        c.cfg_version = 0;
      }),
      with([](ShellConfig& c) {
        c.window.width = 1.0 / 3;
        c.dock.edge = DockEdge::top;
        c.window_width.reset();
      }),
  };
  for (const ShellConfig& config : configs) {
    EXPECT_EQ(parse_shell_config(serialise_shell_config(config)), config);
  }
}

// ---- save ---------------------------------------------------------------------

TEST(ShellConfigSave, WritesTheTemporaryFileThenRenamesItOverTheOld) {
  FakeFileSystem fs;
  fs.files[kConfigPath] = "old";
  save_shell_config(ShellConfig{}, kFolder, fs);
  EXPECT_EQ(fs.calls, (std::vector<std::string>{"write shell-config.json.tmp",
                                                "rename shell-config.json.tmp -> shell-config.json"}));
  EXPECT_EQ(fs.files, (std::map<stdfs::path, std::string>{{kConfigPath, kDefaultFile}}));
}

// The failed write leaves half a file under the temporary name, so the save has to remove it.
TEST(ShellConfigSave, FailedWriteLeavesTheOldFileAndNoTemporary) {
  FakeFileSystem fs;
  fs.files[kConfigPath] = "old";
  fs.fail_writes = true;
  save_shell_config(ShellConfig{}, kFolder, fs);
  EXPECT_EQ(fs.files, (std::map<stdfs::path, std::string>{{kConfigPath, "old"}}));
  // A rename after a failed write would put the half-written bytes over the good settings.
  EXPECT_EQ(std::count_if(fs.calls.begin(), fs.calls.end(),
                          [](const std::string& call) { return call.starts_with("rename"); }),
            0);
}

// Here the temporary file is complete but could not be moved, so it must be removed on this path
// too.
TEST(ShellConfigSave, FailedRenameLeavesTheOldFileAndNoTemporary) {
  FakeFileSystem fs;
  fs.files[kConfigPath] = "old";
  fs.fail_renames = true;
  save_shell_config(ShellConfig{}, kFolder, fs);
  EXPECT_EQ(fs.files, (std::map<stdfs::path, std::string>{{kConfigPath, "old"}}));
}

// Counts how many saves are between their write and their rename at once.
class OverlapDetectingFileSystem : public FileSystem {
 public:
  // Raised by a write and lowered by a rename, so it is right only while each write is followed by
  // one rename. Both always succeed here.
  std::atomic<int> open_saves{0};
  std::atomic<int> most_open_saves{0};

  std::optional<std::string> read_file(const stdfs::path&, std::size_t) override { return {}; }
  bool write_file(const stdfs::path&, std::string_view) override {
    const int now = ++open_saves;
    int seen = most_open_saves;
    // Raises the recorded maximum without a lock. When another thread changes it first, the failed
    // exchange reloads seen, and the loop ends once the stored value is at least now.
    while (now > seen && !most_open_saves.compare_exchange_weak(seen, now)) {
    }
    // Keeps the save open for a moment, so that the two threads would very likely overlap if
    // nothing held them apart.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
  }
  bool remove_file(const stdfs::path&) override { return true; }
  bool rename_over(const stdfs::path&, const stdfs::path&) override {
    --open_saves;
    return true;
  }
};

// Saves to one folder use the same temporary name, so two at once could rename each other's bytes.
// A maximum of 1 over 100 saves from two threads means each save ran from write to rename alone.
TEST(ShellConfigSave, ConcurrentSavesDoNotShareTheTemporaryFile) {
  OverlapDetectingFileSystem fs;
  auto save_many = [&fs] {
    for (int i = 0; i < 50; ++i) save_shell_config(ShellConfig{}, kFolder, fs);
  };
  std::thread first(save_many);
  std::thread second(save_many);
  // Both threads use fs by reference, so they must end before it is read and destroyed.
  first.join();
  second.join();
  EXPECT_EQ(fs.most_open_saves, 1);
}

// ---- on the real disk -----------------------------------------------------------

class ShellConfigOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_temp_folder("shell-config-test");
    // A fatal failure here makes gtest skip the test body, so no test works on an empty path.
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { stdfs::remove_all(folder_); }

  static std::string read(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  static void write(const stdfs::path& path, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are there for the next
    // reader.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The order of directory entries is unspecified, so compare this directly only when one name is
  // expected.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : stdfs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    return found;
  }

  stdfs::path folder_;
};

TEST_F(ShellConfigOnDisk, LoadWritesTheDefaultsAndLeavesNoTemporary) {
  EXPECT_EQ(load_shell_config(folder_), ShellConfig{});
  EXPECT_EQ(read(folder_ / "shell-config.json"), kDefaultFile);
  EXPECT_EQ(names(), std::vector<std::string>{"shell-config.json"});
}

TEST_F(ShellConfigOnDisk, SaveReplacesTheOldFile) {
  write(folder_ / "shell-config.json", "old");
  const ShellConfig config = with([](ShellConfig& c) { c.dock.edge = DockEdge::right; });
  save_shell_config(config, folder_);
  EXPECT_EQ(read(folder_ / "shell-config.json"), serialise_shell_config(config));
  EXPECT_EQ(names(), std::vector<std::string>{"shell-config.json"});
}

// Saving does not create folders and returns nothing, so here the failure shows only on disk.
TEST_F(ShellConfigOnDisk, SaveIntoAMissingFolderCreatesNothing) {
  save_shell_config(ShellConfig{}, folder_ / "absent");
  EXPECT_FALSE(stdfs::exists(folder_ / "absent"));
}

TEST_F(ShellConfigOnDisk, FilesPastTheSizeCapLoadAsDefaults) {
  const std::string body = R"("snap_enabled":false)";
  // The two braces and the body are subtracted from the cap, so the text is exactly
  // kMaxShellConfigBytes long. Setting snap_enabled to false tells a file that was read from one
  // replaced by defaults.
  const std::string at_cap = "{" + body + std::string(kMaxShellConfigBytes - body.size() - 2, ' ') + "}";
  write(folder_ / "shell-config.json", at_cap);
  EXPECT_FALSE(load_shell_config(folder_).snap_enabled);

  // One more blank is still valid JSON but passes the cap by one byte. The file is then treated as
  // unusable and rewritten with the defaults.
  write(folder_ / "shell-config.json", at_cap + " ");
  EXPECT_EQ(load_shell_config(folder_), ShellConfig{});
  EXPECT_EQ(read(folder_ / "shell-config.json"), kDefaultFile);
}

TEST_F(ShellConfigOnDisk, FailedRenameKeepsTheTarget) {
  FileSystem& fs = real_file_system();
  write(folder_ / "target", "old");
  // The source is missing, so the rename must fail before it touches the target. Deleting the
  // target first would lose it.
  EXPECT_FALSE(fs.rename_over(folder_ / "missing", folder_ / "target"));
  EXPECT_EQ(read(folder_ / "target"), "old");
  EXPECT_FALSE(fs.remove_file(folder_ / "missing"));
}

}  // namespace
}  // namespace tessel::shell
