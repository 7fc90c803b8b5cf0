// The backend's adapters to Keycloak and Synapse, against small fakes of both on loopback.
#include "backend/backend.hpp"
#include "backend/remote/http_client.hpp"
#include "backend/remote/realm.hpp"
#include "backend/remote/synapse.hpp"
#include "core/error.hpp"
#include "core/testing.hpp"
#include "fake_servers.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <openssl/x509.h>
#include <gtest/gtest.h>

#include <ctime>

namespace devstack::backend::testing {
namespace {

using remote::HttpClient;

// Start value for the manual clocks of the fixtures below: token times lie near the real date,
// while the tests still move time by hand.
std::int64_t wall_clock_ms() { return core::SystemClock().now_ms(); }

// Only the URL and the JWT secret vary between tests. The registration secret is fixed, and the
// MAC check in the Synapse tests repeats the same literal, so change both together.
remote::SynapseConfig synapse_config(const std::string& url, const std::string& jwt_secret) {
  return {.base_url = url,
          .server_name = "velmora.local",
          .jwt_secret = jwt_secret,
          .registration_secret = "registration-secret"};
}

// ---- realm tokens ----

class RealmTokens : public ::testing::Test {
 protected:
  // The fake realm is given the address of the key, not a copy, so a key listed in `published` has
  // to stay alive while the realm may still serve it.
  RealmTokens() { realm.published = {&key}; }

  // Claims of a token valid for 300 seconds from the manual clock's current time. `aud` holds only
  // "account", so a token made from these claims unchanged is accepted for its `azp`, not for its
  // audience.
  json claims(const std::string& user = "alice") const {
    const auto now = clock->now_s();
    return {{"iss", realm.issuer()}, {"sub", "sub-" + user}, {"typ", "Bearer"}, {"azp", "velmora-web"},
            {"aud", "account"},      {"iat", now},           {"exp", now + 300},  {"preferred_username", user},
            {"name", "Alice Test"}};
  }
  // Runs the verifier on the io_context the fake realm was built on, so the realm can answer while
  // the verifier waits. An empty result is a refusal; a realm that can't be reached throws
  // instead.
  std::optional<json> verify(const std::string& token) { return await(io, verifier.verify(token)); }

  // The order of these members matters, as they are initialised from top to bottom: the realm
  // needs `io`, and the verifier needs `http`, the realm's issuer and the clock.
  boost::asio::io_context io;
  std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(wall_clock_ms());
  idp::RsaKey key = idp::RsaKey::generate();
  FakeRealm realm{io};
  HttpClient http{std::chrono::seconds(2)};
  remote::RealmTokenVerifier verifier{http, {.issuer = realm.issuer(), .client_id = "velmora-web"}, *clock};
};

TEST_F(RealmTokens, AcceptsOnlyAccessTokensOfThisRealmForTheClient) {
  const auto good = claims();
  // Signs the good claims with one of them changed, or removed when the value is null. The
  // published key signs them, so a refusal comes from that claim and not from the signature.
  const auto with = [&](const std::string& name, json value) {
    auto c = good;
    if (value.is_null())
      c.erase(name);
    else
      c[name] = std::move(value);
    return idp::sign_rs256(key, c);
  };
  const auto tampered = [&] {
    // Claims of another user under alice's signature.
    const auto token = idp::sign_rs256(key, good);
    // A JWT is header.payload.signature. For "h.p.s" the dots are at 1 and 3: the first part kept
    // is "h.", the last is ".s", and only the payload between them is replaced.
    const auto first = token.find('.'), second = token.find('.', first + 1);
    return token.substr(0, first + 1) + core::base64url_encode(claims("mallory").dump()) + token.substr(second);
  }();
  // This key is never put in `realm.published`, so its signature is sound but can't be matched to
  // a key of the realm.
  const idp::RsaKey stranger = idp::RsaKey::generate();
  // Each signed entry departs from the good token in one respect. The expired one ends a single
  // second before the manual clock's time, which also shows that no leeway is granted.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"tampered claims", tampered},
      {"unpublished key", idp::sign_rs256(stranger, good)},
      {"other issuer", with("iss", realm.url() + "/realms/other")},
      {"other client", with("azp", "other-app")},
      {"ID token", with("typ", "ID")},
      {"expired", with("exp", clock->now_s() - 1)},
      {"no user name", with("preferred_username", nullptr)},
      {"not a JWT", "abc.def"},
  };
  for (const auto& [name, token] : refused) EXPECT_FALSE(verify(token)) << name;

  // The unchanged claims pass on the same verifier, which ties the refusals above to what was
  // altered in each token.
  const auto accepted = verify(idp::sign_rs256(key, good));
  ASSERT_TRUE(accepted);
  EXPECT_EQ((*accepted)["preferred_username"], "alice");
  // A client that names velmora-web as audience (a token exchanged for the backend) counts too.
  auto exchanged = good;
  // The same `azp` was refused above, so the audience alone must carry this token. It is an array
  // here and a plain string in claims(), so both forms have to be understood.
  exchanged["azp"] = "other-app";
  exchanged["aud"] = json::array({"account", "velmora-web"});
  EXPECT_TRUE(verify(idp::sign_rs256(key, exchanged)));
}

// Follows the number of key fetches through a rotation. An unknown kid may trigger a new fetch,
// but not right after the previous one, or made-up kids could turn each request into a call to the
// realm.
TEST_F(RealmTokens, RotatedKeysAreFetchedOnAnUnknownKidButNotOnEveryRequest) {
  EXPECT_TRUE(verify(idp::sign_rs256(key, claims())));
  EXPECT_EQ(realm.key_fetches, 1);

  // The new key is published next to the old one, so tokens signed before the rotation must go on
  // working after the keys are fetched again.
  const idp::RsaKey next = idp::RsaKey::generate();
  realm.published = {&next, &key};
  const auto rotated = idp::sign_rs256(next, claims());
  // Just after a fetch an unknown kid is refused without asking again.
  EXPECT_FALSE(verify(rotated));
  EXPECT_FALSE(verify(rotated));
  // Both refusals were decided from the keys already held: the count still stands at the one fetch
  // made for the first token.
  EXPECT_EQ(realm.key_fetches, 1);

  // Ten seconds are enough for another fetch to be allowed. The rotated token lives for 300
  // seconds, so the jump doesn't expire it.
  clock->advance_ms(10'000);
  EXPECT_TRUE(verify(rotated));
  EXPECT_EQ(realm.key_fetches, 2);
  // The fetched set holds both keys, so going back to a token of the old key costs no third fetch.
  EXPECT_TRUE(verify(idp::sign_rs256(key, claims())));
  EXPECT_EQ(realm.key_fetches, 2);
}

// An accepted token is remembered for a short time, which bounds how long a session ended at the
// realm can still be used. The clock passes through 0, 4 and 5 seconds here.
TEST_F(RealmTokens, AnEndedSessionIsRefusedOnceTheShortCacheRunsOut) {
  const auto token = idp::sign_rs256(key, claims());
  EXPECT_TRUE(verify(token));
  EXPECT_TRUE(verify(token));
  // The second check was answered from the cache, so the realm's userinfo endpoint was asked once
  // for two requests.
  EXPECT_EQ(realm.userinfo_calls, 1);

  realm.ended.insert(token);
  clock->advance_ms(4'000);
  EXPECT_TRUE(verify(token)) << "still inside the cache time";
  // This brings the total to 5 seconds, where the cached acceptance no longer counts and the realm
  // is asked again.
  clock->advance_ms(1'000);
  EXPECT_FALSE(verify(token));
  EXPECT_FALSE(verify(token));
  // One call for the first acceptance and one for each of the two refusals after the cache ran out
  // make 3.
  EXPECT_EQ(realm.userinfo_calls, 3) << "a refusal is not cached";

  // Bob's token has no earlier acceptance to fall back on, so a session that ended before its
  // first use is refused at once.
  const auto ended_at_once = idp::sign_rs256(key, claims("bob"));
  realm.ended.insert(ended_at_once);
  EXPECT_FALSE(verify(ended_at_once));
}

// A realm that is down says nothing about the token. The verifier must throw a 503 here, because
// an empty result would tell the client that its sign-in is no longer valid.
TEST_F(RealmTokens, AnUnreachableRealmIsAServerErrorNotARefusal) {
  realm.stop();
  try {
    verify(idp::sign_rs256(key, claims()));
    FAIL() << "no error";
  } catch (const core::Error& e) {
    EXPECT_EQ(e.status_override, core::http::status::service_unavailable);
  }
}

// ---- Synapse ----

TEST(SynapseRequests, SharedSecretRegistrationMac) {
  // Values of Synapse's own example, with the digest computed independently (Python hmac).
  EXPECT_EQ(remote::registration_mac("shared-secret", "thisisanonce", "pepper_roni", "pizza", true),
            "05795caa9b5ef25e82c6c75de6762dee103e004d");
  // Only the admin flag differs from the case above, yet the digest changes, so the flag is
  // covered by the MAC.
  EXPECT_EQ(remote::registration_mac("shared-secret", "thisisanonce", "pepper_roni", "pizza", false),
            "7acf7ae87db5199a046e91bb04f6a8cb12ae382f");
}

TEST(SynapseRequests, JwtLoginNamesTheLocalpartInAShortLivedHs256Token) {
  // The third argument is the time of issue in seconds. The checks below use the same value, so
  // the result doesn't depend on when the test runs.
  const auto request = remote::jwt_login_request("jwt-secret", "alice", 1'765'000'000, "Velmora desktop");
  EXPECT_EQ(request["type"], "org.matrix.login.jwt");
  EXPECT_EQ(request["initial_device_display_name"], "Velmora desktop");
  const auto token = request["token"].get<std::string>();
  EXPECT_FALSE(idp::verify_hs256("other-secret", token, std::nullopt));
  const auto jwt = idp::verify_hs256("jwt-secret", token, 1'765'000'000);
  ASSERT_TRUE(jwt);
  EXPECT_EQ(jwt->claims["sub"], "alice");
  EXPECT_EQ(jwt->header["alg"], "HS256");
  // The expiry has to lie after the issue time and at most five minutes later, so from
  // 1'765'000'001 up to and including 1'765'000'300.
  EXPECT_GT(jwt->claims["exp"].get<std::int64_t>(), 1'765'000'000);
  EXPECT_LE(jwt->claims["exp"].get<std::int64_t>(), 1'765'000'000 + 300);
}

// Runs the Synapse adapter against a fake that shares its JWT secret and records registrations,
// logins and users. Unlike the realm tests it uses the system clock, so nothing here can step time
// forward. The adapter comes last because it is built from the fake's URL, the client and the
// clock.
class Synapse : public ::testing::Test {
 protected:
  // Each call asks the adapter for a fresh session. Whatever admin session the adapter needs for
  // this it obtains by itself, which is why tests find a registration they never asked for.
  homeserver::Session provision(const std::string& localpart, const std::string& name = "Alice Test") {
    return await(io, homeserver.provision_session(localpart, name));
  }
  bool joined(const std::string& room, const std::string& user) { return await(io, homeserver.is_joined(room, user)); }

  boost::asio::io_context io;
  core::SystemClock clock;
  FakeSynapse synapse{io, "jwt-secret"};
  HttpClient http{std::chrono::seconds(2)};
  remote::SynapseHomeserver homeserver{http,
                                       synapse_config(synapse.url(), "jwt-secret"),
                                       clock};
};

TEST_F(Synapse, EachSessionIsANewDeviceAndANewUserGetsTheRealmName) {
  const auto first = provision("alice");
  const auto second = provision("alice");
  EXPECT_EQ(first.user_id, "@alice:velmora.local");
  EXPECT_EQ(second.user_id, first.user_id);
  // A new device and token for each sign-in keep two sessions of one user apart, although both
  // belong to the same account.
  EXPECT_NE(second.device_id, first.device_id);
  EXPECT_NE(second.access_token, first.access_token);
  EXPECT_EQ(synapse.users["@alice:velmora.local"].display_name, "Alice Test");
  EXPECT_EQ(synapse.display_name_changes, 1) << "only the new account is named";

  // The admin account was registered once, as an admin, with the shared-secret MAC.
  ASSERT_EQ(synapse.registrations.size(), 1u);
  const auto& registration = synapse.registrations[0];
  EXPECT_EQ(registration["admin"], true);
  EXPECT_EQ(registration["nonce"], "nonce-1");
  // The password is read back from the recorded request, and the MAC is recomputed over it with
  // the fake's first nonce. This checks that the MAC belongs to the very values that were sent.
  EXPECT_EQ(registration["mac"], remote::registration_mac("registration-secret", "nonce-1",
                                                          registration["username"].get<std::string>(),
                                                          registration["password"].get<std::string>(), true));
  EXPECT_EQ(registration["username"], "velmora-backend");
  EXPECT_TRUE(synapse.users["@velmora-backend:velmora.local"].admin);
}

// The admin account is already present before the adapter's first call, so it can't be created.
// The membership question then has to be asked with a session from a JWT login.
TEST_F(Synapse, AnExistingAdminAccountSignsInThroughJwtLogin) {
  synapse.users["@velmora-backend:velmora.local"] = {true, "velmora-backend"};
  synapse.rooms["!r:velmora.local"] = {"@bob:velmora.local"};
  EXPECT_TRUE(joined("!r:velmora.local", "@bob:velmora.local"));
  ASSERT_EQ(synapse.logins.size(), 1u);
  // The one login must name the admin account, not bob, whose membership is merely being asked
  // about.
  EXPECT_EQ(idp::verify_hs256("jwt-secret", synapse.logins[0]["token"].get<std::string>(), std::nullopt)->claims["sub"],
            "velmora-backend");
}

// A room that doesn't exist and an alias in place of a room id both count as "not joined" and
// don't raise an error.
TEST_F(Synapse, MembershipAtTheHomeserver) {
  synapse.rooms["!r:velmora.local"] = {"@alice:velmora.local", "@bob:velmora.local"};
  EXPECT_TRUE(joined("!r:velmora.local", "@alice:velmora.local"));
  EXPECT_FALSE(joined("!r:velmora.local", "@carol:velmora.local"));
  EXPECT_FALSE(joined("!unknown:velmora.local", "@alice:velmora.local"));
  EXPECT_FALSE(joined("#alias:velmora.local", "@alice:velmora.local"));

  // An admin session ended at the homeserver is replaced once, not turned into a refusal.
  synapse.end_admin_sessions();
  EXPECT_TRUE(joined("!r:velmora.local", "@bob:velmora.local"));
  // Registrations are counted as attempts: one before the first question, one after the sessions
  // ended. The second meets an account that now exists, so the adapter falls back to the single
  // login counted below.
  EXPECT_EQ(synapse.registrations.size(), 2u) << "the second registration finds the account";
  EXPECT_EQ(synapse.logins.size(), 1u);
}

// Covers the backend's own admin name, an upper-case letter, a space and the empty name. Signing
// in under the first would hand a user the admin account.
TEST_F(Synapse, RefusesTheAdminAccountAndNamesSynapseCannotHold) {
  for (const auto* name : {"velmora-backend", "Alice", "al ice", ""}) {
    try {
      provision(name);
      ADD_FAILURE() << name;
    } catch (const core::Error& e) {
      EXPECT_EQ(e.kind, core::ErrorKind::forbidden) << name;
    }
  }
  // The names were turned down before any login was sent to Synapse.
  EXPECT_TRUE(synapse.logins.empty());
}

TEST_F(Synapse, AJwtSecretSynapseDoesNotShareIsAServerError) {
  // A second adapter on the same client, clock and fake, so the secret is the only difference from
  // the fixture's own adapter.
  remote::SynapseHomeserver misconfigured{http,
                                          synapse_config(synapse.url(), "not-the-secret"),
                                          clock};
  try {
    await(io, misconfigured.provision_session("alice", "Alice"));
    FAIL() << "no error";
  } catch (const core::Error& e) {
    // Synapse answers but rejects the backend's token, hence 502. This is not the user's fault and
    // must not look like a refusal; a server that can't be reached gives 503 instead.
    EXPECT_EQ(e.status_override, core::http::status::bad_gateway);
  }
}

// ---- HTTP client ----

TEST(HttpUrls, PlainHttpOnlyToLoopback) {
  // Plain http passes for the IPv4 and IPv6 loopback addresses and for localhost, while https
  // passes for other hosts as well, private addresses included.
  for (const auto* ok : {"http://127.0.0.1:8080/realms/velmora", "http://localhost/x", "http://[::1]:9/",
                         "https://sso.example.org/realms/velmora", "https://10.0.0.1"})
    EXPECT_NO_THROW(remote::parse_url(ok)) << ok;
  // Besides plain http to other hosts, this covers another scheme, user information before the
  // host, an empty host and a port that isn't a number.
  for (const auto* bad : {"http://sso.example.org/realms/velmora", "http://10.0.0.1/", "ftp://127.0.0.1/",
                          "http://user@127.0.0.1/", "https://", "http://127.0.0.1:80a/"})
    EXPECT_THROW(remote::parse_url(bad), std::invalid_argument) << bad;
  // Without a port in the URL, https gives "443". The target keeps the query string, since it is
  // what goes into the request line.
  const auto url = remote::parse_url("https://sso.example.org/realms/velmora?x=1");
  EXPECT_TRUE(url.https);
  EXPECT_EQ(url.host, "sso.example.org");
  EXPECT_EQ(url.port, "443");
  EXPECT_EQ(url.target, "/realms/velmora?x=1");
}

TEST(HttpClientTimeout, AServerThatNeverAnswersEndsInAnError) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port, which is read back below to build the URL.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::address_v4::loopback(), 0});
  // Holds the accepted connection open until the test ends. If it were closed, the client would
  // fail on the lost connection and not on its own 300 ms limit.
  boost::asio::ip::tcp::socket accepted(io);
  silent.async_accept(accepted, [](boost::system::error_code) {});
  HttpClient http{std::chrono::milliseconds(300)};
  const auto url = "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/";
  EXPECT_THROW(await(io, http.get(url)), boost::system::system_error);
}

// A TLS server on loopback whose certificate no trust store knows (self-signed, made here).
class UntrustedTlsServer {
 public:
  // Makes a throwaway key and certificate, then waits for one connection. The accept handler
  // captures `this`, so the object must stay where it is while the io_context runs.
  explicit UntrustedTlsServer(boost::asio::io_context& io)
      : tls_(boost::asio::ssl::context::tls_server), acceptor_(io, {boost::asio::ip::address_v4::loopback(), 0}) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // The certificate is valid from now for 3600 seconds, so its dates give no reason to refuse
    // it.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name and the certificate is signed with its own key, which
    // makes it self-signed. The subject must be filled in before it is copied here.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(tls_.native_handle(), cert);
    SSL_CTX_use_PrivateKey(tls_.native_handle(), key);
    // The SSL context holds its own references to the certificate and the key, so the local ones
    // are released here.
    X509_free(cert);
    EVP_PKEY_free(key);
    acceptor_.async_accept([this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
      if (ec) return;
      // The TLS stream can only be built once there is a socket, hence the optional. As a member
      // it outlives this handler, which the asynchronous handshake needs.
      stream_.emplace(std::move(socket), tls_);
      stream_->async_handshake(boost::asio::ssl::stream_base::server, [](boost::system::error_code) {});
    });
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/"; }

 private:
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> stream_;
};

TEST(HttpClientTls, ACertificateNoTrustStoreKnowsIsRefused) {
  boost::asio::io_context io;
  UntrustedTlsServer server(io);
  HttpClient http{std::chrono::seconds(5)};
  try {
    await(io, http.get(server.url()));
    FAIL() << "the handshake succeeded";
  } catch (const boost::system::system_error& e) {
    // A timeout or a failed connection would also arrive as a system_error. The category shows
    // that it was TLS that ended the request.
    EXPECT_EQ(e.code().category(), boost::asio::error::get_ssl_category()) << e.what();
  }
}

// ---- the /api on both adapters ----

class RemoteBackend : public ::testing::Test {
 protected:
  // Builds the backend's routes on the realm and Synapse adapters. Both fakes run on the stack's
  // own io_context, so driving a request through the stack also lets them answer. The tables must
  // be migrated before the bridges are seeded, and the fakes must exist before their URLs are
  // read.
  RemoteBackend() {
    core::Settings settings;
    settings.memory = true;
    settings.livekit_api_key = "APIremote";
    settings.livekit_api_secret = "livekit-secret";
    stack = std::make_unique<core::Stack>(settings, clock);
    add_schema(stack->schema());
    stack->db().migrate(stack->schema());
    realm = std::make_unique<FakeRealm>(stack->io());
    realm->published = {&key};
    synapse = std::make_unique<FakeSynapse>(stack->io(), "jwt-secret");
    add_routes(*stack, Services{std::make_shared<remote::RealmTokenVerifier>(
                                    http, remote::RealmConfig{.issuer = realm->issuer(), .client_id = "velmora-web"},
                                    *clock),
                                std::make_shared<remote::SynapseHomeserver>(
                                    http,
                                    synapse_config(synapse->url(), "jwt-secret"),
                                    *clock),
                                false});
    seed_bridges(*stack);
  }
  // Carries only the claims needed here, with no `aud` or `name`. It reads the clock at each call,
  // so a new token is always valid for 300 seconds from then.
  std::string token(const std::string& user) {
    const auto now = clock->now_s();
    return idp::sign_rs256(key, {{"iss", realm->issuer()}, {"sub", "sub-" + user}, {"typ", "Bearer"},
                                 {"azp", "velmora-web"}, {"exp", now + 300}, {"preferred_username", user}});
  }

  // Clock, key and client are declared before the stack and so destroyed after it, when the routes
  // and adapters it holds are gone.
  std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(wall_clock_ms());
  idp::RsaKey key = idp::RsaKey::generate();
  HttpClient http{std::chrono::seconds(2)};
  std::unique_ptr<core::Stack> stack;
  std::unique_ptr<FakeRealm> realm;
  std::unique_ptr<FakeSynapse> synapse;
};

TEST_F(RemoteBackend, SessionsAndCallTokensComeFromTheRealServers) {
  const auto session = core::testing::post(*stack, "/api/auth/matrix-token", json::object(), token("alice"));
  ASSERT_EQ(session.code(), 200) << session.raw;
  EXPECT_EQ(session.body["userId"], "@alice:velmora.local");
  // The access token handed to the client is one that the fake Synapse itself issued for alice.
  EXPECT_EQ(synapse->tokens[session.body["accessToken"].get<std::string>()], "@alice:velmora.local");

  synapse->rooms["!call:velmora.local"] = {"@alice:velmora.local"};
  const auto call = core::testing::post(*stack, "/api/livekit/token", {{"roomId", "!call:velmora.local"}}, token("alice"));
  EXPECT_EQ(call.code(), 200) << call.raw;
  // Bob's token is as valid as alice's, but he isn't in the room, so the answer is 403 and not
  // 401.
  const auto stranger = core::testing::post(*stack, "/api/livekit/token", {{"roomId", "!call:velmora.local"}}, token("bob"));
  EXPECT_EQ(stranger.code(), 403) << stranger.raw;

  // The session is ended before the token's first use, so no cached acceptance can let it through.
  const auto ended = token("carol");
  realm->ended.insert(ended);
  EXPECT_EQ(core::testing::get(*stack, "/api/bridges", ended).code(), 401);
  EXPECT_EQ(core::testing::get(*stack, "/api/bridges", token("dave")).body.size(), 3u);
  // Without --enable-test-controls there is no way to decide a pairing from outside.
  EXPECT_EQ(core::testing::post(*stack, "/_devstack/test/bridges/pairing/x", {{"status", "Success"}}).code(), 404);

  // The realm keeps running, so alice's token still passes and the 503 comes from the homeserver
  // side.
  synapse->stop();
  const auto down = core::testing::post(*stack, "/api/auth/matrix-token", json::object(), token("alice"));
  EXPECT_EQ(down.code(), 503) << down.raw;
}

}  // namespace
}  // namespace devstack::backend::testing
