// Bridges, bridged rooms, pairing and connections over HTTP.
#include "fixture.hpp"

namespace devstack::backend::testing {
namespace {

// Each test starts from the demo data: three bridges, of which Telegram is inactive, and one
// WhatsApp room of alice's.
class Bridges : public Deployment {
 protected:
  Bridges() { backend::seed_demo(*stack, *hs); }
  // Encoding keeps the session id within one path segment: "a/b" is sent as "a%2Fb" and so reaches
  // the status route instead of missing it.
  Result status(const std::string& session, const std::string& who) {
    return get("/api/bridges/pairing/" + core::percent_encode(session) + "/status", token(who));
  }
  // Settles a pairing through the test-control route, which lies outside /api and is called
  // without a token.
  Result decide(const std::string& session, const std::string& outcome) {
    return core::testing::post(*stack, "/_devstack/test/bridges/pairing/" + session, {{"status", outcome}});
  }
};

// The list follows the seeded positions, so the indexes 0, 1 and 2 stand for whatsapp, signal and
// telegram here and in the tests below.
TEST_F(Bridges, SeedHasTwoActiveBridgesAndAlicesWhatsAppRoom) {
  const auto list = get("/api/bridges", token("alice"));
  ASSERT_EQ(list.code(), 200);
  ASSERT_EQ(list.body.size(), 3u);
  EXPECT_EQ(list.body[0], (json{{"id", "whatsapp"}, {"type", "WhatsApp"}, {"name", "WhatsApp Bridge"}, {"status", "Active"}}));
  EXPECT_EQ(list.body[1]["status"], "Active");
  EXPECT_EQ(list.body[2]["type"], "Telegram");
  EXPECT_EQ(list.body[2]["status"], "Inactive");

  const auto rooms = get("/api/bridges/whatsapp/rooms", token("alice"));
  ASSERT_EQ(rooms.body.size(), 1u);
  const auto& room = rooms.body[0];
  EXPECT_EQ(room["bridgeId"], "whatsapp");
  EXPECT_EQ(room["externalPlatform"], "WhatsApp");
  EXPECT_EQ(room["externalContactId"], "+31612345678");
  EXPECT_TRUE(hs->is_joined(room["roomId"], matrix_id("alice")));
  EXPECT_TRUE(get("/api/bridges/whatsapp/rooms", token("bob")).body.empty()) << "not bob's conversation";
  EXPECT_EQ(get("/api/bridges/nope/rooms", token("alice")).code(), 404);

  // The fixture's constructor has already seeded once. This second call finds the bridge rows and
  // the room's marker in place, so the counts stay at 3 and 1.
  backend::seed_demo(*stack, *hs);  // a restart with the same data seeds nothing twice
  EXPECT_EQ(get("/api/bridges", token("alice")).body.size(), 3u);
  EXPECT_EQ(get("/api/bridges/whatsapp/rooms", token("alice")).body.size(), 1u);
}

TEST_F(Bridges, RegisteringARoomNeedsMembershipAnActiveBridgeAndValidFields) {
  const auto mine = room("alice");
  const json body{{"externalContactId", "+31687654321"}, {"defaultClassificationCode", "PUBLIC"},
                  {"archivingEnabled", true}, {"roomId", mine}};
  const auto created = post("/api/bridges/signal/rooms", body, token("alice"));
  ASSERT_EQ(created.code(), 201) << created.raw;
  const auto listed = get("/api/bridges/signal/rooms", token("alice")).body;
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["roomId"], mine);
  // The display name is optional: left out of the request, it is listed as null and not dropped.
  EXPECT_TRUE(listed[0]["externalDisplayName"].is_null());

  // Varies one field of the accepted body. The copy first gets a new room of alice's, as reusing
  // `mine` would be refused as a duplicate; the change comes after that, so with("roomId", ...)
  // still wins. A null value removes the field.
  auto with = [&](const char* key, json value) {
    auto b = body;
    b["roomId"] = room("alice");
    if (value.is_null()) b.erase(key); else b[key] = value;
    return b;
  };
  // Each case breaks one rule. The duplicate resends the body registered above, and the Telegram
  // case is valid but for the bridge being seeded as inactive.
  const std::vector<std::tuple<std::string, json, std::string, int>> refused{
      {"duplicate", body, "signal", 409},
      {"not a member", with("roomId", room("bob")), "signal", 403},
      {"inactive bridge", with("externalDisplayName", "Piet"), "telegram", 409},
      {"unknown bridge", with("externalDisplayName", "Piet"), "nope", 404},
      {"unknown level", with("defaultClassificationCode", "GEHEIMPJE"), "signal", 400},
      {"no contact", with("externalContactId", nullptr), "signal", 400},
      {"bad archiving flag", with("archivingEnabled", "ja"), "signal", 400},
      {"display name not text", with("externalDisplayName", 5), "signal", 400},
  };
  for (const auto& [name, b, bridge, code] : refused) {
    const auto r = post("/api/bridges/" + bridge + "/rooms", b, token("alice"));
    EXPECT_EQ(r.code(), code) << name;
    EXPECT_TRUE(r.body["error"].is_string()) << name;
  }
}

// Follows one session through its life: Waiting, refreshed, then Success once the clock has moved
// past the delay. No call completes the pairing; the status follows from the time.
TEST_F(Bridges, PairingWaitsRefreshesAndConnectsAfterTheDelay) {
  const auto before = get("/api/bridges/connections", token("alice")).body;
  ASSERT_EQ(before.size(), 3u);
  // Platforms without a connection are listed too, with empty texts, so a client finds all three
  // entries from the start.
  EXPECT_EQ(before[0], (json{{"platform", "WhatsApp"}, {"connected", false}, {"displayName", ""}, {"phone", ""}}));

  const auto start = post("/api/bridges/pairing/start", {{"platform", "WhatsApp"}, {"matrixUserId", matrix_id("alice")}},
                          token("alice"));
  ASSERT_EQ(start.code(), 200) << start.raw;
  const std::string session = start.body["sessionId"];
  EXPECT_FALSE(start.body["qrData"].get<std::string>().empty());
  EXPECT_EQ(status(session, "alice").body["status"], "Waiting");
  const auto refreshed = post("/api/bridges/pairing/" + session + "/refresh", json(nullptr), token("alice"));
  ASSERT_EQ(refreshed.code(), 200);
  EXPECT_NE(refreshed.body["qrData"], start.body["qrData"]);
  // A 404 rather than a 403, so bob cannot tell that the session exists.
  EXPECT_EQ(status(session, "bob").code(), 404) << "another user's session";

  // Moves the test clock only, without waiting. After Success there is nothing left to scan, hence
  // the 409 for a further refresh.
  clock->advance_ms(6000);
  EXPECT_EQ(status(session, "alice").body["status"], "Success");
  EXPECT_EQ(post("/api/bridges/pairing/" + session + "/refresh", json(nullptr), token("alice")).code(), 409);
  const auto after = get("/api/bridges/connections", token("alice")).body;
  EXPECT_EQ(after[0]["connected"], true);
  EXPECT_EQ(after[0]["displayName"], "alice Test");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the number
  // begins with +316.
  EXPECT_EQ(after[0]["phone"].get<std::string>().rfind("+316", 0), 0u);
  EXPECT_EQ(after[1]["connected"], false);
  // Connections belong to a user: alice's pairing leaves bob's WhatsApp entry unconnected.
  EXPECT_EQ(get("/api/bridges/connections", token("bob")).body[0]["connected"], false);
}

TEST_F(Bridges, TestControlEndsAPairingWithFailureOrTimeout) {
  for (const std::string outcome : {"Failed", "Timeout"}) {
    const std::string session = post("/api/bridges/pairing/start", {{"platform", "Signal"}}, token("alice")).body["sessionId"];
    ASSERT_EQ(decide(session, outcome).code(), 200);
    // Long enough for an undecided pairing to succeed, as 6000 ms was above; the decided outcome
    // has to hold all the same.
    clock->advance_ms(10'000);
    EXPECT_EQ(status(session, "alice").body["status"], outcome);
    EXPECT_EQ(decide(session, "Success").code(), 404) << "already ended";
  }
  EXPECT_EQ(get("/api/bridges/connections", token("alice")).body[1]["connected"], false);
  EXPECT_EQ(decide("unknown", "Failed").code(), 404);
  // Needs a new session: the earlier ones have ended and would answer 404 before showing that
  // "Waiting" is no valid outcome.
  const std::string session = post("/api/bridges/pairing/start", {{"platform", "Signal"}}, token("alice")).body["sessionId"];
  EXPECT_EQ(decide(session, "Waiting").code(), 400);
}

// Platform names match exactly: "whatsapp" is the id of a bridge, not a platform name, and is
// refused like the unknown "Teams". Naming another user is a 403 even with a valid platform.
TEST_F(Bridges, PairingStartRefusesOtherPlatformsAndOtherUsers) {
  const std::vector<std::pair<json, int>> cases{
      {{{"platform", "Telegram"}}, 400},
      {{{"platform", "Teams"}}, 400},
      {{{"platform", "whatsapp"}}, 400},
      {json::object(), 400},
      {{{"platform", "WhatsApp"}, {"matrixUserId", "@bob:velmora.local"}}, 403},
  };
  for (const auto& [body, code] : cases) {
    const auto r = post("/api/bridges/pairing/start", body, token("alice"));
    EXPECT_EQ(r.code(), code) << body;
    EXPECT_TRUE(r.body["error"].is_string());
  }
  EXPECT_EQ(status("a/b", "alice").code(), 404);
  EXPECT_EQ(post("/api/bridges/pairing/unknown/refresh", json(nullptr), token("alice")).code(), 404);
}

}  // namespace
}  // namespace devstack::backend::testing
