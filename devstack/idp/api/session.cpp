// Sign-out, and the realm's published documents: discovery, signing keys and the
// third-party cookie check pages that keycloak-js may load in a hidden frame.
#include "core/error.hpp"
#include "idp/idp.hpp"
#include "idp/internal.hpp"

#include <cctype>

namespace devstack::idp {
namespace {

using core::json;
using core::Request;
using core::Response;
using Status = core::http::status;

// Builds the published address of an endpoint, so "token" gives the issuer followed by
// "/protocol/openid-connect/token". The names passed in must match the paths the routes are
// registered under.
std::string endpoint(const core::Settings& settings, const char* name) {
  return issuer(settings) + "/protocol/openid-connect/" + name;
}

/// GET|POST /realms/velmora/protocol/openid-connect/logout
Response logout(core::Stack& stack, const Request& req) {
  // Body and query are merged into one map. `emplace` does not overwrite, so the body wins: with
  // state=a in the form and state=b in the address, the result is a.
  auto params = req.method == core::http::verb::post ? req.form() : std::map<std::string, std::string>{};
  for (const auto& [k, v] : req.query) params.emplace(k, v);
  const auto param = [&](const char* name) {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  // Checked before any session is ended, so a request with a wrong address is refused and leaves
  // the user signed in.
  const auto redirect = param("post_logout_redirect_uri");
  if (!redirect.empty() && !allow_list(stack.settings()).allows_redirect(redirect))
    return message_page("Er is een fout opgetreden", "Ongeldige parameter: post_logout_redirect_uri",
                        Status::bad_request);
  const auto hint = param("id_token_hint");
  if (!hint.empty()) {
    // An expired ID token still names the session to end; the signature must hold.
    const auto jwt = verify_rs256(signing_key(stack.db()), hint, std::nullopt);
    // Access and refresh tokens are signed with the same key and issuer, so the signature alone
    // does not tell them apart. Requiring "ID" keeps them from being used as a hint.
    if (!jwt || jwt->claims.value("iss", "") != issuer(stack.settings()) || jwt->claims.value("typ", "") != "ID")
      return message_page("Er is een fout opgetreden", "Ongeldige parameter: id_token_hint", Status::bad_request);
    end_session(stack, jwt->claims.value("sid", ""));
  }
  // A bare GET (an <img> on any page) must not sign the browser out: ending the cookie's session
  // takes a form POST or a GET that names the session in a valid id_token_hint.
  if (req.method == core::http::verb::get && hint.empty())
    return message_page("Er is een fout opgetreden", "Ongeldige parameter: id_token_hint", Status::bad_request);
  // With a valid hint this can end a second session, because the browser's cookie need not belong
  // to the session the hint names. A form POST without a hint relies on this line alone.
  if (const auto session = session_from_cookie(stack, req)) end_session(stack, session->id);

  // Without a redirect address the user gets a plain page. Otherwise the state is added only if it
  // is not empty: "/bye" becomes "/bye?state=x" and "/bye?a=1" becomes "/bye?a=1&state=x".
  auto r = redirect.empty() ? message_page("Uitgelogd", "U bent uitgelogd.")
                            : Response::redirect(redirect + (param("state").empty()
                                                                 ? std::string()
                                                                 : (redirect.find('?') == std::string::npos ? "?" : "&") +
                                                                       std::string("state=") +
                                                                       core::percent_encode(param("state"))));
  // An empty secret with lifetime 0 replaces the identity cookie, whether or not a live session
  // was found. The refusals above return earlier and leave the cookie alone.
  r.header("Set-Cookie", identity_cookie("", 0)).header("Cache-Control", "no-store");
  return r;
}

/// GET /realms/velmora/.well-known/openid-configuration
Response discovery(core::Stack& stack) {
  const auto& s = stack.settings();
  // Clients configure themselves from this document, so it has to follow the code: S256 is the
  // only challenge method `authorize()` accepts, the two grants are those the token endpoint
  // handles, and "none" fits a client that sends no secret. A change there needs a change here.
  return Response::json({
      {"issuer", issuer(s)},
      {"authorization_endpoint", endpoint(s, "auth")},
      {"token_endpoint", endpoint(s, "token")},
      {"end_session_endpoint", endpoint(s, "logout")},
      {"jwks_uri", endpoint(s, "certs")},
      {"grant_types_supported", {"authorization_code", "refresh_token"}},
      {"response_types_supported", {"code"}},
      {"response_modes_supported", {"query", "fragment"}},
      {"subject_types_supported", {"public"}},
      {"id_token_signing_alg_values_supported", {"RS256"}},
      {"code_challenge_methods_supported", {"S256"}},
      {"token_endpoint_auth_methods_supported", {"none"}},
      {"scopes_supported", {"openid", "profile", "email"}},
      {"claims_supported",
       {"sub", "iss", "aud", "exp", "iat", "auth_time", "nonce", "sid", "azp", "preferred_username", "email",
        "email_verified", "name", "given_name", "family_name"}},
      {"frontchannel_logout_supported", false},
      {"backchannel_logout_supported", false},
  });
}

/// GET /realms/velmora/protocol/openid-connect/certs
Response certs(core::Stack& stack) {
  // The key set has one entry, taken from the key that signs the tokens. Other services use it to
  // check signatures without asking this server.
  return Response::json({{"keys", json::array({signing_key(stack.db()).public_jwk()})}});
}

// Keycloak's two-step check: step 1 sets a cookie inside the frame, step 2 reports
// to the embedding page whether the cookie came back.
Response cookie_check_page(const std::string& script) {
  // The script is placed in the page unescaped, so it must remain a fixed text from this code and
  // never contain request data. The policy header allows inline script and blocks every other kind
  // of content.
  auto r = Response::text("<!doctype html><html><body><script>" + script + "</script></body></html>",
                          "text/html; charset=utf-8");
  r.header("Cache-Control", "no-store").header("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'");
  return r;
}

// Test control, only with --test-controls.
void add_test_user_route(core::Stack& stack) {
  /// POST /_devstack/test/users  { "username", "password" }
  // Test control: a new realm user, so journeys can sign in as someone fresh. Never changes an
  // existing one (409), so it cannot take over an account.
  stack.router().post("/_devstack/test/users", {.auth = core::Auth::none, .body = core::Body::json, .family = core::Family::backend},
              [&stack](Request& req) -> core::Reply {
                const auto& body = req.json_body;
                // A username that is absent or not a string becomes empty and so ends in the 400
                // below, instead of in a JSON type error. The password is treated likewise.
                const auto username = body.value("username", json()).is_string() ? body["username"].get<std::string>() : "";
                const auto password = body.value("password", json()).is_string() ? body["password"].get<std::string>() : "";
                // At most 64 characters, and no capitals: "anna.b" passes, "Anna" does not.
                const bool valid_name = !username.empty() && username.size() <= 64 &&
                                        username.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._-") ==
                                            std::string::npos;
                if (!valid_name || password.empty())
                  throw core::Error(core::ErrorKind::bad_request, "username ([a-z0-9._-]) and password are required");
                // The account needs a first name, so one is made from the username: "anna" becomes
                // "Anna". Index 0 exists because empty names were refused above. The cast matters
                // because `toupper` is undefined for negative values.
                std::string first = username;
                first[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(first[0])));
                // A false result means the name is taken, which becomes the 409.
                if (!add_user(stack, username, password, first, "Test"))
                  throw core::Error(core::ErrorKind::conflict, "User exists with same username");
                return Response::json({{"username", username}}, Status::created);
              });
}

}  // namespace

// Registers the routes. Handlers capture the stack by reference, so it has to outlive them.
void add_session_routes(core::Stack& stack) {
  // For the two JSON documents, which are public and take no request body.
  const core::RouteOptions documents{.auth = core::Auth::none, .body = core::Body::none, .family = core::Family::oauth};
  auto& router = stack.router();
  const auto oidc = realm_path() + "/protocol/openid-connect";
  // GET and POST share one handler but have different route options. The handler looks at the
  // method itself, because a GET without a hint is refused.
  router.get(oidc + "/logout", kPageRoute, [&stack](Request& req) -> core::Reply { return logout(stack, req); });
  router.post(oidc + "/logout", kFormRoute, [&stack](Request& req) -> core::Reply { return logout(stack, req); });
  router.get(realm_path() + "/.well-known/openid-configuration", documents,
             [&stack](Request&) -> core::Reply { return discovery(stack); });
  router.get(oidc + "/certs", documents, [&stack](Request&) -> core::Reply { return certs(stack); });
  // The cookie is set here and read only after a fresh page load. The relative address leads to
  // step2.html in the same directory, so the two routes must stay next to each other.
  router.get(oidc + "/3p-cookies/step1.html", kPageRoute, [](Request&) -> core::Reply {
    return cookie_check_page(
        "document.cookie='KEYCLOAK_3P_COOKIE=supported; Max-Age=60; Path=/';"
        "window.location.replace('step2.html');");
  });
  // The cookie is read first and then removed, so a later check starts clean. The message goes to
  // the parent page whatever its origin, and holds nothing but "supported" or "unsupported".
  router.get(oidc + "/3p-cookies/step2.html", kPageRoute, [](Request&) -> core::Reply {
    return cookie_check_page(
        "var ok=document.cookie.indexOf('KEYCLOAK_3P_COOKIE=supported')!==-1;"
        "document.cookie='KEYCLOAK_3P_COOKIE=; Max-Age=0; Path=/';"
        "window.parent.postMessage(ok?'supported':'unsupported','*');");
  });
  // Without the setting the route is not registered at all, so its path does not exist on a normal
  // server.
  if (stack.settings().test_controls) add_test_user_route(stack);
}

}  // namespace devstack::idp
