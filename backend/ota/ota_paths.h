// Where the update server keeps its files inside the backend's data folder:
//   ota/signing.key        secret key (mode 0600, never served)
//   ota/signing.pub        public key as a minisign .pub file
//   ota/bundles/<sequence>.tar.gz and <sequence>.tar.gz.minisig
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessel::backend {

class OtaPaths {
 public:
  explicit OtaPaths(const std::filesystem::path& data_dir) : folder_(data_dir / "ota") {}

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path secret_key() const { return folder_ / "signing.key"; }
  std::filesystem::path public_key() const { return folder_ / "signing.pub"; }
  std::filesystem::path bundles() const { return folder_ / "bundles"; }

  static std::string archive_name(std::uint64_t sequence) { return std::to_string(sequence) + ".tar.gz"; }
  std::filesystem::path archive(std::uint64_t sequence) const { return bundles() / archive_name(sequence); }
  std::filesystem::path signature(std::uint64_t sequence) const {
    return bundles() / (archive_name(sequence) + ".minisig");
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace tessel::backend
