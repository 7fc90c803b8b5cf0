// Shared between the identity provider's endpoint files; not for other roles.
#pragma once

#include "core/http.hpp"
#include "core/stack.hpp"
#include "core/throttle.hpp"
#include "idp/jose.hpp"
#include "idp/redirects.hpp"

#include <optional>
#include <string>

namespace devstack::idp {

// The realm's RSA key, kept in the data file (created on first use).
const RsaKey& signing_key(core::Database& db);
RedirectAllowList allow_list(const core::Settings& settings);
std::string realm_path();  // "/realms/velmora"

struct User {
  std::string id;  // the token subject, a UUID
  std::string username;
  std::string email;
  std::string first_name;
  std::string last_name;
};
std::optional<User> find_user_by_id(core::Database& db, const std::string& id);
// The user when the name (or e-mail address) and password match and the account has not failed
// too often this minute (then even the right password is refused, with the same answer).
std::optional<User> check_credentials(core::Database& db, core::LoginThrottle& throttle, std::int64_t now_ms,
                                      const std::string& username, const std::string& password);

// SSO sessions. The browser holds a random secret in the KEYCLOAK_IDENTITY cookie;
// the database keeps only its hash. The session id is public (`session_state`, `sid`).
struct SsoSession {
  std::string id;
  std::string user_id;
  std::int64_t auth_time;
};
inline constexpr const char* kIdentityCookie = "KEYCLOAK_IDENTITY";
// Creates a session and returns it with the cookie secret.
std::pair<SsoSession, std::string> create_session(core::Stack& stack, const std::string& user_id);
std::optional<SsoSession> session_from_cookie(core::Stack& stack, const core::Request& request);
std::optional<SsoSession> active_session(core::Stack& stack, const std::string& session_id);
void end_session(core::Stack& stack, const std::string& session_id);
std::string identity_cookie(const std::string& secret, std::int64_t max_age_s);

// How one-time secrets (cookies, codes) are kept: only their hash is stored.
std::string secret_hash(std::string_view secret);

// Route options of the realm's browser pages and of its form posts.
inline const core::RouteOptions kPageRoute{.auth = core::Auth::none, .body = core::Body::none,
                                           .family = core::Family::plain};
inline const core::RouteOptions kFormRoute{.auth = core::Auth::none, .body = core::Body::raw, .max_body = 64 * 1024,
                                           .family = core::Family::plain};

std::string html_escape(std::string_view text);
// A page with a heading and one line of text (errors, "signed out").
core::Response message_page(const std::string& title, const std::string& text,
                            core::http::status status = core::http::status::ok);
// Headers every page of the realm carries: no framing, no caching, no referrer.
core::Response page(std::string html, core::http::status status = core::http::status::ok);

void add_authorize_routes(core::Stack& stack);
void add_token_routes(core::Stack& stack);
void add_session_routes(core::Stack& stack);

}  // namespace devstack::idp
