// The backend's own rules, without HTTP: catalogue, pairing simulation, call tokens.
#include "backend/catalog.hpp"
#include "backend/livekit_token.hpp"
#include "backend/pairing.hpp"
#include "core/random.hpp"
#include "idp/jose.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace devstack::backend {
namespace {

// Checks the rules between neighbouring levels as well as each level's fields, so a level added or
// moved in the catalogue has to keep the order from loose to strict.
TEST(Catalog, SixOrderedLevelsWithWellFormedRules) {
  const auto levels = catalog_levels("nl");
  ASSERT_EQ(levels.size(), 6u);
  std::set<std::string> codes;
  const std::regex colour("#[0-9A-Fa-f]{6}");
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const auto& l = levels[i];
    EXPECT_EQ(l["ordinal"], static_cast<int>(i) + 1);
    EXPECT_TRUE(std::regex_match(l["color"].get<std::string>(), colour)) << l["color"];
    EXPECT_TRUE(l["isActive"].is_boolean() && l["archivingRequired"].is_boolean() &&
                l["federationAllowed"].is_boolean());
    EXPECT_GT(l["retentionDays"].get<int>(), 0);
    codes.insert(l["code"].get<std::string>());
    // A stricter level never relaxes a rule of a looser one.
    if (i > 0) {
      const auto& prev = levels[i - 1];
      EXPECT_GE(l["retentionDays"].get<int>(), prev["retentionDays"].get<int>());
      // Reads as "if the previous level requires archiving, so does this one". Once the flag turns
      // true it stays true for the levels that follow.
      EXPECT_TRUE(!prev["archivingRequired"].get<bool>() || l["archivingRequired"].get<bool>());
      // The same in the other direction: federation may be switched off along the way but never on
      // again. Previous false with current true gives false || false and fails.
      EXPECT_TRUE(prev["federationAllowed"].get<bool>() || !l["federationAllowed"].get<bool>());
    }
  }
  // A set drops duplicates, so six entries mean that no two levels share a code.
  EXPECT_EQ(codes.size(), 6u);
  EXPECT_EQ(levels[0]["code"], "PUBLIC");
  EXPECT_FALSE(levels[5]["federationAllowed"].get<bool>());
}

// The language part decides, in either case and with or without a region. Anything else gets
// Dutch, including an empty locale and "eng", which must not match merely because it begins with
// "en".
TEST(Catalog, LabelsFollowTheLocale) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"nl", "Openbaar"}, {"nl-NL", "Openbaar"}, {"en", "Public"}, {"EN-gb", "Public"},
      {"de", "Openbaar"}, {"", "Openbaar"},      {"eng", "Openbaar"}};
  for (const auto& [locale, label] : cases) EXPECT_EQ(catalog_levels(locale)[0]["label"], label) << locale;
  EXPECT_NE(catalog_levels("nl")[4]["description"], catalog_levels("en")[4]["description"]);
}

// The sessions read a manual clock with a delay of 6000 ms, so the tests can stand just before and
// exactly on the moment of success.
class Pairing : public ::testing::Test {
 protected:
  core::ManualClock clock;
  PairingSessions sessions{clock, std::chrono::milliseconds(6000)};
};

TEST_F(Pairing, WaitsThenSucceedsOnceAfterTheDelay) {
  const auto started = sessions.start("@alice:x", "WhatsApp");
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(started.qr_data.rfind("2@", 0), 0u);
  clock.advance_ms(5999);
  EXPECT_EQ(sessions.status("@alice:x", started.session_id)->outcome, PairingOutcome::waiting);
  // Refreshing at 5999 ms gives a new code but doesn't restart the delay: one millisecond later
  // the session succeeds.
  const auto code = sessions.refresh("@alice:x", started.session_id);
  ASSERT_TRUE(code);
  EXPECT_NE(*code, started.qr_data);
  clock.advance_ms(1);
  const auto done = sessions.status("@alice:x", started.session_id);
  EXPECT_EQ(done->outcome, PairingOutcome::success);
  // Only the first status call that sees the end carries this flag, so a caller can act on it once
  // however often it polls.
  EXPECT_TRUE(done->just_finished);
  EXPECT_FALSE(sessions.status("@alice:x", started.session_id)->just_finished) << "reported once";
  EXPECT_FALSE(sessions.refresh("@alice:x", started.session_id)) << "no new code after the end";
}

TEST_F(Pairing, TestDecisionOverridesTheDelayUntilAnOutcomeWasSeen) {
  for (auto outcome : {PairingOutcome::failed, PairingOutcome::timeout}) {
    const auto s = sessions.start("@alice:x", "Signal");
    EXPECT_EQ(s.qr_data.rfind("sgnl://linkdevice?", 0), 0u);
    ASSERT_TRUE(sessions.decide(s.session_id, outcome));
    // Well past the 6000 ms after which an undecided session would succeed, so the outcome below
    // can only come from the decision.
    clock.advance_ms(10'000);
    EXPECT_EQ(sessions.status("@alice:x", s.session_id)->outcome, outcome);
    // The status call above has already reported the outcome. From then on decide() returns false
    // and changes nothing.
    EXPECT_FALSE(sessions.decide(s.session_id, PairingOutcome::success)) << "final outcomes stay";
    EXPECT_EQ(sessions.status("@alice:x", s.session_id)->outcome, outcome);
  }
  EXPECT_FALSE(sessions.decide("unknown", PairingOutcome::failed));
}

// A second start for the same user and network opens a session of its own and doesn't return the
// first.
TEST_F(Pairing, SessionsAreUnguessableAndPrivate) {
  const auto a = sessions.start("@alice:x", "WhatsApp");
  const auto b = sessions.start("@alice:x", "WhatsApp");
  EXPECT_NE(a.session_id, b.session_id);
  EXPECT_GE(a.session_id.size(), 20u);
  // Another user's valid session id gives the same empty result as an id that doesn't exist, so
  // the answer doesn't reveal that the session is there.
  EXPECT_FALSE(sessions.status("@bob:x", a.session_id));
  EXPECT_FALSE(sessions.refresh("@bob:x", a.session_id));
  EXPECT_FALSE(sessions.status("@alice:x", "nope"));
  EXPECT_TRUE(PairingSessions::can_pair("Signal"));
  EXPECT_FALSE(PairingSessions::can_pair("Telegram"));
  // Network names are compared with their exact case, so "whatsapp" is not "WhatsApp".
  EXPECT_FALSE(PairingSessions::can_pair("whatsapp"));
}

TEST(LiveKitToken, HasLiveKitsShapeAndVerifiesOnlyWhenIntact) {
  const CallGrant grant{"@alice:velmora.local", livekit_room_name("!abc:velmora.local")};
  // Issued at 1000 for 600 seconds, so `exp` is 1600. The token holds at 1001 and is refused at
  // 1600 itself: the expiry second no longer counts as valid.
  const auto token = issue_livekit_token("APIkey", "s3cret", grant, 1000, 600);
  const auto jwt = idp::verify_hs256("s3cret", token, 1001);
  ASSERT_TRUE(jwt);
  EXPECT_EQ(jwt->header["alg"], "HS256");
  EXPECT_EQ(jwt->claims["iss"], "APIkey");
  EXPECT_EQ(jwt->claims["sub"], "@alice:velmora.local");
  EXPECT_EQ(jwt->claims["exp"], 1600);
  EXPECT_EQ(jwt->claims["video"]["roomJoin"], true);
  EXPECT_EQ(jwt->claims["video"]["room"], grant.room);

  const auto back = verify_livekit_token("APIkey", "s3cret", token, 1001);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->identity, grant.identity);
  EXPECT_EQ(back->room, grant.room);
  EXPECT_FALSE(verify_livekit_token("APIkey", "s3cret", token, 1600)) << "expired";
  EXPECT_FALSE(verify_livekit_token("APIother", "s3cret", token, 1001)) << "other key";
  EXPECT_FALSE(verify_livekit_token("APIkey", "wrong", token, 1001)) << "other secret";
  // Signed by hand with the right key name and secret and not yet expired at 1001, so that the
  // missing join permission is what gets it refused.
  const auto no_join = idp::sign_hs256("s3cret", {{"iss", "APIkey"}, {"sub", "x"}, {"exp", 2000},
                                                 {"video", {{"room", grant.room}, {"roomJoin", false}}}});
  EXPECT_FALSE(verify_livekit_token("APIkey", "s3cret", no_join, 1001)) << "no join grant";
}

TEST(LiveKitToken, RoomNamesAreStablePerRoomAndDistinct) {
  EXPECT_EQ(livekit_room_name("!a:x"), livekit_room_name("!a:x"));
  EXPECT_NE(livekit_room_name("!a:x"), livekit_room_name("!b:x"));
  // regex_match has to cover the whole string: the prefix and exactly 20 URL-safe characters, 28
  // in all. The Matrix id itself, with its "!" and ":", can't appear in it.
  EXPECT_TRUE(std::regex_match(livekit_room_name("!a:x"), std::regex("velmora-[A-Za-z0-9_-]{20}")));
}

}  // namespace
}  // namespace devstack::backend
