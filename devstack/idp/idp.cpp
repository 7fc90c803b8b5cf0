/*
 * Keeps the realm's users, SSO sessions and signing key in the stack's database, and builds the
 * cookie and HTML pages around them. check_credentials yields the user whose id create_session
 * takes; the secret made there goes into the identity cookie, and session_from_cookie leads from
 * it back to the row. An access token is accepted only while the session it names is live, so
 * ending a session cuts off its cookie and its tokens together. The tables of add_schema must
 * exist before the database functions run.
 */
#include "core/error.hpp"
#include "core/random.hpp"
#include "idp/idp.hpp"
#include "idp/internal.hpp"
#include "idp/password.hpp"

#include <spdlog/spdlog.h>

#include <map>
#include <memory>

namespace devstack::idp {
namespace {

// Expects id, username, email, first_name and last_name as the first five columns, in that order.
// check_credentials selects the password hash as a sixth (index 5), which must stay behind them.
User read_user(core::Database::Query& q) {
  return User{q.col(0).getString(), q.col(1).getString(), q.col(2).getString(), q.col(3).getString(),
              q.col(4).getString()};
}

}  // namespace

// Later code leans on two constraints: UNIQUE on username turns add_user's insert into a no-op for
// a taken name, and UNIQUE on secret_hash means a cookie matches at most one session.
void add_schema(core::Schema& schema) {
  schema.add("idp", 1, R"(
    CREATE TABLE idp_users (
      id TEXT PRIMARY KEY,
      username TEXT NOT NULL UNIQUE,
      email TEXT NOT NULL,
      first_name TEXT NOT NULL,
      last_name TEXT NOT NULL,
      password_hash TEXT NOT NULL);
    CREATE TABLE idp_sessions (
      id TEXT PRIMARY KEY,
      secret_hash TEXT NOT NULL UNIQUE,
      user_id TEXT NOT NULL REFERENCES idp_users(id),
      auth_time INTEGER NOT NULL,
      expires_at INTEGER NOT NULL,
      ended INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE idp_logins (
      id TEXT PRIMARY KEY,
      binding_hash TEXT NOT NULL,
      csrf TEXT NOT NULL,
      request TEXT NOT NULL,
      expires_at INTEGER NOT NULL);
    CREATE TABLE idp_codes (
      code_hash TEXT PRIMARY KEY,
      session_id TEXT NOT NULL,
      request TEXT NOT NULL,
      expires_at INTEGER NOT NULL,
      used INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE idp_refresh_tokens (
      jti TEXT PRIMARY KEY,
      session_id TEXT NOT NULL,
      expires_at INTEGER NOT NULL,
      used INTEGER NOT NULL DEFAULT 0);
  )");
}

std::string issuer(const core::Settings& settings) { return settings.base_url() + realm_path(); }
std::string realm_path() { return std::string("/realms/") + kRealm; }

RedirectAllowList allow_list(const core::Settings& settings) { return RedirectAllowList(settings.allowed_origins); }

// A new key is stored as PEM and then parsed back, so the first call takes the same path as later
// ones. Cache entries are never removed, which keeps the returned reference valid until the
// process ends.
const RsaKey& signing_key(core::Database& db) {
  // Parsed keys cached by their PEM text: several stacks (tests) may live in one process.
  static std::map<std::string, std::unique_ptr<RsaKey>> cache;
  auto pem = db.meta("idp.signing_key");
  if (!pem) {
    pem = RsaKey::generate().to_pem();
    db.set_meta("idp.signing_key", *pem);
  }
  auto& slot = cache[*pem];
  if (!slot) slot = std::make_unique<RsaKey>(RsaKey::from_pem(*pem));
  return *slot;
}

// Updates first and inserts only when no row had that username. For an existing user just the
// password hash changes; the id, address and stored names stay, whatever names are passed in.
void put_user(core::Stack& stack, const std::string& username, const std::string& password,
              const std::string& first_name, const std::string& last_name) {
  const auto hash = hash_password(password);
  auto update = stack.db().query("UPDATE idp_users SET password_hash = ? WHERE username = ?");
  if (update.bind(hash, username).exec() > 0) return;
  stack.db()
      .query("INSERT INTO idp_users (id, username, email, first_name, last_name, password_hash) VALUES (?,?,?,?,?,?)")
      .bind(core::uuid4(), username, username + "@velmora.local", first_name, last_name, hash)
      .exec();
}

// A single statement both tests and inserts, so no other writer can take the name in between. It
// affects 1 row for a new user and 0 on a conflict.
bool add_user(core::Stack& stack, const std::string& username, const std::string& password,
              const std::string& first_name, const std::string& last_name) {
  return stack.db()
             .query("INSERT INTO idp_users (id, username, email, first_name, last_name, password_hash) "
                    "VALUES (?,?,?,?,?,?) ON CONFLICT DO NOTHING")
             .bind(core::uuid4(), username, username + "@velmora.local", first_name, last_name, hash_password(password))
             .exec() > 0;
}

void seed_demo(core::Stack& stack) {
  const auto& password = stack.settings().seed_password;
  put_user(stack, "alice", password, "Alice", "de Vries");
  put_user(stack, "bob", password, "Bob", "Jansen");
  put_user(stack, "carol", password, "Carol", "Bakker");
}

std::optional<User> find_user_by_id(core::Database& db, const std::string& id) {
  auto q = db.query("SELECT id, username, email, first_name, last_name FROM idp_users WHERE id = ?");
  q.bind(id);
  if (!q.step()) return std::nullopt;
  return read_user(q);
}

std::optional<User> check_credentials(core::Database& db, core::LoginThrottle& throttle, std::int64_t now_ms,
                                      const std::string& username, const std::string& password) {
  // Spends the same work whatever the outcome, so timing tells neither which names exist nor
  // which accounts are throttled.
  static const std::string dummy = hash_password("x");
  auto q = db.query(
      "SELECT id, username, email, first_name, last_name, password_hash FROM idp_users "
      "WHERE username = lower(?) OR email = lower(?)");
  q.bind(username, username);
  if (!q.step()) {
    verify_password(password, dummy);
    return std::nullopt;
  }
  const auto hash = q.col(5).getString();
  auto user = read_user(q);
  // Failures count per user id, so a username and its e-mail address share one count. While the
  // wait lasts the real hash is not tried, and the attempt is not recorded as another failure.
  if (throttle.wait_ms(user.id, now_ms) > 0) {
    verify_password(password, dummy);
    return std::nullopt;
  }
  if (!verify_password(password, hash)) {
    throttle.failed(user.id, now_ms);
    return std::nullopt;
  }
  throttle.succeeded(user.id);
  return user;
}

// The plain secret exists only in the returned pair; the row holds its hash. The end is fixed here
// and not extended by use: with auth_time 1000 and a lifetime of 3600 seconds, expires_at is 4600,
// and the session is already refused at second 4600 because lookups ask for expires_at > now.
std::pair<SsoSession, std::string> create_session(core::Stack& stack, const std::string& user_id) {
  SsoSession session{core::uuid4(), user_id, stack.clock().now_s()};
  auto secret = core::random_token(43);
  stack.db()
      .query("INSERT INTO idp_sessions (id, secret_hash, user_id, auth_time, expires_at) VALUES (?,?,?,?,?)")
      .bind(session.id, secret_hash(secret), user_id, session.auth_time,
            session.auth_time + static_cast<std::int64_t>(stack.settings().sso_session_lifetime.count()))
      .exec();
  return {session, secret};
}

std::optional<SsoSession> session_from_cookie(core::Stack& stack, const core::Request& request) {
  const auto secret = request.cookie(kIdentityCookie);
  if (!secret || secret->empty()) return std::nullopt;
  auto q = stack.db().query(
      "SELECT id, user_id, auth_time FROM idp_sessions WHERE secret_hash = ? AND ended = 0 AND expires_at > ?");
  q.bind(secret_hash(*secret), stack.clock().now_s());
  if (!q.step()) return std::nullopt;
  return SsoSession{q.col(0).getString(), q.col(1).getString(), q.col(2).getInt64()};
}

// Applies the same liveness test as session_from_cookie, but by the public id, so a result does
// not show that the caller holds the cookie.
std::optional<SsoSession> active_session(core::Stack& stack, const std::string& session_id) {
  auto q = stack.db().query(
      "SELECT id, user_id, auth_time FROM idp_sessions WHERE id = ? AND ended = 0 AND expires_at > ?");
  q.bind(session_id, stack.clock().now_s());
  if (!q.step()) return std::nullopt;
  return SsoSession{q.col(0).getString(), q.col(1).getString(), q.col(2).getInt64()};
}

// Only marks the row, which both session lookups then skip. An unknown or already ended id changes
// nothing that they can see.
void end_session(core::Stack& stack, const std::string& session_id) {
  stack.db().query("UPDATE idp_sessions SET ended = 1 WHERE id = ?").bind(session_id).exec();
}

// A max_age_s of 0 makes the browser drop the cookie, provided name and path equal those it was
// set with; building both here keeps them equal.
std::string identity_cookie(const std::string& secret, std::int64_t max_age_s) {
  return std::string(kIdentityCookie) + "=" + secret + "; Path=" + realm_path() + "/; Max-Age=" +
         std::to_string(max_age_s) + "; HttpOnly; SameSite=Lax";
}

// Signature and times come first, so the claims read afterwards are ones the realm key signed. The
// typ and azp tests then keep out other tokens signed with that key, and the session lookup comes
// last.
std::optional<core::json> verify_access_token(core::Stack& stack, std::string_view token) {
  const auto jwt = verify_rs256(signing_key(stack.db()), token, stack.clock().now_s());
  if (!jwt) return std::nullopt;
  const auto& c = jwt->claims;
  if (c.value("iss", "") != issuer(stack.settings()) || c.value("typ", "") != "Bearer" ||
      c.value("azp", "") != kClientId || !c.contains("preferred_username") || !c["preferred_username"].is_string())
    return std::nullopt;
  // Signing out ends the SSO session; its access tokens end with it, not at their expiry.
  if (!c.contains("sid") || !c["sid"].is_string() || !active_session(stack, c["sid"])) return std::nullopt;
  return c;
}

// Takes no salt: equal secrets must give equal hashes, or the lookup by secret_hash would find no
// row.
std::string secret_hash(std::string_view secret) { return core::base64url_encode(core::sha256(secret)); }

// Reads the input once, so the ampersand of an entity it has just written is not escaped again.
// Both kinds of quote are covered, which also suits quoted attribute values.
std::string html_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Sends html as given, so callers must escape the text they insert, as message_page does. The
// policy below blocks scripts and allows inline styles only.
core::Response page(std::string html, core::http::status status) {
  auto r = core::Response::text(std::move(html), "text/html; charset=utf-8", status);
  r.header("Cache-Control", "no-store")
      .header("X-Frame-Options", "DENY")
      .header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'")
      // Not "no-referrer": with it the browser sends "Origin: null" on the login form's post,
      // which the origin check must refuse. "same-origin" still keeps the address from others.
      .header("Referrer-Policy", "same-origin")
      .header("X-Content-Type-Options", "nosniff");
  return r;
}

core::Response message_page(const std::string& title, const std::string& text, core::http::status status) {
  return page("<!doctype html><html lang=\"nl\"><head><meta charset=\"utf-8\"><title>Velmora</title></head><body>"
              "<main><h1>" + html_escape(title) + "</h1><p id=\"kc-info-message\">" + html_escape(text) +
                  "</p></main></body></html>",
              status);
}

void add_routes(core::Stack& stack) {
  add_authorize_routes(stack);
  add_token_routes(stack);
  add_session_routes(stack);
}

}  // namespace devstack::idp
