/*
 * Reads and writes accounts in the users table and turns them into JSON. Both lookups share one
 * column list and one row reader, so the order of the columns ties them together. Addresses are
 * trimmed when stored and when searched for, while their case is kept in the row and ignored by
 * the search. The two lookups use a read session; the other store methods take the lock.
 */
#include "backend/auth/user_store.h"

#include <algorithm>

#include "backend/util/iso_time.h"
#include "backend/util/random.h"

namespace tessel::backend {

namespace {

constexpr std::size_t kMaxEmailBytes = 254;
// read_user takes these by position, 0 to 4, and find_by_email appends the password hash as column
// 5. A change here must be carried through to both.
constexpr const char* kUserColumns = "id, name, email, avatar, created_at";
// Every signed-in request runs it: the text is built once.
const std::string kFindById = std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?";

// A fixed ASCII set that does not depend on the locale and accepts negative char values, such as
// bytes of UTF-8 text.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads the columns of kUserColumns starting at `first`.
User read_user(const Statement& row, int first = 0) {
  return User{row.column_text(first), row.column_text(first + 1), row.column_text(first + 2),
              row.column_optional_text(first + 3), row.column_int(first + 4)};
}

}  // namespace

nlohmann::json user_json(const User& user) {
  // A missing avatar is written as null, so the key is present for each user.
  return nlohmann::json{{"id", user.id},
                        {"name", user.name},
                        {"email", user.email},
                        {"avatar", user.avatar ? nlohmann::json(*user.avatar) : nlohmann::json(nullptr)},
                        {"createdAt", format_iso_utc(user.created_at_ms)}};
}

std::string trim_email(std::string_view email) {
  while (!email.empty() && is_space(email.front())) email.remove_prefix(1);
  while (!email.empty() && is_space(email.back())) email.remove_suffix(1);
  return std::string(email);
}

bool is_plausible_email(std::string_view email) {
  if (email.empty() || email.size() > kMaxEmailBytes) return false;
  // Surrounding white space is refused too, so an address has to be trimmed before this check.
  if (std::any_of(email.begin(), email.end(), is_space)) return false;
  const auto at = email.find('@');
  // "a@b" passes: the "@" is at 1 and 2 is still below the size 3. "@b" and "a@" lack text on one
  // side, and "a@b@c" has a second "@".
  return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string_view::npos;
}

std::optional<StoredCredentials> UserStore::find_by_email(std::string_view email) {
  auto session = db_.read();
  Statement query = session->prepare(std::string("SELECT ") + kUserColumns +
                                     ", password_hash FROM users WHERE email = ? COLLATE NOCASE");
  query.bind(1, trim_email(email));
  if (!query.step()) return std::nullopt;
  return StoredCredentials{read_user(query), query.column_text(5)};
}

std::optional<User> UserStore::find_by_id(std::string_view id) {
  auto session = db_.read();
  Statement query = session->prepare(kFindById);
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  return read_user(query);
}

User UserStore::create(const NewUser& fields) {
  // The id and time are set here, so the returned user matches the inserted row without reading it
  // back.
  User user{random_uuid(), fields.name, trim_email(fields.email), std::nullopt, to_unix_ms(clock_.now())};
  auto session = db_.lock();
  session->prepare("INSERT INTO users (id, name, email, avatar, password_hash, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, user.id)
      .bind(2, user.name)
      .bind(3, user.email)
      .bind(4, user.avatar)
      .bind(5, fields.password_hash)
      .bind(6, user.created_at_ms)
      .run();
  return user;
}

void UserStore::set_password_hash(std::string_view id, std::string_view password_hash) {
  auto session = db_.lock();
  // An unknown id matches no row and passes without an error.
  session->prepare("UPDATE users SET password_hash = ? WHERE id = ?").bind(1, password_hash).bind(2, id).run();
}

std::int64_t UserStore::count() {
  auto session = db_.lock();
  Statement query = session->prepare("SELECT COUNT(*) FROM users");
  // COUNT(*) yields one row even for an empty table, so the result of step needs no test.
  query.step();
  return query.column_int(0);
}

}  // namespace tessel::backend
