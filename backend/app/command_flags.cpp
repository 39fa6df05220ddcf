/*
 * Walks an argument list with one index that next() and value() share. value() may step over the
 * argument it takes, so a caller fetches a flag's value before it calls next() again.
 */
#include "backend/app/command_flags.h"

namespace tessel::backend {

// Only a reference to `args` is kept, so the list must outlive this object.
CommandFlags::CommandFlags(const std::vector<std::string>& args, std::size_t first) : args_(args), index_(first) {}

bool CommandFlags::next() {
  if (started_) ++index_;
  started_ = true;
  if (index_ >= args_.size()) return false;
  name_ = args_[index_];
  inline_value_.reset();
  if (is_help()) return true;
  if (!name_.starts_with("--")) throw UsageError("unexpected argument '" + name_ + "'");
  if (const auto equals = name_.find('='); equals != std::string::npos) {
    inline_value_ = name_.substr(equals + 1);
    name_.resize(equals);
  }
  return true;
}

std::string CommandFlags::value() {
  if (inline_value_) return *inline_value_;
  if (index_ + 1 >= args_.size()) throw UsageError(name_ + " needs a value");
  return args_[++index_];
}

std::string CommandFlags::non_empty_value() {
  std::string text = value();
  if (text.empty()) throw UsageError(name_ + " needs a non-empty value");
  return text;
}

}  // namespace tessel::backend
