// The host's one way to fail: a value or an Error of a named kind carrying
// the text a user (or a log) reads. A host command's rejection crosses the
// bridge as {kind, message}, so the page branches on the kind, never on the
// text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessel::host {

enum class ErrorKind {
  // The command channel.
  unknown_command,
  invalid_arguments,
  command_failed,
  // The updater.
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

// The kind's name on the wire ("invalid_arguments", "no_pending", ...).
std::string_view kind_name(ErrorKind kind);

class Error {
 public:
  static Error unknown_command(std::string_view command);
  static Error invalid_arguments(std::string_view command, std::string_view reason);
  static Error command_failed(std::string_view reason);

  static Error network(std::string_view cause);
  // `what` is "update check failed" or "bundle download failed".
  static Error http_status(long status, std::string_view what);
  static Error too_large(uint64_t bytes, uint64_t limit);
  static Error signature(std::string_view reason);
  static Error extraction(std::string_view reason);
  static Error manifest(std::string_view reason);
  static Error version(std::string_view reason);
  static Error configuration(std::string_view reason);
  static Error no_pending();
  static Error not_downloaded();
  static Error insecure_url(std::string_view url);
  static Error io(std::string_view reason);
  // A file the user chose could not be written; `text` is shown as it is.
  static Error write_failed(std::string_view text);
  static Error serialization(std::string_view reason);
  static Error internal(std::string_view reason);

  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }

 private:
  Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  ErrorKind kind_;
  std::string text_;
};

// A value or an Error.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

inline Result<void> success() { return {}; }

}  // namespace tessel::host
