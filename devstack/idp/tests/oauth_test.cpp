// The realm over HTTP: the code flow with PKCE, the login page, SSO, tokens, logout.
#include "core/random.hpp"
#include "idp/idp.hpp"
#include "idp/internal.hpp"
#include "idp/testing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace devstack::idp {
namespace {

using core::http::verb;
using core::testing::Call;
using core::testing::Result;
using namespace testing;

const std::string kApp = "velmora://app/index.html";
const std::string kWeb = "http://127.0.0.1:5173/";
const std::string kToken = "/realms/velmora/protocol/openid-connect/token";

std::string header(const Result& r, const std::string& name) {
  for (const auto& [k, v] : r.response.headers)
    if (k == name) return v;
  return "";
}

class Realm : public ::testing::Test {
 protected:
  Realm() {
    stack.db().migrate([] {
      core::Schema schema;
      add_schema(schema);
      return schema;
    }());
    add_routes(stack);
    put_user(stack, "alice", "wachtwoord-a", "Alice", "de Vries");
  }

  Result token_request(const std::string& form, const std::string& origin = "") {
    Call call{verb::post, kToken};
    call.raw = form;
    call.headers["Content-Type"] = "application/x-www-form-urlencoded";
    if (!origin.empty()) call.headers["Origin"] = origin;
    return core::testing::run(stack, call);
  }
  Result exchange(const std::string& code, const std::string& verifier, const std::string& redirect = kApp) {
    return token_request("code=" + code + "&grant_type=authorization_code&client_id=velmora-web&redirect_uri=" +
                         core::percent_encode(redirect) + "&code_verifier=" + verifier);
  }
  Result refresh(const std::string& token) {
    return token_request("grant_type=refresh_token&client_id=velmora-web&refresh_token=" + token);
  }
  // Signs alice in through the form; returns the answer's parameters.
  std::map<std::string, std::string> login(Browser& browser, const Pkce& pkce, const std::string& redirect = kApp) {
    const auto page = browser.request(stack, {verb::get, authorize_target(redirect, pkce.challenge)});
    const auto answer = submit_login(stack, browser, page, "alice", "wachtwoord-a");
    EXPECT_EQ(answer.code(), 302);
    return answer_params(header(answer, "Location"));
  }
  core::json claims(const std::string& jwt) {
    const auto verified = verify_rs256(signing_key(stack.db()), jwt, std::nullopt);
    return verified ? verified->claims : core::json();
  }

  std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
  core::Stack stack{core::Settings{.memory = true, .allowed_origins = {"velmora://app", "http://127.0.0.1:5173"}, .test_controls = true},
                    clock};
  Browser browser;
};

TEST_F(Realm, CodeFlowAnswersInTheFragmentAndIssuesKeycloakShapedTokens) {
  const auto pkce = make_pkce();
  const auto page = browser.request(stack, {verb::get, authorize_target(kApp, pkce.challenge)});
  ASSERT_EQ(page.code(), 200);
  EXPECT_NE(page.raw.find("Wachtwoord"), std::string::npos);
  EXPECT_NE(page.raw.find(">Inloggen<"), std::string::npos);
  EXPECT_EQ(header(page, "X-Frame-Options"), "DENY");

  const auto answer = submit_login(stack, browser, page, "alice", "wachtwoord-a");
  ASSERT_EQ(answer.code(), 302);
  const auto location = header(answer, "Location");
  const auto iss = issuer(stack.settings());
  EXPECT_EQ(location.rfind(kApp + "#state=st4te&session_state=", 0), 0u) << location;
  const auto params = answer_params(location);
  EXPECT_EQ(params.at("iss"), iss);
  EXPECT_TRUE(browser.cookies.count(kIdentityCookie));

  const auto tokens = exchange(params.at("code"), pkce.verifier);
  ASSERT_EQ(tokens.code(), 200) << tokens.raw;
  EXPECT_EQ(tokens.body["token_type"], "Bearer");
  EXPECT_EQ(tokens.body["expires_in"], 300);
  EXPECT_EQ(tokens.body["session_state"], params.at("session_state"));
  const auto access = claims(tokens.body["access_token"]);
  EXPECT_EQ(access["preferred_username"], "alice");
  EXPECT_EQ(access["azp"], "velmora-web");
  EXPECT_EQ(access["iss"], iss);
  EXPECT_EQ(access["exp"].get<long long>() - access["iat"].get<long long>(), 300);
  EXPECT_EQ(access["sid"], params.at("session_state"));
  EXPECT_FALSE(access["sub"].get<std::string>().empty());
  const auto id = claims(tokens.body["id_token"]);
  EXPECT_EQ(id["nonce"], "n0nce");
  EXPECT_EQ(id["aud"], "velmora-web");
  EXPECT_EQ(claims(tokens.body["refresh_token"])["typ"], "Refresh");
  EXPECT_TRUE(verify_access_token(stack, tokens.body["access_token"].get<std::string>()));
  EXPECT_EQ(header(tokens, "Cache-Control"), "no-store");
}

TEST_F(Realm, SignedInBrowserPassesWithoutTheForm) {
  login(browser, make_pkce());
  const auto pkce = make_pkce();
  const auto again = browser.request(stack, {verb::get, authorize_target(kWeb, pkce.challenge, "s2")});
  ASSERT_EQ(again.code(), 302);
  const auto params = answer_params(header(again, "Location"));
  EXPECT_EQ(params.at("state"), "s2");
  EXPECT_EQ(exchange(params.at("code"), pkce.verifier, kWeb).code(), 200);

  Browser stranger;
  const auto fresh = stranger.request(stack, {verb::get, authorize_target(kApp, pkce.challenge) + "&prompt=none"});
  EXPECT_EQ(answer_params(header(fresh, "Location")).at("error"), "login_required");
}

TEST_F(Realm, AuthorizationRequestsWithoutS256AreRefusedBackToTheClient) {
  const auto base = "/realms/velmora/protocol/openid-connect/auth?client_id=velmora-web&redirect_uri=" +
                    core::percent_encode(kApp) + "&state=x&response_mode=fragment&response_type=code&scope=openid";
  const auto challenge = make_pkce().challenge;
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "Missing parameter: code_challenge_method"},
      {"&code_challenge=" + challenge, "Missing parameter: code_challenge_method"},
      {"&code_challenge=" + challenge + "&code_challenge_method=plain", "Invalid parameter: code_challenge_method"},
      {"&code_challenge_method=S256", "Invalid parameter: code_challenge"},
      {"&code_challenge=short&code_challenge_method=S256", "Invalid parameter: code_challenge"},
  };
  for (const auto& [extra, description] : cases) {
    const auto r = browser.request(stack, {verb::get, base + extra});
    ASSERT_EQ(r.code(), 302) << extra;
    const auto params = answer_params(header(r, "Location"));
    EXPECT_EQ(header(r, "Location").rfind(kApp + "#error=invalid_request", 0), 0u);
    EXPECT_EQ(params.at("error_description"), description) << extra;
    EXPECT_EQ(params.at("state"), "x");
  }
}

TEST_F(Realm, UnknownClientsAndAddressesGetAnErrorPageNotARedirect) {
  const auto challenge = make_pkce().challenge;
  const std::vector<std::string> cases{
      authorize_target("https://evil.example/", challenge),
      authorize_target("http://127.0.0.1:5173.evil.example/", challenge),
      authorize_target("http://127.0.0.1:5173@evil.example/", challenge),
      authorize_target("velmora://app//evil.example/", challenge),
      authorize_target("VELMORA://app/index.html", challenge),
      authorize_target("HTTP://127.0.0.1:5173/", challenge),
      authorize_target("", challenge),
      std::regex_replace(authorize_target(kApp, challenge), std::regex("client_id=velmora-web"), "client_id=other"),
  };
  for (const auto& t : cases) {
    const auto r = browser.request(stack, {verb::get, t});
    EXPECT_EQ(r.code(), 400) << t;
    EXPECT_EQ(header(r, "Location"), "") << t;
  }
}

TEST_F(Realm, CodeNeedsTheRightVerifierAddressAndFreshnessAndWorksOnce) {
  const auto pkce = make_pkce();
  const auto other = make_pkce();
  struct Case {
    const char* name;
    std::function<Result(const std::string& code)> attempt;
  };
  const std::vector<Case> cases{
      {"wrong verifier", [&](const std::string& c) { return exchange(c, other.verifier); }},
      {"no verifier", [&](const std::string& c) { return exchange(c, ""); }},
      {"challenge as plain verifier", [&](const std::string& c) { return exchange(c, pkce.challenge); }},
      {"other redirect_uri", [&](const std::string& c) { return exchange(c, pkce.verifier, kWeb); }},
      {"expired", [&](const std::string& c) {
         clock->advance_ms(61'000);
         return exchange(c, pkce.verifier);
       }},
  };
  for (const auto& test : cases) {
    Browser fresh;
    const auto code = login(fresh, pkce).at("code");
    const auto r = test.attempt(code);
    EXPECT_EQ(r.code(), 400) << test.name;
    EXPECT_EQ(r.body["error"], "invalid_grant") << test.name;
    // A failed attempt burns the code: the right verifier comes too late.
    EXPECT_EQ(exchange(code, pkce.verifier).code(), 400) << test.name;
  }
}

TEST_F(Realm, ReplayedCodeEndsTheSignIn) {
  const auto pkce = make_pkce();
  const auto code = login(browser, pkce).at("code");
  const auto first = exchange(code, pkce.verifier);
  ASSERT_EQ(first.code(), 200);
  EXPECT_EQ(exchange(code, pkce.verifier).body["error"], "invalid_grant");
  EXPECT_EQ(refresh(first.body["refresh_token"]).body["error"], "invalid_grant");
}

TEST_F(Realm, RefreshRotatesAndAReusedRefreshTokenRevokesTheSession) {
  const auto pkce = make_pkce();
  const auto first = exchange(login(browser, pkce).at("code"), pkce.verifier);
  clock->advance_ms(200'000);
  const auto second = refresh(first.body["refresh_token"]);
  ASSERT_EQ(second.code(), 200) << second.raw;
  EXPECT_NE(second.body["refresh_token"], first.body["refresh_token"]);
  EXPECT_EQ(claims(second.body["access_token"])["iat"], clock->now_s());
  EXPECT_EQ(claims(second.body["id_token"])["nonce"], "n0nce");

  const auto reuse = refresh(first.body["refresh_token"]);
  EXPECT_EQ(reuse.code(), 400);
  EXPECT_EQ(reuse.body["error"], "invalid_grant");
  EXPECT_EQ(refresh(second.body["refresh_token"]).body["error"], "invalid_grant") << "session ended";
}

TEST_F(Realm, TokensExpireByTheirLifetimes) {
  const auto pkce = make_pkce();
  const auto tokens = exchange(login(browser, pkce).at("code"), pkce.verifier);
  const auto access = tokens.body["access_token"].get<std::string>();
  clock->advance_ms(299'000);
  EXPECT_TRUE(verify_access_token(stack, access));
  clock->advance_ms(1'000);
  EXPECT_FALSE(verify_access_token(stack, access));
  clock->advance_ms(1'500'000);
  EXPECT_EQ(refresh(tokens.body["refresh_token"]).body["error"], "invalid_grant");
}

TEST_F(Realm, LoginFormRefusesWrongPasswordsAndForgedPosts) {
  const auto pkce = make_pkce();
  auto page = browser.request(stack, {verb::get, authorize_target(kApp, pkce.challenge)});
  const auto wrong = submit_login(stack, browser, page, "alice", "fout");
  EXPECT_EQ(wrong.code(), 200);
  EXPECT_NE(wrong.raw.find("Ongeldige gebruikersnaam of wachtwoord."), std::string::npos);
  EXPECT_FALSE(browser.cookies.count(kIdentityCookie));
  EXPECT_EQ(submit_login(stack, browser, page, "nobody", "fout").code(), 200);

  // A page fetched by the victim's browser, posted from another browser: the binding cookie differs.
  Browser attacker;
  EXPECT_EQ(submit_login(stack, attacker, page, "alice", "wachtwoord-a").code(), 403);
  // Posted from another site.
  Call foreign{verb::post, "/realms/velmora/login-actions/authenticate?session_code=x"};
  foreign.raw = "username=alice&password=wachtwoord-a";
  foreign.headers["Content-Type"] = "application/x-www-form-urlencoded";
  foreign.headers["Origin"] = "https://evil.example";
  EXPECT_EQ(browser.request(stack, foreign).code(), 403);
  // Without the form's token.
  auto stripped = page;
  stripped.raw = std::regex_replace(page.raw, std::regex("name=\"csrf\" value=\"[^\"]+\""), "name=\"csrf\" value=\"x\"");
  EXPECT_EQ(submit_login(stack, browser, stripped, "alice", "wachtwoord-a").code(), 403);
  // After the login form expired.
  clock->advance_ms(1'801'000);
  EXPECT_EQ(submit_login(stack, browser, page, "alice", "wachtwoord-a").code(), 400);
}

TEST_F(Realm, LoginFormLimitsFailedAttemptsPerAccount) {
  const auto pkce = make_pkce();
  auto page = browser.request(stack, {verb::get, authorize_target(kApp, pkce.challenge)});
  for (int i = 0; i < 5; ++i) submit_login(stack, browser, page, i % 2 ? "alice" : "ALICE@velmora.local", "fout");
  // Even the right password is refused for the rest of the minute, with the same answer.
  const auto locked = submit_login(stack, browser, page, "alice", "wachtwoord-a");
  EXPECT_EQ(locked.code(), 200);
  EXPECT_NE(locked.raw.find("Ongeldige gebruikersnaam of wachtwoord."), std::string::npos);
  EXPECT_FALSE(browser.cookies.count(kIdentityCookie));
  add_user(stack, "bram", "wachtwoord-b", "Bram", "Test");
  EXPECT_EQ(submit_login(stack, browser, page, "bram", "wachtwoord-b").code(), 302) << "other accounts are not affected";
  browser.cookies.clear();
  clock->advance_ms(60'000);
  page = browser.request(stack, {verb::get, authorize_target(kApp, pkce.challenge)});
  EXPECT_EQ(submit_login(stack, browser, page, "alice", "wachtwoord-a").code(), 302);
}

TEST_F(Realm, AccessTokensEndWithTheirSsoSession) {
  const auto pkce = make_pkce();
  const auto tokens = exchange(login(browser, pkce).at("code"), pkce.verifier);
  const auto access = tokens.body["access_token"].get<std::string>();
  ASSERT_TRUE(verify_access_token(stack, access));
  const std::string logout = "/realms/velmora/protocol/openid-connect/logout";
  // A bare GET (an image on some page) ends nothing.
  EXPECT_EQ(browser.request(stack, {verb::get, logout}).code(), 400);
  EXPECT_TRUE(verify_access_token(stack, access));
  EXPECT_TRUE(browser.cookies.count(kIdentityCookie));
  // The form post of the logout page does.
  Call post{verb::post, logout};
  post.raw = "client_id=velmora-web";
  post.headers["Content-Type"] = "application/x-www-form-urlencoded";
  EXPECT_EQ(browser.request(stack, post).code(), 200);
  EXPECT_FALSE(verify_access_token(stack, access)) << "the session is over, though the token has not expired";
}

TEST_F(Realm, LoginPageEscapesWhatItEchoes) {
  const auto page = browser.request(
      stack, {verb::get, authorize_target(kApp, make_pkce().challenge) + "&login_hint=%22%3E%3Cscript%3Ex%3C%2Fscript%3E"});
  EXPECT_EQ(page.raw.find("<script>"), std::string::npos);
  EXPECT_NE(page.raw.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
}

TEST_F(Realm, LogoutEndsTheSessionAndReturnsOnlyToAllowedAddresses) {
  const auto pkce = make_pkce();
  const auto tokens = exchange(login(browser, pkce).at("code"), pkce.verifier);
  const auto id_token = tokens.body["id_token"].get<std::string>();
  const std::string logout = "/realms/velmora/protocol/openid-connect/logout?client_id=velmora-web";

  const auto refused = browser.request(
      stack, {verb::get, logout + "&post_logout_redirect_uri=https%3A%2F%2Fevil.example&id_token_hint=" + id_token});
  EXPECT_EQ(refused.code(), 400);
  EXPECT_EQ(header(refused, "Location"), "");
  EXPECT_EQ(refresh(tokens.body["refresh_token"]).code(), 200) << "a refused logout ends nothing";

  const auto done = browser.request(
      stack, {verb::get, logout + "&post_logout_redirect_uri=" + core::percent_encode("http://127.0.0.1:5173") +
                             "&id_token_hint=" + id_token});
  EXPECT_EQ(done.code(), 302);
  EXPECT_EQ(header(done, "Location"), "http://127.0.0.1:5173");
  EXPECT_FALSE(browser.cookies.count(kIdentityCookie));
  const auto again = browser.request(stack, {verb::get, authorize_target(kApp, make_pkce().challenge)});
  EXPECT_EQ(again.code(), 200) << "the login form again";
}

TEST_F(Realm, TokenEndpointRefusesBadRequestsWithOAuthErrors) {
  const std::vector<std::tuple<std::string, int, std::string>> cases{
      {"grant_type=password&client_id=velmora-web&username=alice&password=x", 400, "unsupported_grant_type"},
      {"grant_type=authorization_code&client_id=other&code=x", 401, "invalid_client"},
      {"grant_type=authorization_code&client_id=velmora-web", 400, "invalid_request"},
      {"grant_type=authorization_code&client_id=velmora-web&code=nonsense", 400, "invalid_grant"},
      {"grant_type=refresh_token&client_id=velmora-web&refresh_token=a.b.c", 400, "invalid_grant"},
      {"", 401, "invalid_client"},
  };
  for (const auto& [form, status, error] : cases) {
    const auto r = token_request(form);
    EXPECT_EQ(r.code(), status) << form;
    EXPECT_EQ(r.body["error"], error) << form;
  }
  Call json_body{verb::post, kToken};
  json_body.body = core::json{{"grant_type", "refresh_token"}};
  EXPECT_EQ(core::testing::run(stack, json_body).body["error"], "invalid_request");
}

TEST_F(Realm, TokenEndpointAnswersAllowedOriginsWithCredentials) {
  const auto allowed = token_request("grant_type=x&client_id=velmora-web", "velmora://app");
  EXPECT_EQ(header(allowed, "Access-Control-Allow-Origin"), "velmora://app");
  EXPECT_EQ(header(allowed, "Access-Control-Allow-Credentials"), "true");
  EXPECT_EQ(header(token_request("grant_type=x", "https://evil.example"), "Access-Control-Allow-Origin"), "");
}

TEST_F(Realm, PublishesDiscoveryAndTheKeyThatVerifiesItsTokens) {
  const auto discovery = core::testing::get(stack, "/realms/velmora/.well-known/openid-configuration");
  ASSERT_EQ(discovery.code(), 200);
  const auto iss = issuer(stack.settings());
  EXPECT_EQ(discovery.body["issuer"], iss);
  EXPECT_EQ(discovery.body["token_endpoint"], iss + "/protocol/openid-connect/token");
  EXPECT_EQ(discovery.body["code_challenge_methods_supported"], core::json::array({"S256"}));
  const auto certs = core::testing::get(stack, "/realms/velmora/protocol/openid-connect/certs");
  ASSERT_EQ(certs.body["keys"].size(), 1u);
  EXPECT_EQ(certs.body["keys"][0], signing_key(stack.db()).public_jwk());
  const auto step2 = core::testing::get(stack, "/realms/velmora/protocol/openid-connect/3p-cookies/step2.html");
  EXPECT_NE(step2.raw.find("postMessage"), std::string::npos);
}

TEST_F(Realm, TestControlAddsUsersWhoCanSignIn) {
  ASSERT_EQ(core::testing::post(stack, "/_devstack/test/users", {{"username", "dewi"}, {"password", "geheim-1"}}).code(), 201);
  EXPECT_EQ(claims(sign_in(stack, "dewi", "geheim-1")["access_token"])["preferred_username"], "dewi");
  // Existing accounts are never changed: no password reset through the control.
  const auto taken = core::testing::post(stack, "/_devstack/test/users", {{"username", "alice"}, {"password", "overgenomen"}});
  EXPECT_EQ(taken.code(), 409);
  EXPECT_TRUE(sign_in(stack, "alice", "wachtwoord-a").contains("access_token"));
  // A text/plain post (what any web page can send without asking) is not JSON to this route.
  Call simple{verb::post, "/_devstack/test/users"};
  simple.raw = R"({"username":"eva","password":"x"})";
  simple.headers["Content-Type"] = "text/plain";
  EXPECT_EQ(core::testing::run(stack, simple).code(), 400);
  for (const auto& bad : {core::json{{"username", "Dewi"}, {"password", "x"}}, core::json{{"username", "a b"}, {"password", "x"}},
                          core::json{{"username", "dewi"}}, core::json{{"username", 5}, {"password", "x"}}})
    EXPECT_EQ(core::testing::post(stack, "/_devstack/test/users", bad).code(), 400) << bad;
}

TEST(TestControls, ExistOnlyWhenTheStackIsStartedWithThem) {
  core::Stack stack{core::Settings{.memory = true}};
  stack.db().migrate([] {
    core::Schema schema;
    add_schema(schema);
    return schema;
  }());
  add_routes(stack);
  EXPECT_EQ(core::testing::post(stack, "/_devstack/test/users", {{"username", "dewi"}, {"password", "x"}}).code(), 404);
}

}  // namespace
}  // namespace devstack::idp
