// The backend's endpoints over HTTP: authentication, shapes and refusals.
#include "backend/livekit_token.hpp"
#include "core/random.hpp"
#include "fixture.hpp"
#include "idp/jose.hpp"

namespace devstack::backend::testing {
namespace {

using Backend = Deployment;

// Sends each of the 11 endpoints every bad bearer, 55 requests in all. The bodies are empty
// objects and the session "abc" was never started, so a 401 also shows that the token is judged
// before the input.
TEST_F(Backend, EveryEndpointWantsAValidRealmToken) {
  const std::vector<std::pair<verb, std::string>> endpoints{
      {verb::get, "/api/catalog/levels?locale=nl"},
      {verb::post, "/api/audit/login"},
      {verb::post, "/api/auth/matrix-token"},
      {verb::post, "/api/livekit/token"},
      {verb::get, "/api/bridges"},
      {verb::get, "/api/bridges/whatsapp/rooms"},
      {verb::post, "/api/bridges/whatsapp/rooms"},
      {verb::post, "/api/bridges/pairing/start"},
      {verb::get, "/api/bridges/pairing/abc/status"},
      {verb::post, "/api/bridges/pairing/abc/refresh"},
      {verb::get, "/api/bridges/connections"},
  };
  const auto valid = token("alice");
  // Takes the claims of a valid token, moves exp one second into the past of the test clock and
  // signs again with the realm's own key. Expiry is thus the only thing wrong with it.
  const auto expired = [&] {
    auto claims = idp::verify_rs256(idp::RsaKey::from_pem(*stack->db().meta("idp.signing_key")), valid, std::nullopt)->claims;
    claims["exp"] = clock->now_s() - 1;
    return idp::sign_rs256(idp::RsaKey::from_pem(*stack->db().meta("idp.signing_key")), claims);
  }();
  // The opposite case: the claims are unchanged and still current, but the key is a fresh one that
  // the realm does not know.
  const auto foreign_key = idp::sign_rs256(
      idp::RsaKey::generate(), idp::verify_rs256(idp::RsaKey::from_pem(*stack->db().meta("idp.signing_key")), valid,
                                                 std::nullopt)->claims);
  // Cutting four characters off the end damages only the signature, the last part of a JWT; header
  // and claims stay readable.
  const std::vector<std::pair<std::string, std::string>> bad{
      {"none", ""}, {"garbage", "not-a-jwt"}, {"expired", expired}, {"other key", foreign_key},
      {"truncated", valid.substr(0, valid.size() - 4)}};
  for (const auto& [method, target] : endpoints)
    for (const auto& [name, bearer] : bad) {
      const auto r = core::testing::run(*stack, {method, target, json::object(), std::nullopt, bearer, {}});
      EXPECT_EQ(r.code(), 401) << target << " with " << name;
      EXPECT_TRUE(r.body.contains("error") && r.body["error"].is_string()) << target << " " << r.raw;
    }
  // The control: the token from which the bad ones were derived is accepted, so the refusals above
  // are due to the changes made to it.
  EXPECT_EQ(get("/api/bridges", valid).code(), 200);
}

// Without a locale the labels are Dutch, as with locale=nl.
TEST_F(Backend, CatalogueInTheRequestedLanguage) {
  const auto nl = get("/api/catalog/levels?locale=nl", token("alice"));
  ASSERT_EQ(nl.code(), 200);
  ASSERT_EQ(nl.body.size(), 6u);
  EXPECT_EQ(nl.body[0]["label"], "Openbaar");
  for (const auto* key : {"code", "label", "description", "color", "ordinal", "isActive", "archivingRequired",
                          "federationAllowed", "retentionDays"})
    EXPECT_TRUE(nl.body[2].contains(key)) << key;
  EXPECT_EQ(get("/api/catalog/levels?locale=en", token("alice")).body[0]["label"], "Public");
  EXPECT_EQ(get("/api/catalog/levels", token("alice")).body[0]["label"], "Openbaar");
}

// A second sign-in must reuse the account but not the device. Both tokens are tried only after the
// second sign-in, which shows that it leaves the first session alive.
TEST_F(Backend, MatrixTokenCreatesTheUserOnceAndADeviceEachTime) {
  const auto first = post("/api/auth/matrix-token", json::object(), token("alice"));
  ASSERT_EQ(first.code(), 200) << first.raw;
  EXPECT_EQ(first.body["userId"], "@alice:velmora.local");
  const auto second = post("/api/auth/matrix-token", json::object(), token("alice"));
  EXPECT_EQ(second.body["userId"], first.body["userId"]);
  EXPECT_NE(second.body["deviceId"], first.body["deviceId"]);
  EXPECT_NE(second.body["accessToken"], first.body["accessToken"]);
  for (const auto& r : {first, second}) {
    const auto who = hs->authenticate(r.body["accessToken"].get<std::string>());
    ASSERT_TRUE(who);
    EXPECT_EQ(who->user_id, "@alice:velmora.local");
    EXPECT_EQ(who->device_id, r.body["deviceId"]);
  }
}

// The user id in the body has to match the token: another user's id is a 403, while a missing id
// or one that is not text is a 400.
TEST_F(Backend, AuditRecordsOnlyTheCallersOwnSignIn) {
  const auto ok = post("/api/audit/login", {{"userId", matrix_id("alice")}}, token("alice"));
  EXPECT_EQ(ok.code(), 201);
  EXPECT_EQ(ok.body["userId"], matrix_id("alice"));
  // Reads the table itself, since the answer alone would not prove that a row was stored or with
  // what time.
  auto q = stack->db().query("SELECT user_id, at_ms FROM backend_audit_logins");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.col(0).getString(), matrix_id("alice"));
  EXPECT_EQ(q.col(1).getInt64(), clock->now_ms());

  EXPECT_EQ(post("/api/audit/login", {{"userId", matrix_id("bob")}}, token("alice")).code(), 403);
  EXPECT_EQ(post("/api/audit/login", json::object(), token("alice")).code(), 400);
  EXPECT_EQ(post("/api/audit/login", {{"userId", 42}}, token("alice")).code(), 400);
  // Sent as raw text because a json value cannot hold an unfinished object; the content type is
  // therefore set by hand.
  core::testing::Call malformed{verb::post, "/api/audit/login"};
  malformed.raw = "{\"userId\":";
  malformed.headers["Content-Type"] = "application/json";
  malformed.token = token("alice");
  const auto bad = core::testing::run(*stack, malformed);
  EXPECT_EQ(bad.code(), 400);
  EXPECT_TRUE(bad.body.contains("error"));
}

// Membership decides, not ownership: bob gets a token for the room that alice made and he joined,
// but alice gets none for bob's own room.
TEST_F(Backend, CallTokenOnlyForJoinedMembers) {
  post("/api/auth/matrix-token", json::object(), token("alice"));
  const auto joined = room("alice", {"bob"});
  const auto elsewhere = room("bob");
  EXPECT_EQ(post("/api/livekit/token", {{"roomId", joined}}, token("bob")).code(), 200) << "a joined guest too";
  const auto r = post("/api/livekit/token", {{"roomId", joined}}, token("alice"));
  ASSERT_EQ(r.code(), 200) << r.raw;
  EXPECT_EQ(r.body["roomName"], livekit_room_name(joined));
  // Opens the token with the media server's key and secret, because the identity and room that
  // count are those signed inside it, not the ones in the answer around it.
  const auto grant = verify_livekit_token("APIdevstack", "livekit-test-secret", r.body["token"].get<std::string>(),
                                          clock->now_s());
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->identity, matrix_id("alice"));
  EXPECT_EQ(grant->room, r.body["roomName"]);

  // A room that does not exist gives the same 403 as one alice is not in, so the status does not
  // reveal which rooms exist. A missing, empty or non-text roomId is a 400.
  const std::vector<std::pair<json, int>> refused{
      {{{"roomId", elsewhere}}, 403}, {{{"roomId", "!nope:velmora.local"}}, 403}, {json::object(), 400},
      {{{"roomId", ""}}, 400},        {{{"roomId", 7}}, 400}};
  for (const auto& [body, status] : refused) {
    const auto no = post("/api/livekit/token", body, token("alice"));
    EXPECT_EQ(no.code(), status) << body;
    EXPECT_TRUE(no.body["error"].is_string()) << no.raw;
  }
}

// The preflight carries no bearer token, as browsers send none with it, so it has to succeed ahead
// of authentication.
TEST_F(Backend, CorsAdmitsTheApplicationOriginWithItsHeaders) {
  core::testing::Call preflight{verb::options, "/api/livekit/token"};
  preflight.headers["Origin"] = "velmora://app";
  preflight.headers["Access-Control-Request-Method"] = "POST";
  preflight.headers["Access-Control-Request-Headers"] = "authorization,content-type";
  const auto r = core::testing::run(*stack, preflight);
  EXPECT_LT(r.code(), 300);
  // Looking up an absent header in the map yields an empty string, so a missing header fails the
  // expectations below instead of throwing.
  std::map<std::string, std::string> headers(r.response.headers.begin(), r.response.headers.end());
  EXPECT_EQ(headers["Access-Control-Allow-Origin"], "velmora://app");
  EXPECT_NE(headers["Access-Control-Allow-Headers"].find("Authorization"), std::string::npos);
  EXPECT_NE(headers["Access-Control-Allow-Headers"].find("Content-Type"), std::string::npos);
}

}  // namespace
}  // namespace devstack::backend::testing
