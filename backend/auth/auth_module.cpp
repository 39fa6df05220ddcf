/*
 * Owns the account and token tables, seeds a first account and serves the sign-in routes under
 * /api/auth. The handlers only check the request and shape the JSON answer; credentials, tokens
 * and the current user are left to the Authenticator. Handlers capture `this`, so the module must
 * live as long as the server can call them.
 */
#include "backend/auth/auth_module.h"

#include "backend/server/json_body.h"
#include "backend/server/respond.h"
#include "backend/util/iso_time.h"
#include "backend/util/log.h"

namespace tessel::backend {

namespace {

constexpr std::size_t kMaxEmailBytes = 254;

// Each pair holds the message for a missing value and the one for a malformed value.
// kRememberField has no first message because the field is optional.
constexpr FieldMessages kEmailField{"请输入邮箱", "邮箱格式不正确"};
constexpr FieldMessages kPasswordField{"请输入密码", "密码格式不正确"};
constexpr FieldMessages kRememberField{"", "记住登录参数格式不正确"};

// The index ignores ASCII case, so two addresses that differ only in capitals cannot both be
// stored.
constexpr const char* kUsersTable = R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT NOT NULL,
  avatar TEXT,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX users_email ON users (email COLLATE NOCASE);
)sql";

// With foreign keys enforced, deleting a user also deletes that user's tokens.
constexpr const char* kTokensTable = R"sql(
CREATE TABLE auth_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX auth_tokens_user ON auth_tokens (user_id);
CREATE INDEX auth_tokens_expiry ON auth_tokens (expires_at);
)sql";

}  // namespace

std::vector<Migration> auth_migrations() {
  // Users come first because the token table refers to them.
  return {{"auth/001_users", kUsersTable}, {"auth/002_tokens", kTokensTable}};
}

std::vector<Migration> AuthModule::migrations() const { return auth_migrations(); }

void AuthModule::seed() {
  // Any existing account stops the seeding, so a later change to the default e-mail or password
  // has no effect on a database already in use.
  if (users_.count() > 0) return;
  if (!default_account_) {
    log_line("[auth]",
             "no default account seeded: set TESSEL_DEFAULT_EMAIL and TESSEL_DEFAULT_PASSWORD "
             "(development values in config/dev.env) or pass --default-email/--default-password");
    return;
  }
  const User user =
      users_.create({kDefaultAccountName, default_account_->email, hasher_.hash(default_account_->password)});
  log_line("[auth]", "seeded the default account " + user.email);
}

void AuthModule::register_routes(HttpServer& server) {
  server.post(
      "/api/auth/login",
      [this](const Request& req, Response& res) {
        const nlohmann::json body = parse_json_object(req.body);
        const std::string email = trim_email(required_string(body, "email", kEmailField, kMaxEmailBytes));
        // An address of spaces alone passes as a present string and is empty only after trimming,
        // so it gets the message for a missing e-mail here.
        if (email.empty()) throw ApiError::bad_request(std::string(kEmailField.missing));
        const std::string password = required_string(body, "password", kPasswordField, kMaxPasswordBytes);
        // A request without "remember" counts as false.
        const bool remember = optional_bool(body, "remember", false, kRememberField);
        const SignIn signed_in = auth_.sign_in(email, password, remember, req.remote_addr);
        respond_json(res, {{"token", signed_in.token},
                           {"user", user_json(signed_in.user)},
                           {"expiresAt", format_iso_utc(to_unix_ms(signed_in.expires_at))}});
        // Password hashing takes tens of milliseconds on purpose: a flood of
        // sign-ins queues for the blocking pool, not for everyone's threads.
      },
      RouteOptions{.blocking = true});

  server.get("/api/auth/me", [this](const Request& req, Response& res) {
    respond_json(res, {{"user", user_json(auth_.require_user(req))}});
  });

  server.post("/api/auth/logout", [this](const Request& req, Response& res) {
    auth_.sign_out(req);
    respond_json(res, {{"ok", true}});
  });
}

}  // namespace tessel::backend
