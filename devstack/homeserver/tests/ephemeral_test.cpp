// Typing notices, read receipts and the unread count derived from them; presence.
#include "fixture.hpp"

namespace devstack::homeserver::testing {
namespace {

using Ephemeral = Homeserver;

TEST_F(Ephemeral, TypingEndsAtItsTimeout) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  // Bob sets his own typing state for 3000 ms. The test moves the clock by hand, so no real
  // waiting is involved.
  ASSERT_EQ(put("/rooms/" + enc(room) + "/typing/" + enc(bob.user_id), bob, {{"typing", true}, {"timeout", 3000}}).code(), 200);
  EXPECT_EQ(hs().typing_users(room), std::vector<std::string>{bob.user_id});
  // One millisecond past the 3000 ms timeout, enough for the notice to lapse without bob sending
  // "typing": false.
  clock_->advance_ms(3001);
  EXPECT_TRUE(hs().typing_users(room).empty());
  // Typing in a room one is not in, or for someone else, is refused.
  auto carol = user("carol");
  // Carol names herself, so the only ground for this 403 is that she is not in the room. In the
  // next request bob is a member, and the ground is that he names alice.
  EXPECT_EQ(put("/rooms/" + enc(room) + "/typing/" + enc(carol.user_id), carol, {{"typing", true}}).code(), 403);
  EXPECT_EQ(put("/rooms/" + enc(room) + "/typing/" + enc(alice.user_id), bob, {{"typing", true}}).code(), 403);
}

TEST_F(Ephemeral, AFirstSyncCarriesTypingOnlyForRoomsWhereSomeoneTyped) {
  auto alice = user("alice"), bob = user("bob");
  auto quiet = shared_room(alice, bob), busy = shared_room(alice, bob);
  ASSERT_EQ(put("/rooms/" + enc(busy) + "/typing/" + enc(bob.user_id), bob, {{"typing", true}, {"timeout", 30000}}).code(), 200);
  auto first = sync(alice);
  ASSERT_EQ(first.code(), 200);
  // Gives the user list of the room's m.typing event, or a null value when there is no such event.
  // That keeps "no event" apart from "an event with an empty list", and the quiet room must have
  // no event.
  auto typing_of = [&](const std::string& room) {
    for (auto& e : first.body["rooms"]["join"][room]["ephemeral"]["events"])
      if (e["type"] == "m.typing") return e["content"]["user_ids"];
    return json();
  };
  EXPECT_TRUE(typing_of(quiet).is_null());
  EXPECT_EQ(typing_of(busy), json::array({bob.user_id}));
}

TEST_F(Ephemeral, OwnReadReceiptBringsTheUnreadCountDown) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  send_text(alice, room, "een");
  // Sent with put rather than send_text because it needs m.mentions. It is the one message that
  // should raise the highlight count.
  auto mention = put("/rooms/" + enc(room) + "/send/m.room.message/m1", alice,
                     {{"msgtype", "m.text"}, {"body", "bob?"}, {"m.mentions", {{"user_ids", {bob.user_id}}}}});
  auto last = send_text(alice, room, "drie");
  send_text(bob, room, "eigen berichten tellen niet");

  // Runs a fresh sync without a since token on each call, so the numbers are the room's current
  // totals and not a change since an earlier sync. Alice's three messages give 3, one of them a
  // highlight, and bob's own message adds nothing.
  auto counts = [&] { return sync(bob).body["rooms"]["join"][room]["unread_notifications"]; };
  EXPECT_EQ(counts()["notification_count"], 3);
  EXPECT_EQ(counts()["highlight_count"], 1);

  // Taken before bob sends any receipt, so that alice's incremental sync further down has to
  // deliver them.
  std::string since = sync(alice).body["next_batch"];
  // The mention is the second of alice's three messages. Reading up to it covers the first two and
  // leaves only the third, hence a count of 1.
  ASSERT_EQ(post("/rooms/" + enc(room) + "/receipt/m.read/" + enc(mention.body["event_id"]), bob).code(), 200);
  EXPECT_EQ(counts()["notification_count"], 1);
  ASSERT_EQ(post("/rooms/" + enc(room) + "/read_markers", bob, {{"m.fully_read", last}, {"m.read", last}}).code(), 200);
  EXPECT_EQ(counts()["notification_count"], 0);
  EXPECT_EQ(counts()["highlight_count"], 0);
  // An older receipt does not move the marker back.
  ASSERT_EQ(post("/rooms/" + enc(room) + "/receipt/m.read/" + enc(mention.body["event_id"]), bob).code(), 200);
  EXPECT_EQ(counts()["notification_count"], 0);

  // Alice sees bob's public receipt on the last message.
  auto eph = sync(alice, "?since=" + since).body["rooms"]["join"][room]["ephemeral"]["events"];
  bool found = false;
  // Receipt content is keyed by event ID, then receipt type, then user. Looking under the last
  // message also shows that the older receipt sent afterwards did not take its place.
  for (auto& e : eph)
    if (e["type"] == "m.receipt") found = e["content"][last]["m.read"].contains(bob.user_id);
  EXPECT_TRUE(found);
  EXPECT_EQ(post("/rooms/" + enc(room) + "/receipt/m.read/%24unknown", bob).code(), 404);
}

TEST_F(Ephemeral, PresenceIsSharedWithRoomMembersOnly) {
  auto alice = user("alice"), bob = user("bob"), carol = user("carol");
  shared_room(alice, bob);
  ASSERT_EQ(put("/presence/" + enc(bob.user_id) + "/status", bob, {{"presence", "online"}, {"status_msg", "lunch"}}).code(), 200);
  // True only if a presence event from bob arrives with the status text he set. The offline
  // parameter keeps the sync itself from marking the reader as online.
  auto has_bob = [&](const User& who) {
    json events = sync(who, "?set_presence=offline").body["presence"]["events"];
    for (auto& e : events)
      if (e["sender"] == bob.user_id) return e["content"].value("status_msg", "") == "lunch";
    return false;
  };
  EXPECT_TRUE(has_bob(alice));
  EXPECT_FALSE(has_bob(carol));
  EXPECT_EQ(put("/presence/" + enc(bob.user_id) + "/status", bob, {{"presence", "busy"}}).code(), 400);
}

}  // namespace
}  // namespace devstack::homeserver::testing
