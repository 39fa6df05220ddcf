// The account subcommands of tessel-backend:
//   tessel-backend account add EMAIL NAME --data DIR
//   tessel-backend account passwd EMAIL --data DIR
// The password is read from standard input (never from the command line,
// which other users of the machine can see).
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/auth/password_hasher.h"
#include "backend/util/clock.h"

namespace tessel::backend {

inline constexpr std::size_t kMinPasswordCharacters = 8;
inline constexpr std::size_t kMaxAccountNameCharacters = 40;

enum class AccountAction { add, passwd };

struct AccountCommand {
  AccountAction action = AccountAction::add;
  bool show_help = false;
  std::string email;
  std::string name;  // add only
  std::filesystem::path data_dir;
};

// True when the first argument is "account".
bool is_account_command(const std::string& first_argument);

// `args` starts with "account". Throws UsageError.
AccountCommand parse_account_command(const std::vector<std::string>& args);

std::string account_usage_text();

// Why `password` cannot be an account's password, or nothing when it can.
std::optional<std::string> password_problem(std::string_view password);

// Reads the password from `input` (one line; asked twice without echo when
// `input` is a terminal, the prompts on `errors`), then adds the account or
// changes its password, which also signs out all its sessions. Messages go
// to `output`, failures to `errors` as one line. Returns the exit code: 0,
// or 1 on failure.
int run_account_command(const AccountCommand& command, const Clock& clock, std::FILE* input, std::FILE* output,
                        std::FILE* errors);

}  // namespace tessel::backend
