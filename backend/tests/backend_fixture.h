// Test support: temporary folders, raw HTTP exchanges, and a fixture that
// runs the real backend in-process on a free loopback port.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/app/app.h"
#include "backend/util/clock.h"

namespace tessel::backend::testing {

inline constexpr const char* kOwnerEmail = "owner@tessel.test";
inline constexpr const char* kOwnerPassword = "correct horse battery";
// 2026-03-01T00:00:00.000Z
inline const TimePoint kStartTime = from_unix_ms(1772323200000);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, const std::string& content);

struct RawResponse {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

// Sends `request` byte for byte (no client-side path normalisation) and
// reads until the server closes the connection.
RawResponse raw_exchange(int port, const std::string& request);
RawResponse raw_get(int port, const std::string& target);

// The body as JSON, or a discarded value when it is not JSON.
nlohmann::json json_body(const httplib::Result& result);

class BackendTest : public ::testing::Test {
 protected:
  BackendTest();
  void SetUp() override { start(); }
  void TearDown() override { stop(); }

  // Test defaults: any free port, the temp data folder, the cheapest
  // password hashing, the manual clock and the owner account.
  AppOptions default_options() const;
  void start() { start(default_options()); }
  void start(AppOptions options);
  void stop();
  void restart() {
    stop();
    start();
  }

  httplib::Client client() const;
  httplib::Result post_json(const std::string& path, const std::string& body,
                            const httplib::Headers& headers = {}) const;
  httplib::Result sign_in_result(const std::string& email, const std::string& password, bool remember = true) const;
  // Signs the owner in and returns the token (fails the test otherwise).
  std::string sign_in(bool remember = true) const;
  httplib::Result me(const std::string& token) const;

  static httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  // A single value from the database, as text.
  std::string query_text(const std::string& sql);

  TempDir data_;
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<App> app_;
  int port_ = 0;
};

}  // namespace tessel::backend::testing
