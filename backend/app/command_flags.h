// Walking a command line of "--flag value", "--flag=value" and -h/--help.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel::backend {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandFlags {
 public:
  // Reads `args` from index `first` on.
  CommandFlags(const std::vector<std::string>& args, std::size_t first);

  // Moves to the next flag; false past the last. Throws UsageError for an
  // argument that is not a flag.
  bool next();

  bool is_help() const { return name_ == "-h" || name_ == "--help"; }
  // The flag without its "=value" part.
  const std::string& name() const { return name_; }
  bool has_inline_value() const { return inline_value_.has_value(); }

  // The flag's value: the "=value" part, else the next argument (consumed).
  std::string value();
  // The same, refusing an empty one.
  std::string non_empty_value();

 private:
  const std::vector<std::string>& args_;
  std::size_t index_;
  bool started_ = false;
  std::string name_;
  std::optional<std::string> inline_value_;
};

}  // namespace tessel::backend
