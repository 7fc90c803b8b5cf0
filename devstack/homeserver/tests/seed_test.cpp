// The demo seed: what the client needs to show every feature, written once per data file.
#include "backend/catalog.hpp"
#include "fixture.hpp"


namespace devstack::homeserver::testing {
namespace {

using Seed = Homeserver;

TEST_F(Seed, DemoRoomsExerciseTheClient) {
  // Set before seeding, because the sign-in at the end expects the seeded accounts to have this
  // password.
  stack_->settings().seed_password = "demo-wachtwoord";
  homeserver::seed_demo(*stack_, *hs_);
  homeserver::seed_demo(*stack_, *hs_);  // a second start adds nothing

  // Opens a session directly for the account the seed made, so the room checks do not depend on
  // password login.
  auto alice = hs_->new_session("@alice:velmora.local", "test");
  User a{alice.user_id, alice.access_token, alice.device_id};
  auto s = sync(a, R"(?filter={"room":{"timeline":{"limit":1}}})").body;
  auto rooms = s["rooms"]["join"];
  EXPECT_EQ(rooms.size(), 5u);

  // Classified rooms at ordinals 3 and 5, with the catalogue's code, label, colour and rules.
  auto catalogue = backend::catalog_levels("nl");
  // Filled just for codes found in the catalogue. A room with an unknown code skips the
  // comparisons below, so the check on this set is what exposes it.
  std::set<int> ordinals;
  int meetings = 0, history = 0;
  for (auto& [room_id, room] : rooms.items()) {
    auto state = hs().room_state(room_id, Viewer{a.user_id, a.device_id});
    for (auto& e : state) {
      if (e["type"] == "eu.velmora.classification") {
        auto c = e["content"];
        for (auto& level : catalogue) {
          if (level["code"] != c["level"]) continue;
          ordinals.insert(level["ordinal"].get<int>());
          EXPECT_EQ(c["levelLabel"], level["label"]);
          EXPECT_EQ(c["color"], level["color"]);
          EXPECT_EQ(c["archiveRequired"], level["archivingRequired"]);
          EXPECT_EQ(c["federationAllowed"], level["federationAllowed"]);
          EXPECT_EQ(c["retentionDays"], level["retentionDays"]);
        }
        // For example, 2000-01-01T00:00:00.000Z has 24 characters.
        EXPECT_EQ(c["timestamp"].get<std::string>().size(), 24u) << "ISO 8601 with milliseconds";
      }
      if (e["type"] == "eu.velmora.meeting") {
        ++meetings;
        EXPECT_EQ(e["state_key"], e["content"]["meeting_id"]);
        EXPECT_EQ(e["content"]["status"], "scheduled");
        // Both are text in the same fixed-width UTC form, so alphabetical order is order in time.
        // The comparison uses the test's clock.
        EXPECT_GT(e["content"]["start_time"].get<std::string>(), core::iso8601_utc(clock_->now_ms())) << "upcoming";
      }
    }
    auto page = hs().messages(room_id, Viewer{a.user_id, a.device_id}, std::nullopt, "b", 1000);
    // Keeps the longest history of the rooms, as one long room is enough for paging. The template
    // argument turns the size into an int so both operands have one type.
    history = std::max<int>(history, page["chunk"].size());
  }
  EXPECT_EQ(ordinals, (std::set<int>{3, 5}));
  EXPECT_EQ(meetings, 1);
  EXPECT_GT(history, 100) << "enough history to page back several times";
  ASSERT_EQ(s["account_data"]["events"][0]["type"], "m.direct");
  // The content of m.direct is keyed by the other user's id.
  EXPECT_TRUE(s["account_data"]["events"][0]["content"].contains("@bob:velmora.local"));

  // Seed users sign in with the seed password; bridge bots exist.
  EXPECT_EQ(hs().login_password("bob", "demo-wachtwoord", "", "t").user_id, "@bob:velmora.local");
  EXPECT_TRUE(hs().user_exists("@whatsappbot:velmora.local"));
}

}  // namespace
}  // namespace devstack::homeserver::testing
