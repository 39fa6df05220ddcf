// Accounts in the `users` table and their wire form, the user record.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "backend/store/database.h"
#include "backend/util/clock.h"

namespace tessel::backend {

struct User {
  std::string id;
  std::string name;
  std::string email;
  std::optional<std::string> avatar;
  std::int64_t created_at_ms = 0;
};

// The user record: id (text), name, email, avatar (null when none),
// createdAt (UTC ISO-8601 with milliseconds).
nlohmann::json user_json(const User& user);

struct StoredCredentials {
  User user;
  std::string password_hash;
};

struct NewUser {
  std::string name;
  std::string email;
  std::string password_hash;
};

// The e-mail as typed, without surrounding white space.
std::string trim_email(std::string_view email);
// Enough of a check for configuration values: one "@" with text on both
// sides, no white space, at most 254 bytes.
bool is_plausible_email(std::string_view email);

class UserStore {
 public:
  UserStore(Database& db, const Clock& clock) : db_(db), clock_(clock) {}

  // Case-insensitive match on the trimmed address.
  std::optional<StoredCredentials> find_by_email(std::string_view email);
  std::optional<User> find_by_id(std::string_view id);
  // Throws SqliteError (a constraint error when the e-mail is taken).
  User create(const NewUser& fields);
  void set_password_hash(std::string_view id, std::string_view password_hash);
  std::int64_t count();

 private:
  Database& db_;
  const Clock& clock_;
};

}  // namespace tessel::backend
