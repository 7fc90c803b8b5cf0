// The authorization endpoint and the login page behind it.
#include "core/error.hpp"
#include "core/random.hpp"
#include "idp/idp.hpp"
#include "idp/internal.hpp"
#include "idp/pkce.hpp"

#include <openssl/crypto.h>
#include <spdlog/spdlog.h>

namespace devstack::idp {
namespace {

using core::json;
using core::Request;
using core::Response;
using Status = core::http::status;

// Ties a login form to the browser that opened it. The cookie holds the secret itself, while
// idp_logins keeps only its hash.
constexpr const char* kLoginCookie = "VELMORA_AUTH_SESSION";
constexpr std::int64_t kLoginLifetime = 1800;  // an unused login form expires after 30 minutes
// In seconds. A code issued at 1000 gets `expires_at` 1060, and the token endpoint refuses it from
// 1060 onwards.
constexpr std::int64_t kCodeLifetime = 60;

Response error_page(const std::string& message, Status status = Status::bad_request) {
  return message_page("Er is een fout opgetreden", message, status);
}

// The answer of the authorization endpoint, in the fragment or the query as the client asked.
Response answer(const json& request, const std::vector<std::pair<std::string, std::string>>& params) {
  // The address comes from the request record that `authorize()` builds after its allow-list
  // check, which is why it can be used here without another look.
  std::string uri = request["redirect_uri"];
  const bool fragment = request.value("response_mode", "fragment") == "fragment";
  std::string encoded;
  for (const auto& [key, value] : params) {
    if (!encoded.empty()) encoded += '&';
    // Only the values are encoded; the keys are fixed names chosen in this code.
    encoded += key + "=" + core::percent_encode(value);
  }
  // A redirect address may already have a query: "/cb" becomes "/cb?code=..." but "/cb?a=1"
  // becomes "/cb?a=1&code=...". In fragment mode the separator is a hash sign in both cases.
  uri += fragment ? "#" : (uri.find('?') == std::string::npos ? "?" : "&");
  auto r = Response::redirect(uri + encoded);
  // The address can carry a login code, so the redirect must not be kept in a cache.
  r.header("Cache-Control", "no-store");
  return r;
}

// Reports an error to the client by redirect, so it may only be used once the redirect address has
// been accepted. The state is sent back only if the client gave one.
Response error_answer(core::Stack& stack, const json& request, const std::string& error,
                      const std::string& description) {
  std::vector<std::pair<std::string, std::string>> params{{"error", error}, {"error_description", description}};
  if (request.contains("state")) params.emplace_back("state", request["state"]);
  params.emplace_back("iss", issuer(stack.settings()));
  return answer(request, params);
}

// Ends a successful sign-in, both for an existing session and after the login form. The whole
// request is stored with the code, because `exchange_code()` later needs its redirect address,
// challenge, nonce and scope. Only the hash of the code is stored; the code itself leaves in the
// redirect.
Response code_answer(core::Stack& stack, const json& request, const SsoSession& session) {
  const auto code = core::random_token(43);
  stack.db()
      .query("INSERT INTO idp_codes (code_hash, session_id, request, expires_at) VALUES (?,?,?,?)")
      .bind(secret_hash(code), session.id, request.dump(), stack.clock().now_s() + kCodeLifetime)
      .exec();
  std::vector<std::pair<std::string, std::string>> params;
  if (request.contains("state")) params.emplace_back("state", request["state"]);
  params.emplace_back("session_state", session.id);
  params.emplace_back("iss", issuer(stack.settings()));
  params.emplace_back("code", code);
  return answer(request, params);
}

// Draws the form, for a first visit and again after a failed attempt. Action, token, username and
// error pass through `html_escape`, since the username is whatever the visitor or a `login_hint`
// supplied. The username is filled in again, the password is not.
Response login_page(const std::string& action, const std::string& csrf, const std::string& username,
                    const std::string& error) {
  std::string html =
      "<!doctype html><html lang=\"nl\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Inloggen bij Velmora</title><style>"
      "body{font-family:system-ui,sans-serif;background:#f2f4f7;margin:0;display:flex;min-height:100vh;"
      "align-items:center;justify-content:center}main{background:#fff;padding:32px;border-radius:12px;"
      "box-shadow:0 2px 12px #0002;width:320px}label{display:block;margin:12px 0 4px;font-size:14px}"
      "input{width:100%;box-sizing:border-box;padding:8px;font-size:15px}button{margin-top:20px;width:100%;"
      "padding:10px;background:#0055a4;color:#fff;border:0;border-radius:6px;font-size:15px}"
      ".error{color:#b00020;font-size:14px}.note{color:#667;font-size:12px;margin-top:16px}</style></head>"
      "<body><main><h1>Velmora</h1><p>Log in met uw account</p>";
  if (!error.empty()) html += "<p class=\"error\" role=\"alert\" id=\"input-error\">" + html_escape(error) + "</p>";
  html += "<form id=\"kc-form-login\" method=\"post\" action=\"" + html_escape(action) +
          "\"><input type=\"hidden\" name=\"csrf\" value=\"" + html_escape(csrf) +
          "\"><label for=\"username\">Gebruikersnaam of e-mailadres</label>"
          "<input id=\"username\" name=\"username\" autocomplete=\"username\" autofocus value=\"" +
          html_escape(username) +
          "\"><label for=\"password\">Wachtwoord</label>"
          "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"current-password\">"
          "<button type=\"submit\" id=\"kc-login\" name=\"login\">Inloggen</button></form>"
          "<p class=\"note\">Lokale ontwikkelomgeving, geen productiesysteem.</p></main></body></html>";
  return page(std::move(html));
}

// The id travels in the address of the form, where `authenticate()` reads it back as
// `session_code`.
std::string login_action(const std::string& login_id) {
  return realm_path() + "/login-actions/authenticate?session_code=" + login_id;
}

/// GET /realms/velmora/protocol/openid-connect/auth
Response authorize(core::Stack& stack, const Request& req) {
  // A missing parameter and an empty one look the same through this helper. State and nonce are
  // therefore read directly below, so that an empty state is still returned to the client.
  const auto q = [&](std::string_view name) { return req.query_param(name).value_or(""); };
  // The client and the redirect address are checked first because every later error is delivered
  // through that address.
  if (q("client_id") != kClientId) return error_page("Client niet gevonden.");
  const auto redirect_uri = q("redirect_uri");
  // Never redirect to an address we do not know: the error stays on our own page.
  if (!allow_list(stack.settings()).allows_redirect(redirect_uri))
    return error_page("Ongeldige parameter: redirect_uri");

  // This record is the memory of the request: it is saved with the login form, copied to the code,
  // and read again at the token endpoint. Later steps use it instead of anything the browser sends
  // again.
  json request{{"client_id", kClientId}, {"redirect_uri", redirect_uri}, {"scope", q("scope")}};
  if (const auto state = req.query_param("state")) request["state"] = *state;
  if (const auto nonce = req.query_param("nonce")) request["nonce"] = *nonce;
  const auto mode = req.query_param("response_mode").value_or("query");
  // Settled before the mode is judged, because `error_answer()` needs a usable one. A request for
  // "form_post" is stored as "query", and its error then goes back in the query.
  request["response_mode"] = mode == "fragment" ? "fragment" : "query";
  if (mode != "fragment" && mode != "query")
    return error_answer(stack, request, "invalid_request", "Invalid parameter: response_mode");
  if (q("response_type") != "code")
    return error_answer(stack, request, "unsupported_response_type", "Client is not allowed to initiate browser "
                                                                     "login with given response_type.");
  // This client must prove possession of the code with PKCE S256; "plain" is refused.
  if (q("code_challenge_method").empty())
    return error_answer(stack, request, "invalid_request", "Missing parameter: code_challenge_method");
  if (q("code_challenge_method") != "S256")
    return error_answer(stack, request, "invalid_request", "Invalid parameter: code_challenge_method");
  // Checked now, so that a malformed challenge fails here and not after the user has typed a
  // password.
  if (!valid_s256_challenge(q("code_challenge")))
    return error_answer(stack, request, "invalid_request", "Invalid parameter: code_challenge");
  request["code_challenge"] = q("code_challenge");

  const auto prompt = q("prompt");
  // With "login" an existing session is ignored and the form is shown. With "none" a session still
  // yields a code, and only its absence leads to the error below. Any other value uses the session
  // if there is one and otherwise shows the form.
  if (prompt != "login")
    if (const auto session = session_from_cookie(stack, req)) return code_answer(stack, request, *session);
  if (prompt == "none") return error_answer(stack, request, "login_required", "Login required");

  // Unused forms and codes are dropped once expired, so the tables do not grow without end.
  const auto now = stack.clock().now_s();
  stack.db().query("DELETE FROM idp_logins WHERE expires_at <= ?").bind(now).exec();
  stack.db().query("DELETE FROM idp_codes WHERE expires_at <= ?").bind(now).exec();
  // Three separate secrets: the id goes in the form's address, the binding in a cookie and the
  // csrf token in a hidden field. `authenticate()` needs all three to agree.
  const auto login_id = core::random_token(32);
  const auto binding = core::random_token(43);
  const auto csrf = core::random_token(43);
  // The csrf token is stored as it is, because a failed attempt draws the form again with the same
  // value.
  stack.db()
      .query("INSERT INTO idp_logins (id, binding_hash, csrf, request, expires_at) VALUES (?,?,?,?,?)")
      .bind(login_id, secret_hash(binding), csrf, request.dump(), stack.clock().now_s() + kLoginLifetime)
      .exec();
  auto r = login_page(login_action(login_id), csrf, req.query_param("login_hint").value_or(""), "");
  // Without Max-Age the cookie lasts for the browser session; the real limit is `expires_at` on
  // the row.
  r.header("Set-Cookie", std::string(kLoginCookie) + "=" + binding + "; Path=" + realm_path() +
                             "/; HttpOnly; SameSite=Strict");
  return r;
}

/// POST /realms/velmora/login-actions/authenticate
Response authenticate(core::Stack& stack, core::LoginThrottle& throttle, const Request& req) {
  const auto expired = [] { return error_page("Uw inlogpoging is verlopen. Start het inloggen opnieuw."); };
  // A cross-site form post is refused outright; the token check below covers browsers without Origin.
  const auto origin = req.header("Origin");
  if (!origin.empty() && origin != stack.settings().base_url()) return error_page("Ongeldig verzoek.", Status::forbidden);

  const auto login_id = req.query_param("session_code").value_or("");
  // An unknown, used or expired id finds no row, and all three get the same message.
  auto q = stack.db().query("SELECT binding_hash, csrf, request FROM idp_logins WHERE id = ? AND expires_at > ?");
  q.bind(login_id, stack.clock().now_s());
  if (!q.step()) return expired();
  const auto binding_hash = q.col(0).getString();
  const auto csrf = q.col(1).getString();
  // Read from the table and not from the form, so the redirect address is the one `authorize()`
  // has already accepted.
  const auto request = json::parse(q.col(2).getString());

  const auto form = req.form();
  const auto field = [&](const char* name) {
    const auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };
  const auto cookie = req.cookie(kLoginCookie).value_or("");
  const auto sent_csrf = field("csrf");
  // The order matters: `CRYPTO_memcmp` reads `csrf.size()` bytes from both sides, so the lengths
  // must be known to be equal before it runs. Its running time does not depend on where the first
  // difference is.
  if (cookie.empty() || secret_hash(cookie) != binding_hash || sent_csrf.size() != csrf.size() ||
      CRYPTO_memcmp(sent_csrf.data(), csrf.data(), csrf.size()) != 0)
    return error_page("Ongeldig verzoek.", Status::forbidden);

  const auto username = field("username");
  const auto user = check_credentials(stack.db(), throttle, stack.clock().now_ms(), username, field("password"));
  if (!user) {
    spdlog::info("idp: failed sign-in");
    // The row and the cookie are left as they were, so the user can try again with the same form
    // until its 30 minutes are over.
    return login_page(login_action(login_id), csrf, username, "Ongeldige gebruikersnaam of wachtwoord.");
  }
  // A form signs in once. Posting it again, for example with the back button, finds no row and
  // gets the expired page.
  stack.db().query("DELETE FROM idp_logins WHERE id = ?").bind(login_id).exec();
  const auto [session, secret] = create_session(stack, user->id);
  auto r = code_answer(stack, request, session);
  r.header("Set-Cookie",
           identity_cookie(secret, static_cast<std::int64_t>(stack.settings().sso_session_lifetime.count())));
  // The path has to equal the one used when the cookie was set, or the browser would keep the old
  // cookie.
  r.header("Set-Cookie", std::string(kLoginCookie) + "=; Path=" + realm_path() + "/; Max-Age=0; HttpOnly; SameSite=Strict");
  return r;
}

}  // namespace

void add_authorize_routes(core::Stack& stack) {
  stack.router().get(realm_path() + "/protocol/openid-connect/auth", kPageRoute,
                     [&stack](Request& req) -> core::Reply { return authorize(stack, req); });
  // The throttle is created once, at registration, and shared by all requests to this route. One
  // made per request would forget earlier failures.
  stack.router().post(realm_path() + "/login-actions/authenticate", kFormRoute,
                      [&stack, throttle = std::make_shared<core::LoginThrottle>()](Request& req) -> core::Reply {
                        return authenticate(stack, *throttle, req);
                      });
}

}  // namespace devstack::idp
