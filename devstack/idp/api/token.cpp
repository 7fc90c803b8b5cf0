// The token endpoint: authorization codes and refresh tokens, rotated on every use.
#include "core/error.hpp"
#include "core/random.hpp"
#include "idp/idp.hpp"
#include "idp/internal.hpp"
#include "idp/pkce.hpp"

namespace devstack::idp {
namespace {

using core::Error;
using core::ErrorKind;
using core::json;
using core::Request;
using core::Response;

// Builds the error but does not throw it; callers write `throw invalid_grant(...)`. The last
// argument is the OAuth error code, the description is for people.
Error invalid_grant(std::string description) {
  return Error(ErrorKind::bad_request, std::move(description), "invalid_grant");
}

// A missing field reads as empty, so callers need only one check for both.
std::string field(const std::map<std::string, std::string>& form, const char* name) {
  const auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// Issues the access, ID and refresh tokens of one sign-in session.
Response tokens(core::Stack& stack, const SsoSession& session, const std::string& nonce, const std::string& scope) {
  // The user is read again on each issue, so a changed name or address shows up in the tokens
  // after the next refresh.
  const auto user = find_user_by_id(stack.db(), session.user_id);
  if (!user) throw invalid_grant("User not found");
  const auto& key = signing_key(stack.db());
  const auto now = stack.clock().now_s();
  const auto access_life = static_cast<std::int64_t>(stack.settings().access_token_lifetime.count());
  auto refresh_life = static_cast<std::int64_t>(stack.settings().refresh_token_lifetime.count());
  // A refresh token never outlives the session it belongs to.
  auto q = stack.db().query("SELECT expires_at FROM idp_sessions WHERE id = ?");
  q.bind(session.id);
  // With a session ending at 10600 and the time at 10000, a configured lifetime of 1800 seconds is
  // cut to 600. Refreshing therefore cannot stretch a sign-in past its end.
  if (q.step()) refresh_life = std::min(refresh_life, q.col(0).getInt64() - now);
  const auto iss = issuer(stack.settings());
  const json profile{{"preferred_username", user->username},
                     {"email", user->email},
                     {"email_verified", true},
                     {"name", user->first_name + " " + user->last_name},
                     {"given_name", user->first_name},
                     {"family_name", user->last_name}};
  // The claims shared by all three tokens. `iat` is the moment of issue, while `auth_time` comes
  // from the session and stays the same across refreshes.
  const json common{{"iat", now},         {"auth_time", session.auth_time}, {"iss", iss}, {"sub", user->id},
                    {"azp", kClientId},   {"sid", session.id}};

  json access = common;
  access.update(profile);
  // One key signs all three tokens, so `typ` is what separates them: `refresh()` accepts only
  // "Refresh" and logout accepts only "ID" as a hint. The audience differs per token as well.
  access.update(json{{"exp", now + access_life}, {"jti", core::random_token(22)}, {"aud", "account"},
                     {"typ", "Bearer"}, {"scope", scope}});
  json id = common;
  id.update(profile);
  id.update(json{{"exp", now + access_life}, {"jti", core::random_token(22)}, {"aud", kClientId}, {"typ", "ID"}});
  if (!nonce.empty()) id["nonce"] = nonce;

  // This id is both a claim and the key of the row below. A refresh token is accepted only if its
  // signature holds and its row exists.
  const auto refresh_jti = core::random_token(22);
  json refresh = common;
  refresh.update(json{{"exp", now + refresh_life}, {"jti", refresh_jti}, {"aud", iss}, {"typ", "Refresh"},
                      {"scope", scope}});
  // Kept inside the refresh token because nothing else remembers it; `refresh()` reads it from
  // there to put the same nonce in the next ID token.
  if (!nonce.empty()) refresh["nonce"] = nonce;
  // Only expired rows go. Used ones stay until then, since their `used` mark is how a returning
  // old token is recognised.
  stack.db().query("DELETE FROM idp_refresh_tokens WHERE expires_at <= ?").bind(now).exec();
  stack.db()
      .query("INSERT INTO idp_refresh_tokens (jti, session_id, expires_at) VALUES (?,?,?)")
      .bind(refresh_jti, session.id, now + refresh_life)
      .exec();

  auto r = Response::json({{"access_token", sign_rs256(key, access)},
                           {"expires_in", access_life},
                           {"refresh_expires_in", refresh_life},
                           {"refresh_token", sign_rs256(key, refresh)},
                           {"token_type", "Bearer"},
                           {"id_token", sign_rs256(key, id)},
                           {"not-before-policy", 0},
                           {"session_state", session.id},
                           {"scope", scope}});
  r.header("Cache-Control", "no-store").header("Pragma", "no-cache");
  return r;
}

Response exchange_code(core::Stack& stack, const std::map<std::string, std::string>& form) {
  const auto code = field(form, "code");
  if (code.empty()) throw Error(ErrorKind::bad_request, "Missing parameter: code", "invalid_request");
  // The table holds hashes, so the code is hashed in the same way before the lookup.
  auto q = stack.db().query("SELECT session_id, request, expires_at, used FROM idp_codes WHERE code_hash = ?");
  q.bind(secret_hash(code));
  if (!q.step()) throw invalid_grant("Code not valid");
  const auto session_id = q.col(0).getString();
  const auto request = json::parse(q.col(1).getString());
  // Both facts are taken from the row before the update below. Read afterwards, `used` would be
  // set on every first exchange, and each sign-in would be ended as a replay.
  const bool expired = q.col(2).getInt64() <= stack.clock().now_s();
  const bool used = q.col(3).getInt() != 0;
  // Single use: mark before any further check, so a failed attempt also burns the code.
  stack.db().query("UPDATE idp_codes SET used = 1 WHERE code_hash = ?").bind(secret_hash(code)).exec();
  // Tested before expiry, so that a replay after the 60 seconds still ends the session, provided
  // the row has not been cleaned up yet.
  if (used) {
    // A replayed code means it leaked: end the sign-in it belongs to (RFC 6749, 4.1.2).
    end_session(stack, session_id);
    throw invalid_grant("Code not valid");
  }
  if (expired) throw invalid_grant("Code not valid");
  // An exact comparison with the address stored by `authorize()`. Even a trailing slash more or
  // less is refused.
  if (field(form, "redirect_uri") != request["redirect_uri"].get<std::string>())
    throw invalid_grant("Incorrect redirect_uri");
  const auto verifier = field(form, "code_verifier");
  if (verifier.empty()) throw invalid_grant("PKCE code verifier not specified");
  // The challenge was fixed when the login began. Whoever redeems the code must present the
  // verifier it was made from, so the code on its own is not enough.
  if (!pkce_s256_matches(verifier, request["code_challenge"].get<std::string>()))
    throw invalid_grant("PKCE verification failed: Code mismatch");
  // The user may have signed out between receiving the code and redeeming it.
  const auto session = active_session(stack, session_id);
  if (!session) throw invalid_grant("Session not active");
  return tokens(stack, *session, request.value("nonce", ""), request.value("scope", "openid"));
}

Response refresh(core::Stack& stack, const std::map<std::string, std::string>& form) {
  const auto token = field(form, "refresh_token");
  if (token.empty()) throw Error(ErrorKind::bad_request, "Missing parameter: refresh_token", "invalid_request");
  // The current time is passed so that an expired token fails, unlike at logout, where expiry is
  // ignored.
  const auto jwt = verify_rs256(signing_key(stack.db()), token, stack.clock().now_s());
  if (!jwt || jwt->claims.value("typ", "") != "Refresh" || jwt->claims.value("azp", "") != kClientId ||
      jwt->claims.value("iss", "") != issuer(stack.settings()))
    throw invalid_grant("Invalid refresh token");
  const auto jti = jwt->claims.value("jti", "");
  const auto sid = jwt->claims.value("sid", "");
  // Looked up by id and session together, so the row has to belong to the session the token names.
  auto q = stack.db().query("SELECT used FROM idp_refresh_tokens WHERE jti = ? AND session_id = ?");
  q.bind(jti, sid);
  if (!q.step()) throw invalid_grant("Invalid refresh token");
  if (q.col(0).getInt() != 0) {
    // Rotation: an old refresh token coming back means two holders; end the session for both.
    end_session(stack, sid);
    throw invalid_grant("Maximum allowed refresh token reuse exceeded");
  }
  const auto session = active_session(stack, sid);
  if (!session) throw invalid_grant("Session not active");
  // Marked as used only after the session check, and before the new tokens are made. From here on
  // the client must use the new refresh token; sending the old one again ends the session.
  stack.db().query("UPDATE idp_refresh_tokens SET used = 1 WHERE jti = ?").bind(jti).exec();
  // Nonce and scope come from the old token. A scope in the form is not read, so a refresh cannot
  // widen it.
  return tokens(stack, *session, jwt->claims.value("nonce", ""), jwt->claims.value("scope", "openid"));
}

/// POST /realms/velmora/protocol/openid-connect/token
Response token_endpoint(core::Stack& stack, const Request& req) {
  // The type must start the header, so a suffix such as "; charset=UTF-8" is accepted.
  if (req.header("Content-Type").find("application/x-www-form-urlencoded") != 0)
    throw Error(ErrorKind::bad_request, "Content-Type must be application/x-www-form-urlencoded", "invalid_request");
  const auto form = req.form();
  // The client is public and has no secret; only its id is checked. The proof lies in the code
  // with its verifier, or in the refresh token.
  if (field(form, "client_id") != kClientId)
    throw Error(ErrorKind::unknown_token, "Invalid client or Invalid client credentials", "invalid_client");
  const auto grant = field(form, "grant_type");
  // No transaction on purpose: burning a code or ending a session must stick even
  // when the request then fails.
  if (grant == "authorization_code") return exchange_code(stack, form);
  if (grant == "refresh_token") return refresh(stack, form);
  throw Error(ErrorKind::bad_request, "Unsupported grant_type", "unsupported_grant_type");
}

}  // namespace

void add_token_routes(core::Stack& stack) {
  // The body arrives raw, up to 65536 bytes, and is parsed as a form in the handler. That lets a
  // wrong content type get the endpoint's own `invalid_request` answer.
  const core::RouteOptions options{
      .auth = core::Auth::none, .body = core::Body::raw, .max_body = 64 * 1024, .family = core::Family::oauth};
  stack.router().post(realm_path() + "/protocol/openid-connect/token", options,
                      [&stack](Request& req) -> core::Reply { return token_endpoint(stack, req); });
}

}  // namespace devstack::idp
