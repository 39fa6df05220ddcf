/*
 * Adds an account or changes a password directly in the database of a data folder, without the
 * HTTP server. parse_account_command() checks the arguments and run_account_command() carries the
 * command out, turning exceptions into one error line and an exit code. The password is read and
 * checked before the folder or database is touched, so a refused password changes nothing on disk.
 * The table definitions come from auth_migrations(), which the server's accounts module uses too.
 */
#include "backend/auth/account_commands.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include "backend/app/app_options.h"
#include "backend/app/command_flags.h"
#include "backend/auth/auth_module.h"
#include "backend/auth/password_hasher.h"
#include "backend/auth/token_store.h"
#include "backend/auth/user_store.h"
#include "backend/store/migrations.h"

namespace tessel::backend {

namespace {

constexpr const char* kAccountCommand = "account";

// UTF-8 characters (continuation bytes not counted).
std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx. "é" is C3 A9: C3 is counted, and A9 masked
    // with C0 gives 80, so it is skipped and the count is 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Turns terminal echo off while it lives (no-op when `input` is no terminal).
class EchoOff {
 public:
  // active_ becomes true only when the settings were both read and changed, so the destructor
  // never writes back settings that were not saved.
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also discards input that was typed but not yet read, so keys pressed before the
    // prompt do not become part of the password.
    active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// One line without its line break; nothing at end of input before any text.
std::optional<std::string> read_line(std::FILE* input) {
  std::string line;
  int c = 0;
  bool any = false;
  // The loop reads up to the line break even after it has stopped storing, so the rest of an
  // overlong line is not taken as the answer to the next prompt.
  while ((c = std::fgetc(input)) != EOF) {
    any = true;
    if (c == '\n') break;
    // A line longer than any acceptable password is cut; the length rule
    // then refuses it.
    if (line.size() <= kMaxPasswordBytes) line.push_back(static_cast<char>(c));
  }
  // An empty line gives an empty string and only a true end of input gives nothing, which lets
  // callers tell the two apart.
  if (!any) return std::nullopt;
  // Input with Windows line endings leaves a carriage return before the break, and it would
  // otherwise become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Piped input is read once, without prompts. At a terminal the password is asked for twice,
// because a typing mistake cannot be seen.
std::string read_password(std::FILE* input, std::FILE* errors) {
  const int fd = fileno(input);
  if (!isatty(fd)) {
    std::optional<std::string> line = read_line(input);
    // Dereferencing is valid because an empty password is below the minimum length, so
    // password_problem("") returns a message.
    if (!line) throw std::runtime_error("no password on standard input (" + *password_problem("") + ")");
    return *line;
  }
  const auto ask = [&](const char* prompt) {
    std::fputs(prompt, errors);
    std::fflush(errors);
    std::optional<std::string> line;
    {
      // The inner block ends the silence as soon as the line is read, also when reading throws.
      // The line break is then written by hand because the user's Enter was not echoed.
      const EchoOff quiet(fd);
      line = read_line(input);
    }
    std::fputc('\n', errors);
    if (!line) throw std::runtime_error("no password given");
    return *line;
  };
  std::string password = ask("New password: ");
  // Checked before the second prompt, so nobody has to repeat a password that will be refused.
  if (const auto problem = password_problem(password)) throw std::runtime_error(*problem);
  if (ask("Repeat the password: ") != password) throw std::runtime_error("the two passwords differ");
  return password;
}

void print_line(std::FILE* output, const std::string& text) {
  std::fputs(text.c_str(), output);
  std::fputc('\n', output);
  std::fflush(output);
}

void run(const AccountCommand& command, const Clock& clock, std::FILE* input, std::FILE* output, std::FILE* errors) {
  const std::string password = read_password(input, errors);
  // A piped password has not been checked yet at this point; one typed at a terminal has.
  if (const auto problem = password_problem(password)) throw std::runtime_error(*problem);

  std::filesystem::create_directories(command.data_dir);
  Database db(command.data_dir / kDatabaseFileName);
  // Only the account tables are needed here, so the command also works on a new folder where the
  // server has never run.
  apply_migrations(db, auth_migrations(), clock);
  UserStore users(db, clock);
  const PasswordHasher hasher(PasswordHashCost::interactive());

  if (command.action == AccountAction::add) {
    if (users.find_by_email(command.email)) {
      throw std::runtime_error("an account with the e-mail " + command.email + " already exists");
    }
    try {
      const User user = users.create({command.name, command.email, hasher.hash(password)});
      print_line(output, "added the account " + user.email + " (" + user.name + ")");
    } catch (const SqliteError& error) {
      // Another process, such as a running server, can insert the same e-mail between the lookup
      // and this insert. The unique index then refuses it, and the user gets the same message as
      // for the lookup. Other database errors pass through unchanged.
      if (!error.is_constraint()) throw;
      throw std::runtime_error("an account with the e-mail " + command.email + " already exists");
    }
    return;
  }
  const std::optional<StoredCredentials> account = users.find_by_email(command.email);
  if (!account) throw std::runtime_error("there is no account with the e-mail " + command.email);
  users.set_password_hash(account->user.id, hasher.hash(password));
  // Whoever knew the old password is signed out everywhere.
  const int ended = TokenStore(db, clock).revoke_all(account->user.id);
  print_line(output, "changed the password of " + account->user.email + "; signed out " + std::to_string(ended) +
                         (ended == 1 ? " session" : " sessions"));
}

}  // namespace

bool is_account_command(const std::string& first_argument) { return first_argument == kAccountCommand; }

AccountCommand parse_account_command(const std::vector<std::string>& args) {
  if (args.empty() || !is_account_command(args.front())) throw UsageError("no account command given");
  AccountCommand command;
  if (args.size() < 2) throw UsageError("account needs an action: add or passwd");
  const std::string& action = args[1];
  if (action == "-h" || action == "--help") {
    command.show_help = true;
    return command;
  }
  if (action != "add" && action != "passwd") {
    throw UsageError("unknown account action '" + action + "' (add or passwd)");
  }
  command.action = action == "add" ? AccountAction::add : AccountAction::passwd;
  // add takes EMAIL and NAME, passwd takes EMAIL alone.
  const std::size_t wanted = command.action == AccountAction::add ? 2 : 1;
  std::vector<std::string> operands;
  // Operands start after "account" and the action and end at the first argument with a leading
  // dash. In "account add EMAIL NAME --data DIR" two operands are collected and flag parsing
  // begins at index 4. A name with spaces must be quoted to count as one operand.
  std::size_t index = 2;
  while (index < args.size() && !args[index].starts_with("-")) operands.push_back(args[index++]);

  bool has_data = false;
  CommandFlags flags(args, index);
  while (flags.next()) {
    if (flags.is_help()) {
      command.show_help = true;
    } else if (flags.name() == "--data") {
      command.data_dir = flags.non_empty_value();
      has_data = true;
    } else {
      throw UsageError("unknown option '" + flags.name() + "' for account " + action);
    }
  }
  // Help comes before the operand count, so "account add --help" works without EMAIL and NAME.
  if (command.show_help) return command;
  if (operands.size() != wanted) {
    throw UsageError(command.action == AccountAction::add
                         ? "account add needs EMAIL and NAME (the password is read from standard input)"
                         : "account passwd needs EMAIL only (the password is read from standard input)");
  }
  command.email = trim_email(operands[0]);
  if (!is_plausible_email(command.email)) throw UsageError("'" + operands[0] + "' is not a valid e-mail address");
  if (command.action == AccountAction::add) {
    command.name = trimmed(operands[1]);
    // The limit counts characters, so a name of 40 Chinese characters fits although it takes 120
    // bytes.
    if (command.name.empty() || character_count(command.name) > kMaxAccountNameCharacters) {
      throw UsageError("NAME needs 1 to " + std::to_string(kMaxAccountNameCharacters) + " characters");
    }
  }
  if (!has_data) throw UsageError("--data DIR is required (the backend's data folder)");
  return command;
}

std::string account_usage_text() {
  return "usage: tessel-backend account add EMAIL NAME --data DIR\n"
         "       tessel-backend account passwd EMAIL --data DIR\n"
         "\n"
         "  add                     create an account\n"
         "  passwd                  change an account's password and sign out all its sessions\n"
         "  The password is read from standard input: typed twice at a terminal, else the\n"
         "  first line. It needs at least " +
         std::to_string(kMinPasswordCharacters) + " characters (at most " + std::to_string(kMaxPasswordBytes) +
         " bytes).\n";
}

std::optional<std::string> password_problem(std::string_view password) {
  // The minimum is in characters and the maximum in bytes: eight three-byte characters meet the
  // minimum with 24 bytes, while seven of them fail although they take 21.
  if (character_count(password) < kMinPasswordCharacters || password.size() > kMaxPasswordBytes) {
    return "a password needs at least " + std::to_string(kMinPasswordCharacters) + " characters and at most " +
           std::to_string(kMaxPasswordBytes) + " bytes";
  }
  return std::nullopt;
}

int run_account_command(const AccountCommand& command, const Clock& clock, std::FILE* input, std::FILE* output,
                        std::FILE* errors) {
  if (command.show_help) {
    std::fputs(account_usage_text().c_str(), output);
    return 0;
  }
  try {
    run(command, clock, input, output, errors);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(errors, "tessel-backend: %s\n", error.what());
    return 1;
  }
}

}  // namespace tessel::backend
