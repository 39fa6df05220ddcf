// Failures of the updater: a short list of named kinds, each carrying the
// exact text that reaches the user interface (commands are rejected with it,
// lifecycle events carry it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessel::updater {

enum class ErrorKind {
  network,
  http_status,
  too_large,
  signature,
  extraction,
  manifest,
  version,
  configuration,
  no_pending,
  not_downloaded,
  insecure_url,
  io,
  serialization,
  internal,
};

class UpdateError {
 public:
  static UpdateError network(std::string_view cause);
  // `what` is "update check failed" or "bundle download failed".
  static UpdateError http_status(long status, std::string_view what);
  static UpdateError too_large(uint64_t bytes, uint64_t limit);
  static UpdateError signature(std::string_view reason);
  static UpdateError extraction(std::string_view reason);
  static UpdateError manifest(std::string_view reason);
  static UpdateError version(std::string_view reason);
  static UpdateError configuration(std::string_view reason);
  static UpdateError no_pending();
  static UpdateError not_downloaded();
  static UpdateError insecure_url(std::string_view url);
  static UpdateError io(std::string_view reason);
  static UpdateError serialization(std::string_view reason);
  static UpdateError internal(std::string_view reason);

  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }

 private:
  UpdateError(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  ErrorKind kind_;
  std::string text_;
};

// A value or an UpdateError.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(UpdateError error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const UpdateError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, UpdateError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(UpdateError error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const UpdateError& error() const { return *error_; }

 private:
  std::optional<UpdateError> error_;
};

inline Result<void> success() { return {}; }

}  // namespace tessel::updater
