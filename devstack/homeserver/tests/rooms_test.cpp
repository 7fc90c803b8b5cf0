// Rooms, events and sync semantics at the HTTP level.
#include "fixture.hpp"

#include <map>
#include <set>

namespace devstack::homeserver::testing {
namespace {

using Rooms = Homeserver;

// Keeps order and duplicates, so callers can search the list or turn it into a set. Each event
// must have a type. A section the response lacks arrives as null and gives an empty list.
std::vector<std::string> types(const json& events) {
  std::vector<std::string> out;
  for (auto& e : events) out.push_back(e["type"]);
  return out;
}

TEST_F(Rooms, InviteShowsStrippedStateThenJoinGivesStateAndTimeline) {
  auto alice = user("alice"), bob = user("bob");
  // This sync comes before the room exists, so its token predates the invite and the next sync has
  // to report the invite as a change.
  auto first = sync(bob);
  std::string since = first.body["next_batch"];
  auto room = create_room(alice, {{"name", "Overleg"}, {"topic", "Planning"}, {"invite", {bob.user_id}}});

  auto invited = sync(bob, "?since=" + since);
  ASSERT_EQ(invited.code(), 200);
  auto stripped = invited.body["rooms"]["invite"][room]["invite_state"]["events"];
  auto names = types(stripped);
  EXPECT_NE(std::find(names.begin(), names.end(), "m.room.name"), names.end());
  bool bob_invited = false;
  // Member events are told apart by their state key, because the inviter's own member event may be
  // in the stripped state too.
  for (auto& e : stripped)
    if (e["type"] == "m.room.member" && e["state_key"] == bob.user_id) bob_invited = e["content"]["membership"] == "invite";
  EXPECT_TRUE(bob_invited);

  ASSERT_EQ(post("/rooms/" + enc(room) + "/join", bob).code(), 200);
  // The token comes from the sync that showed the invite, so the create and name events are older
  // than it. They must still arrive, because for bob the joined room is new.
  auto joined = sync(bob, "?since=" + invited.body["next_batch"].get<std::string>());
  auto r = joined.body["rooms"]["join"][room];
  ASSERT_TRUE(r.is_object()) << joined.raw;
  // Newly joined: the whole state up to the timeline plus the timeline itself.
  auto state_and_timeline = types(r["state"]["events"]);
  // State and timeline are merged before the search, so the check holds wherever the server puts
  // the boundary between the two.
  for (auto& t : types(r["timeline"]["events"])) state_and_timeline.push_back(t);
  for (const char* t : {"m.room.create", "m.room.power_levels", "m.room.join_rules", "m.room.name", "m.room.topic"})
    EXPECT_NE(std::find(state_and_timeline.begin(), state_and_timeline.end(), t), state_and_timeline.end()) << t;
  // The two are alice, who created the room, and bob, who just joined.
  EXPECT_EQ(r["summary"]["m.joined_member_count"], 2);
  // Joining moves the room from one section to the other; listing it in both would leave a client
  // with a stale invite.
  EXPECT_TRUE(joined.body["rooms"]["invite"].empty());
}

TEST_F(Rooms, IncrementalSyncCarriesOnlyNewEventsAndMarksGapsAsLimited) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  // Taken after both have joined, so the joins lie before the token and the message below is the
  // one new event.
  std::string since = sync(bob).body["next_batch"];

  auto id = send_text(alice, room, "een");
  auto one = sync(bob, "?since=" + since);
  auto timeline = one.body["rooms"]["join"][room]["timeline"];
  ASSERT_EQ(timeline["events"].size(), 1u);
  EXPECT_EQ(timeline["events"][0]["event_id"], id);
  EXPECT_FALSE(timeline["limited"]);
  // The timeline skipped nothing, so there is no state change to report outside it.
  EXPECT_TRUE(one.body["rooms"]["join"][room]["state"]["events"].empty());

  // Moves the token past "een". With limit 2, of the five messages that follow, "bericht 3" and
  // "bericht 4" fit in the timeline and 0 to 2 fall in the gap.
  since = one.body["next_batch"];
  for (int i = 0; i < 5; ++i) send_text(alice, room, "bericht " + std::to_string(i));
  const std::string filter = R"({"room":{"timeline":{"limit":2}}})";
  auto gap = sync(bob, "?since=" + since + "&filter=" + enc(filter));
  timeline = gap.body["rooms"]["join"][room]["timeline"];
  ASSERT_EQ(timeline["events"].size(), 2u);
  EXPECT_TRUE(timeline["limited"]);
  // Timeline events run from old to new, so the newest message is the last of the two.
  EXPECT_EQ(timeline["events"][1]["content"]["body"], "bericht 4");
  // The gap is reachable through prev_batch.
  auto back = get("/rooms/" + enc(room) + "/messages?dir=b&limit=3&from=" + timeline["prev_batch"].get<std::string>(), bob);
  ASSERT_EQ(back.code(), 200);
  // Paging backwards gives the newest first and starts just before the timeline. The timeline
  // began at "bericht 3", so the first event here is "bericht 2"; a repeat of 3 or a jump to 1
  // would mean the token is off by one.
  EXPECT_EQ(back.body["chunk"][0]["content"]["body"], "bericht 2");

  // Nothing new: an immediate sync has no rooms.
  auto idle = sync(bob, "?since=" + gap.body["next_batch"].get<std::string>());
  EXPECT_TRUE(idle.body["rooms"]["join"].empty());
  // The token stands still when nothing happened, so a client that polls an idle server keeps the
  // same position.
  EXPECT_EQ(idle.body["next_batch"], gap.body["next_batch"]);
}

// Sends the same content three times under one transaction id: twice from one device, which must
// give one event, and once from a second device of the same account, which must give another.
TEST_F(Rooms, TransactionIdsAreIdempotentPerDevice) {
  auto alice = user("alice");
  auto room = create_room(alice);
  json content = {{"msgtype", "m.text"}, {"body", "eens"}};
  auto a = put("/rooms/" + enc(room) + "/send/m.room.message/same", alice, content);
  auto b = put("/rooms/" + enc(room) + "/send/m.room.message/same", alice, content);
  EXPECT_EQ(a.body["event_id"], b.body["event_id"]);
  // A second session for the same account has its own token and device id, so the account is the
  // same and just the device differs.
  auto s = hs_->new_session(alice.user_id, "tweede");
  User other{alice.user_id, s.access_token, s.device_id};
  auto c = put("/rooms/" + enc(room) + "/send/m.room.message/same", other, content);
  EXPECT_NE(a.body["event_id"], c.body["event_id"]);
  // Only the sending device sees its transaction id.
  auto mine = sync(alice).body["rooms"]["join"][room]["timeline"]["events"].back();
  // The second device sent last, so the final timeline event is its message in both syncs. The two
  // views of that one event should differ in the transaction id.
  auto theirs = sync(other).body["rooms"]["join"][room]["timeline"]["events"].back();
  EXPECT_FALSE(mine["unsigned"].contains("transaction_id"));
  EXPECT_EQ(theirs["unsigned"]["transaction_id"], "same");
}

TEST_F(Rooms, PowerLevelsGateStateAndLevelChanges) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  // The path ends in a slash, which leaves the state key empty. The room id is captured by
  // reference, so each call goes to the same room.
  auto state = [&](const User& who, const std::string& type, json content) {
    return put("/rooms/" + enc(room) + "/state/" + type + "/", who, std::move(content));
  };

  // Bob has level 0 and this state event needs 50. The message checked below has to name both
  // numbers, while a plain text message from the same user still goes through.
  auto refused = state(bob, "eu.velmora.classification", {{"level", "DEPV"}});
  EXPECT_EQ(refused.code(), 403);
  EXPECT_EQ(refused.body["errcode"], "M_FORBIDDEN");
  EXPECT_NE(refused.body["error"].get<std::string>().find("user_level (0) < send_level (50)"), std::string::npos);
  EXPECT_EQ(send_text(bob, room, "berichten mag wel").empty(), false);

  // A state event replaces the earlier content whole, so each variant starts from the complete
  // current levels and changes one user's entry.
  json levels = get("/rooms/" + enc(room) + "/state/m.room.power_levels/", alice).body;
  struct Case { const char* what; const User* who; json change; int status; };
  json bob_self_promotes = levels; bob_self_promotes["users"][bob.user_id] = 100;
  json bob_demotes_alice = levels; bob_demotes_alice["users"][alice.user_id] = 0;
  json alice_promotes_bob = levels; alice_promotes_bob["users"][bob.user_id] = 50;
  // Order matters: the two refused changes run while bob is still at 0, and alice's change, which
  // lifts him to 50, comes last because the checks after the loop rely on it.
  const Case cases[] = {
      {"a member cannot raise their own level", &bob, bob_self_promotes, 403},
      {"a member cannot lower an admin", &bob, bob_demotes_alice, 403},
      {"an admin can raise a member", &alice, alice_promotes_bob, 200},
  };
  // The cases run against one room, so an accepted change stays in force for what follows. The
  // case text is printed on failure, as the status alone would not tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(state(*c.who, "m.room.power_levels", c.change).code(), c.status) << c.what;

  // With 50, bob may now set the classification, and reads it back.
  EXPECT_EQ(state(bob, "eu.velmora.classification", {{"level", "DEPV"}}).code(), 200);
  EXPECT_EQ(get("/rooms/" + enc(room) + "/state/eu.velmora.classification/", bob).body["level"], "DEPV");
  // Built from the levels now in force, so carol's entry is the one difference: 75, which is above
  // bob's own 50.
  json bob_over_limit = alice_promotes_bob; bob_over_limit["users"]["@carol:velmora.local"] = 75;
  EXPECT_EQ(state(bob, "m.room.power_levels", bob_over_limit).code(), 403) << "cannot grant above own level";
  // State keys naming another user belong to that user.
  EXPECT_EQ(put("/rooms/" + enc(room) + "/state/m.custom/" + enc(alice.user_id), bob, json::object()).code(), 403);
}

TEST_F(Rooms, RedactionStripsContentByTheRulesAndNeedsTheLevel) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  auto message = send_text(alice, room, "geheim");
  // The state endpoint returns the content without an event id. Sending the same levels again
  // yields an event whose id is known and whose content is known in full, so it can be redacted
  // and compared.
  auto levels = get("/rooms/" + enc(room) + "/state/m.room.power_levels/", alice).body;
  auto levels_id = put("/rooms/" + enc(room) + "/state/m.room.power_levels/", alice, levels).body["event_id"].get<std::string>();

  // Bob did not send the message and has level 0, below the 50 that redacting another user's event
  // takes here.
  auto denied = put("/rooms/" + enc(room) + "/redact/" + enc(message) + "/r1", bob, {{"reason", "weg"}});
  EXPECT_EQ(denied.code(), 403);
  EXPECT_NE(denied.body["error"].get<std::string>().find("user_level (0) < redact_level (50)"), std::string::npos);

  struct Case { std::string event_id; json kept; };
  json kept_levels = levels;
  // These top-level keys do not survive redaction of a power levels event. Erasing a key that is
  // not there does nothing, so the list may name keys the default levels lack.
  for (const char* dropped : {"invite", "historical", "notifications"}) kept_levels.erase(dropped);
  // A message keeps nothing, so its content becomes an empty object, while power levels keep the
  // keys that authorisation depends on.
  const Case cases[] = {{message, json::object()}, {levels_id, kept_levels}};
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each redaction its own transaction id, x1 and x2, so the second cannot be
    // taken for a repeat of the first.
    auto r = put("/rooms/" + enc(room) + "/redact/" + enc(c.event_id) + "/x" + std::to_string(++n), alice, {{"reason", "opruimen"}});
    ASSERT_EQ(r.code(), 200) << r.raw;
    // Read back as bob, who neither sent nor redacted the event, to show that the stripped form is
    // what other members get.
    auto e = get("/rooms/" + enc(room) + "/event/" + enc(c.event_id), bob);
    EXPECT_EQ(e.body["content"], c.kept);
    EXPECT_EQ(e.body["unsigned"]["redacted_because"]["event_id"], r.body["event_id"]);
    EXPECT_EQ(e.body["unsigned"]["redacted_because"]["content"]["reason"], "opruimen");
  }
  // The id decodes to "$nope", which no event has, so even a user with the level to redact gets
  // not found.
  EXPECT_EQ(put("/rooms/" + enc(room) + "/redact/%24nope/x9", alice).code(), 404);
}

// /sync writes its events from the stored text; /event builds them from the parsed row. The two
// must agree for every kind of event, for the sending device and for any other.
TEST_F(Rooms, SyncGivesEveryEventAsTheEventEndpointDoes) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  auto secret = send_text(alice, room, "geheim");
  // The quotes and accented letters need care when JSON is written out, so a slip in copying the
  // stored text would show up as a difference.
  auto topic = put("/rooms/" + enc(room) + "/state/m.room.topic/", alice, {{"topic", "Planning \"Q1\" \u00e9\u00e8"}});
  ASSERT_EQ(topic.code(), 200);
  // Replacing the topic gives the newer event a prev_content to compare.
  ASSERT_EQ(put("/rooms/" + enc(room) + "/state/m.room.topic/", alice, {{"topic", "Tweede"}}).code(), 200);
  // Covers two members at once: the redaction carries redacts and the redacted message carries
  // redacted_because.
  ASSERT_EQ(put("/rooms/" + enc(room) + "/redact/" + enc(secret) + "/r1", alice, {{"reason", "weg"}}).code(), 200);
  send_text(bob, room, "regel\nmet \\ tekens en \u263a");
  auto alice_elsewhere = user("alice");  // the same account on another device

  // Collects the optional members that were actually met. Without it the comparison could pass on
  // a room that happens to contain none of them.
  std::set<std::string> kinds;
  // Transaction ids depend on the device, so the sending device, another user and another device
  // of the sender each get their own pass.
  for (const auto& viewer : {alice, bob, alice_elsewhere}) {
    auto r = sync(viewer, "?filter=" + enc(R"({"room":{"timeline":{"limit":50}}})"));
    ASSERT_EQ(r.code(), 200) << r.raw;
    auto section = r.body["rooms"]["join"][room];
    for (const char* part : {"state", "timeline"}) {
      for (auto event : section[part]["events"]) {
        auto single = get("/rooms/" + enc(room) + "/event/" + enc(event["event_id"].get<std::string>()), viewer);
        ASSERT_EQ(single.code(), 200) << single.raw;
        // Sync groups events under their room and leaves the id out of each one, whereas the
        // single event carries it.
        single.body.erase("room_id");
        // Both sides are parsed JSON, so key order and the way characters are escaped make no
        // difference, but values and missing keys do.
        EXPECT_EQ(event, single.body) << viewer.user_id << " on " << viewer.device_id;
        for (const char* key : {"redacts", "state_key"})
          if (event.contains(key)) kinds.insert(key);
        for (const char* key : {"prev_content", "redacted_because", "transaction_id"})
          if (event["unsigned"].contains(key)) kinds.insert(key);
      }
    }
  }
  // Every optional member was there to compare.
  EXPECT_EQ(kinds, (std::set<std::string>{"prev_content", "redacted_because", "redacts", "state_key", "transaction_id"}));
}

TEST_F(Rooms, BackwardPaginationEndsAtTheStartOfTheRoom) {
  auto alice = user("alice");
  auto room = create_room(alice, {{"name", "Archief"}});
  for (int i = 0; i < 25; ++i) send_text(alice, room, std::to_string(i));

  std::vector<json> seen;
  // Empty for the first request, which then has no from parameter and starts at the newest event.
  std::optional<std::string> from;
  int pages = 0;
  for (;;) {
    auto r = get("/rooms/" + enc(room) + "/messages?dir=b&limit=10" + (from ? "&from=" + *from : ""), alice);
    ASSERT_EQ(r.code(), 200) << r.raw;
    // Bounds the loop: should the server keep handing out an end token, the test fails at the
    // tenth page and does not run forever. The 25 messages and the creation events fit in fewer
    // pages of 10.
    ASSERT_LT(++pages, 10);
    for (auto& e : r.body["chunk"]) seen.push_back(e);
    // The absence of end is the signal that the start of the room was reached; its value is
    // otherwise the from of the next page.
    if (!r.body.contains("end")) break;
    from = r.body["end"];
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back()["type"], "m.room.create");
  // Messages are numbered 0 to 24 and come newest first, so the first one seen is "24" and the
  // create event is the last.
  EXPECT_EQ(seen.front()["content"]["body"], "24");
  std::set<std::string> ids;
  for (auto& e : seen) ids.insert(e["event_id"]);
  // A set drops duplicates, so equal sizes prove that no page boundary repeated an event.
  EXPECT_EQ(ids.size(), seen.size()) << "no event twice";

  // Without a from token, the forward direction starts at the oldest event. More than three events
  // exist, so an end token must be given.
  auto forward = get("/rooms/" + enc(room) + "/messages?dir=f&limit=3", alice);
  EXPECT_EQ(forward.body["chunk"][0]["type"], "m.room.create");
  EXPECT_TRUE(forward.body.contains("end"));
}

TEST_F(Rooms, LeavingShowsInLeaveAndForgettingHidesTheRoom) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  // Taken while bob is still a member, so that leaving counts as a change after this token.
  std::string since = sync(bob).body["next_batch"];
  ASSERT_EQ(post("/rooms/" + enc(room) + "/leave", bob).code(), 200);
  auto left = sync(bob, "?since=" + since);
  ASSERT_TRUE(left.body["rooms"]["leave"].contains(room)) << left.raw;
  EXPECT_FALSE(left.body["rooms"]["join"].contains(room));
  // After leaving, later messages stay unseen.
  send_text(alice, room, "na vertrek");
  auto history = get("/rooms/" + enc(room) + "/messages?dir=b&limit=50", bob);
  ASSERT_EQ(history.code(), 200);
  // State events in the page have no body, so a default is supplied for them.
  for (auto& e : history.body["chunk"]) EXPECT_NE(e["content"].value("body", ""), "na vertrek");
  EXPECT_EQ(put("/rooms/" + enc(room) + "/send/m.room.message/late", bob, {{"body", "mag niet"}}).code(), 403);

  ASSERT_EQ(post("/rooms/" + enc(room) + "/forget", bob).code(), 200);
  // The filter asks for left rooms explicitly, so the room's absence is due to forgetting and not
  // to the sync leaving such rooms out.
  auto full = sync(bob, R"(?filter={"room":{"include_leave":true}})");
  EXPECT_FALSE(full.body["rooms"]["leave"].contains(room));
  EXPECT_EQ(post("/rooms/" + enc(room) + "/forget", alice).code(), 400) << "a joined member cannot forget";
}

TEST_F(Rooms, ProfileChangesFollowIntoMemberEvents) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  std::string since = sync(alice).body["next_batch"];
  ASSERT_EQ(put("/profile/" + enc(bob.user_id) + "/displayname", bob, {{"displayname", "Bob B."}}).code(), 200);
  // Bob may change his own profile but not alice's. This refused request must also leave no event
  // behind, which the size check below confirms.
  EXPECT_EQ(put("/profile/" + enc(alice.user_id) + "/displayname", bob, {{"displayname", "x"}}).code(), 403);
  auto s = sync(alice, "?since=" + since);
  auto events = s.body["rooms"]["join"][room]["timeline"]["events"];
  // Nobody sent anything to the room: the one event is the member event that the profile change
  // produced.
  ASSERT_EQ(events.size(), 1u) << s.raw;
  EXPECT_EQ(events[0]["content"]["displayname"], "Bob B.");
  // The replaced member event still held the earlier name, which lets a client show the change
  // from "bob" to "Bob B.".
  EXPECT_EQ(events[0]["unsigned"]["prev_content"]["displayname"], "bob");
}

TEST_F(Rooms, CreateRoomAppliesPresetsAndDirectInvites) {
  auto alice = user("alice"), bob = user("bob");
  auto room = create_room(alice, {{"preset", "trusted_private_chat"}, {"is_direct", true}, {"invite", {bob.user_id}}});
  auto levels = get("/rooms/" + enc(room) + "/state/m.room.power_levels/", alice).body;
  EXPECT_EQ(levels["users"][bob.user_id], 100) << "trusted_private_chat gives invitees the creator's level";
  // The member event is read through the room's state with the invitee as state key. It must carry
  // the is_direct flag given at creation, as that is where an invitee can learn of it.
  auto member = get("/rooms/" + enc(room) + "/state/m.room.member/" + enc(bob.user_id), alice).body;
  EXPECT_EQ(member["membership"], "invite");
  EXPECT_EQ(member["is_direct"], true);
  EXPECT_EQ(get("/rooms/" + enc(room) + "/state/m.room.join_rules/", alice).body["join_rule"], "invite");
  // An invitee without an account fails the whole request as not found, while an unknown preset
  // name below is a bad request.
  EXPECT_EQ(post("/createRoom", alice, {{"invite", {"@niemand:velmora.local"}}}).code(), 404);
  EXPECT_EQ(post("/createRoom", alice, {{"preset", "open_bar"}}).code(), 400);
}

TEST_F(Rooms, PowerLevelOverrideReplacesTopLevelKeysAsSynapseDoes) {
  auto alice = user("alice"), bob = user("bob");
  // Starts from the server's own defaults because the override replaces the events map whole;
  // sending just the call entry would drop the protection that the name check below depends on.
  json events = default_event_levels();
  events["eu.velmora.call"] = 0;
  auto room = create_room(alice, {{"invite", {bob.user_id}}, {"power_level_content_override", {{"events", events}, {"kick", 75}}}});
  ASSERT_EQ(post("/rooms/" + enc(room) + "/join", bob).code(), 200);
  auto levels = get("/rooms/" + enc(room) + "/state/m.room.power_levels/", alice).body;
  EXPECT_EQ(levels["events"], events);
  EXPECT_EQ(levels["kick"], 75);
  EXPECT_EQ(levels["ban"], 50) << "keys the override leaves out keep their defaults";
  // One body serves both event types, so the level needed for the type is what decides the result.
  // Bob has 0: the call type asks for 0 and passes, the room name asks for more and is refused.
  auto state = [&](const std::string& type) {
    return put("/rooms/" + enc(room) + "/state/" + type + "/", bob, {{"name", "x"}, {"active", true}}).code();
  };
  EXPECT_EQ(state("eu.velmora.call"), 200) << "opened to members";
  EXPECT_EQ(state("m.room.name"), 403) << "still protected";

  // An `events` map of its own replaces the defaults whole, as Synapse's shallow update does.
  auto bare = create_room(alice, {{"power_level_content_override", {{"events", {{"eu.velmora.call", 0}}}}}});
  EXPECT_FALSE(get("/rooms/" + enc(bare) + "/state/m.room.power_levels/", alice).body["events"].contains("m.room.power_levels"));
}

TEST_F(Rooms, StateFilterLeavesOutTheTypesItExcludesInlineAndStored) {
  auto alice = user("alice"), bob = user("bob");
  auto room = create_room(alice, {{"name", "Overleg"}, {"topic", "Planning"}, {"invite", {bob.user_id}}});
  ASSERT_EQ(post("/rooms/" + enc(room) + "/join", bob).code(), 200);
  send_text(alice, room, "een");
  // The queries all use a timeline limit of 1, so the last message fills the timeline and the
  // room's state lands in the state section. Types go into a set because several members give the
  // same type.
  auto state_types = [&](const std::string& query) {
    auto r = sync(bob, query);
    EXPECT_EQ(r.code(), 200) << r.raw;
    auto names = types(r.body["rooms"]["join"][room]["state"]["events"]);
    return std::set<std::string>(names.begin(), names.end());
  };
  // Mixes an exact type, a star pattern and a number. The number cannot match a type and must be
  // passed over without failing the request or disabling the other entries.
  const json filter = {{"room", {{"timeline", {{"limit", 1}}}, {"state", {{"not_types", {"m.room.join_rules", "m.room.history_*", 7}}}}}}};

  auto all = state_types("?filter=" + enc(R"({"room":{"timeline":{"limit":1}}})"));
  ASSERT_TRUE(all.count("m.room.join_rules") && all.count("m.room.history_visibility")) << "the room has what the filter removes";
  auto inline_filtered = state_types("?filter=" + enc(filter.dump()));
  // Derived from the unfiltered answer, so the test need not list each type a new room gets, and
  // it also catches a filter that removes too much.
  auto expected = all;
  expected.erase("m.room.join_rules");
  expected.erase("m.room.history_visibility");
  EXPECT_EQ(inline_filtered, expected);

  // The same filter saved on the server and named by its id must give the same result as the one
  // sent inline.
  auto stored = post("/user/" + enc(bob.user_id) + "/filter", bob, filter);
  ASSERT_EQ(stored.code(), 200);
  EXPECT_EQ(state_types("?filter=" + enc(stored.body["filter_id"].get<std::string>())), expected);

  // A list of the types wanted, with `not_types` taking precedence.
  auto only = state_types("?filter=" + enc(R"({"room":{"timeline":{"limit":1},"state":{"types":["m.room.*"],"not_types":["m.room.member"]}}})"));
  // Both types match "m.room.*". So does m.room.member, which is left out because the exclusion
  // wins.
  EXPECT_TRUE(only.count("m.room.name") && only.count("m.room.create"));
  EXPECT_FALSE(only.count("m.room.member"));
}

TEST_F(Rooms, StateIsTheRoomsStateAtTheStartOfTheTimeline) {
  auto alice = user("alice");
  auto room = create_room(alice, {{"name", "Oud"}});
  send_text(alice, room, "een");
  // ASSERT inside a lambda returns from the lambda and not from the test, so a failed state change
  // is reported but the test runs on.
  auto set_state = [&](const std::string& type, const json& content) {
    ASSERT_EQ(put("/rooms/" + enc(room) + "/state/" + type + "/", alice, content).code(), 200);
  };
  set_state("m.room.name", {{"name", "Nieuw"}});
  set_state("m.room.topic", {{"topic", "Eerste onderwerp"}});
  send_text(alice, room, "twee");

  // For each timeline length: the name and topic the state holds, "" where the state has none.
  struct Case {
    int limit;
    std::string name, topic;
  };
  // The room ends with the new name, the topic and "twee". Limit 1 shows "twee", so the state has
  // both changes. Limit 2 also shows the topic, so the state has none yet. Limit 3 also shows the
  // rename, so the state still says "Oud". Using the current state instead would apply a change
  // before the timeline reaches it.
  for (const auto& c : std::vector<Case>{{1, "Nieuw", "Eerste onderwerp"}, {2, "Nieuw", ""}, {3, "Oud", ""}}) {
    auto r = sync(alice, "?filter=" + enc(json{{"room", {{"timeline", {{"limit", c.limit}}}}}}.dump()));
    ASSERT_EQ(r.code(), 200) << r.raw;
    // Looking up an absent key in the map gives an empty string, which matches the way the cases
    // write "no such state".
    std::map<std::string, std::string> seen;
    for (auto& e : r.body["rooms"]["join"][room]["state"]["events"]) {
      if (e["type"] == "m.room.name") seen["name"] = e["content"]["name"];
      if (e["type"] == "m.room.topic") seen["topic"] = e["content"]["topic"];
    }
    EXPECT_EQ(seen["name"], c.name) << "limit " << c.limit;
    EXPECT_EQ(seen["topic"], c.topic) << "limit " << c.limit;
  }
}

// Whose member events a room's state carries in a sync or a page of history.
std::set<std::string> member_keys(const json& events) {
  // A set, because a user can have several member events in one page and the question is just
  // whose are present.
  std::set<std::string> out;
  for (auto& e : events)
    if (e["type"] == "m.room.member") out.insert(e["state_key"]);
  return out;
}

TEST_F(Rooms, LazyLoadedMembersAreTheSendersTheViewerAndTheHeroesOfAnUnnamedRoom) {
  auto alice = user("alice"), bob = user("bob"), carol = user("carol"), dave = user("dave"), erin = user("erin");
  auto group = create_room(alice, {{"name", "Overleg"}, {"invite", {bob.user_id, carol.user_id, dave.user_id}}});
  for (auto* who : {&bob, &carol, &dave}) ASSERT_EQ(post("/rooms/" + enc(group) + "/join", *who).code(), 200);
  // Carol's message is followed by bob's, so with a timeline limit of 1 she is not a sender in
  // view and her member event must be left out.
  send_text(carol, group, "oud");
  send_text(bob, group, "laatste");
  auto chat = create_room(alice, {{"invite", {erin.user_id}}});
  ASSERT_EQ(post("/rooms/" + enc(chat) + "/join", erin).code(), 200);
  send_text(alice, chat, "hallo");

  // Written without a leading separator so it can follow either a question mark or an ampersand.
  const std::string lazy = "filter=" + enc(R"({"room":{"timeline":{"limit":1},"state":{"lazy_load_members":true}}})");
  const std::string alice_id = alice.user_id, bob_id = bob.user_id, carol_id = carol.user_id, dave_id = dave.user_id;
  auto first = sync(alice, "?" + lazy);
  ASSERT_EQ(first.code(), 200) << first.raw;
  auto joined = first.body["rooms"]["join"];
  EXPECT_EQ(member_keys(joined[group]["state"]["events"]), (std::set<std::string>{alice_id, bob_id}));
  // The summary still counts all four members, although just two member events were sent.
  EXPECT_EQ(joined[group]["summary"]["m.joined_member_count"], 4);
  EXPECT_EQ(member_keys(joined[chat]["state"]["events"]), (std::set<std::string>{alice_id, erin.user_id}))
      << "the partner names a room without a name";
  auto eager = sync(alice, "?filter=" + enc(R"({"room":{"timeline":{"limit":1}}})")).body["rooms"]["join"][group];
  // The two missing events are those of carol and dave, who did not send the message shown.
  // Everything else in the state must remain.
  EXPECT_EQ(joined[group]["state"]["events"].size(), eager["state"]["events"].size() - 2)
      << "everything but the silent members' events";

  // Later: a member never sent before comes with their message; the viewer's own never again.
  std::string since = first.body["next_batch"];
  // Dave joined before the token, so an ordinary incremental sync has no reason to send his member
  // event; his message is what brings it.
  send_text(dave, group, "eindelijk");
  send_text(alice, chat, "nog iets");
  auto next = sync(alice, "?since=" + since + "&" + lazy);
  EXPECT_EQ(member_keys(next.body["rooms"]["join"][group]["state"]["events"]), std::set<std::string>{dave_id});
  EXPECT_TRUE(next.body["rooms"]["join"][chat]["state"]["events"].empty());
  // A gap the timeline skips: the viewer's own change in it comes too.
  ASSERT_EQ(put("/profile/" + enc(alice_id) + "/displayname", alice, {{"displayname", "Alice B."}}).code(), 200);
  // With limit 1 the timeline shows "twee". The new display name and "een" fall in the gap, so
  // alice's member event comes through the state, and bob's comes as the sender's.
  send_text(bob, group, "een");
  send_text(bob, group, "twee");
  auto gap = sync(alice, "?since=" + next.body["next_batch"].get<std::string>() + "&" + lazy).body["rooms"]["join"][group];
  EXPECT_TRUE(gap["timeline"]["limited"]);
  EXPECT_EQ(member_keys(gap["state"]["events"]), (std::set<std::string>{alice_id, bob_id}));

  // History brings its senders' member events when asked to.
  const std::string page = "/rooms/" + enc(group) + "/messages?dir=b&limit=4";
  // The four newest events are two messages by bob, alice's name change and dave's message, so
  // those three senders are expected and carol is not.
  auto history = get(page + "&filter=" + enc(R"({"lazy_load_members":true})"), alice);
  ASSERT_EQ(history.code(), 200) << history.raw;
  EXPECT_EQ(member_keys(history.body["state"]), (std::set<std::string>{alice_id, bob_id, dave_id}));
  EXPECT_TRUE(get(page, alice).body["state"].empty());
  // The filter is valid JSON but not an object, which must be answered as a bad request and not
  // ignored.
  EXPECT_EQ(get(page + "&filter=" + enc("[1]"), alice).code(), 400);

  // The whole list, as a lazy-loading client fetches it, without the members who left.
  ASSERT_EQ(post("/rooms/" + enc(group) + "/leave", dave).code(), 200);
  auto all = get("/rooms/" + enc(group) + "/members", alice).body["chunk"];
  auto current = get("/rooms/" + enc(group) + "/members?not_membership=leave", alice).body["chunk"];
  // Leaving keeps the member event with another membership, so dave is still in the full list and
  // drops out of just the filtered one.
  EXPECT_EQ(member_keys(all), (std::set<std::string>{alice_id, bob_id, carol_id, dave_id}));
  EXPECT_EQ(member_keys(current), (std::set<std::string>{alice_id, bob_id, carol_id}));
}

TEST(StateTypeFilter, MatchesTypesAndStarPatterns) {
  struct Case {
    std::string pattern, type;
    bool matches;
  };
  // A star also matches nothing, as "m.room." and the empty type show, and may stand anywhere or
  // be doubled. The last row has no "b" to find: a matcher that retried each way of dividing 200
  // letters among the stars would take far too long.
  for (const auto& c : std::vector<Case>{{"m.room.name", "m.room.name", true},
                                         {"m.room.name", "m.room.names", false},
                                         {"m.room.*", "m.room.name", true},
                                         {"m.room.*", "m.room.", true},
                                         {"m.room.*", "eu.velmora.classification", false},
                                         {"*.classification", "eu.velmora.classification", true},
                                         {"m.*.name", "m.room.name", true},
                                         {"m.*.name", "m.room.topic", false},
                                         {"*", "", true},
                                         {"**a**b", "xaxxb", true},
                                         {"*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a'), false}}) {
    // A fresh filter for each row with just the wanted types set, so no exclusion can influence
    // the answer.
    StateTypeFilter f;
    f.types = std::vector<std::string>{c.pattern};
    EXPECT_EQ(f.admits(c.type), c.matches) << c.pattern << " / " << c.type;
  }
}

}  // namespace
}  // namespace devstack::homeserver::testing
