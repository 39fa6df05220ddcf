// Test support for the update server: bundle folders, in-process publishing,
// reading archives back, and running the tessel-backend executable.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "backend/ota/bundle_publisher.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {

// A small built UI: index.html, assets/app.js, assets/logo.svg, about/index.html.
void write_bundle_folder(const std::filesystem::path& folder);

std::string read_file(const std::filesystem::path& file);

struct ArchiveEntry {
  std::string path;
  bool is_folder = false;
  unsigned mode = 0;  // permission bits
  std::string content;

  bool operator==(const ArchiveEntry&) const = default;
};

// The entries of a gzip-compressed tar archive, in archive order.
std::vector<ArchiveEntry> read_archive(const std::string& bytes);

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the tessel-backend executable with `args`, `input` as its standard
// input, and waits for it.
ProcessResult run_backend(const std::vector<std::string>& args, const std::string& input = "");

// Runs a program found on PATH with `args` (stdout and stderr captured).
ProcessResult run_program(const std::vector<std::string>& argv);

bool program_on_path(const std::string& name);

// The backend with its update server, and publishing straight into its data
// folder at the manual clock's time.
class OtaTest : public BackendTest {
 protected:
  std::filesystem::path data_dir() const { return data_.path() / "data"; }
  PublishedBundle publish(const std::string& version, const std::string& min_binary_version = "0.2.1",
                          const std::string& channel = "stable");
  PublishedBundle publish(const PublishRequest& request);
  PublishRequest request(const std::string& version) const;

  TempDir bundle_;
};

}  // namespace tessel::backend::testing
