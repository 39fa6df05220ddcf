// Fuzzes bundle unpacking: whatever the bytes, nothing lands outside the
// destination folder and nothing but regular files and folders lands in it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/updater/archive_unpack.h"

namespace {

namespace fs = std::filesystem;

// Unlike assert, this also stops the run in builds with NDEBUG, and the fuzzer records the abort
// as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

const fs::path& workspace() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "fuzz-archive-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer, and
    // `pattern` then holds the real path.
    check(mkdtemp(pattern.data()) != nullptr);
    return fs::path(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tessel::updater;
  const fs::path destination = workspace() / "store" / "files";
  // Each input starts from an empty store, so whatever is found below came from this input.
  fs::remove_all(workspace() / "store");
  fs::create_directories(destination);

  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  auto unpacked = unpack_bundle_archive(archive, *real_file_system(), destination, {1 << 20, 64});
  if (!unpacked)
    check(unpacked.error().text().starts_with("extraction failed: ") ||
          unpacked.error().text().starts_with("I/O error: "));

  // Runs after a failed unpacking too, and covers the whole workspace: an entry "../x" would land
  // in "store" and "../../x" beside it, and both would fail the path check.
  for (const auto& entry : fs::recursive_directory_iterator(workspace())) {
    const auto status = fs::symlink_status(entry.path());
    check(status.type() == fs::file_type::regular || status.type() == fs::file_type::directory);
    const std::string path = entry.path().string();
    check(path == (workspace() / "store").string() || path.starts_with(destination.string()));
  }
  return 0;
}
