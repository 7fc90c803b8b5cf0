// The alias directory and the canonical alias rule: an alias in m.room.canonical_alias must point to the room.
#include "fixture.hpp"

namespace devstack::homeserver::testing {
namespace {

using Aliases = Homeserver;

// Joined to a localpart to form a full alias, so "#team" becomes "#team:velmora.local". It has to
// agree with the server name the stack runs under, which the lookup below also expects in
// "servers".
const std::string server = ":velmora.local";

// Wraps the content in a one-event array, the shape that "initial_state" takes in /createRoom. The
// state key is empty, which is why the paths that read this state back end in a slash.
json canonical(const json& content) {
  return json::array({{{"type", "m.room.canonical_alias"}, {"state_key", ""}, {"content", content}}});
}

TEST_F(Aliases, RoomAliasNameCreatesAnAliasThatResolvesAndBecomesTheCanonicalAlias) {
  auto alice = user("alice");
  auto room = create_room(alice, {{"name", "Team"}, {"room_alias_name", "team"}});

  // The alias has to be percent-encoded, because a bare '#' would start the URL fragment and cut
  // the path short.
  auto resolved = get("/directory/room/" + enc("#team" + server), alice);
  ASSERT_EQ(resolved.code(), 200) << resolved.raw;
  EXPECT_EQ(resolved.body["room_id"], room);
  EXPECT_EQ(resolved.body["servers"], json::array({"velmora.local"}));
  auto state = get("/rooms/" + enc(room) + "/state/m.room.canonical_alias/", alice);
  EXPECT_EQ(state.body["alias"], "#team" + server) << state.raw;

  auto unknown = get("/directory/room/" + enc("#elders" + server), alice);
  EXPECT_EQ(unknown.code(), 404);
  EXPECT_EQ(unknown.body["errcode"], "M_NOT_FOUND");
}

TEST_F(Aliases, CreateRoomRefusesTakenInvalidAndUnknownAliases) {
  auto alice = user("alice"), bob = user("bob");
  // Claims #team for alice's room first. Both the "taken alias" row and the "canonical alias of
  // another room" row depend on it, and bob sends the requests so that his own room list can be
  // checked afterwards.
  create_room(alice, {{"room_alias_name", "team"}});
  struct Case {
    const char* what;
    json body;
    const char* errcode;
  };
  // Every row expects status 400, so a row holds only its errcode. In the last row #own is free
  // and valid by itself; the unknown alt alias alone makes the request fail, which is what gives
  // the check on #own after the loop its meaning.
  const Case cases[] = {
      {"taken alias", {{"room_alias_name", "team"}}, "M_ROOM_IN_USE"},
      {"space in the localpart", {{"room_alias_name", "my team"}}, "M_INVALID_PARAM"},
      {"colon in the localpart", {{"room_alias_name", "team:elsewhere"}}, "M_INVALID_PARAM"},
      {"canonical alias nobody created", {{"initial_state", canonical({{"alias", "#made-up" + server}})}}, "M_BAD_ALIAS"},
      {"canonical alias of another room", {{"initial_state", canonical({{"alias", "#team" + server}})}}, "M_BAD_ALIAS"},
      {"unknown alt alias", {{"room_alias_name", "own"}, {"initial_state", canonical({{"alias", "#own" + server}, {"alt_aliases", {"#other" + server}}})}}, "M_BAD_ALIAS"},
  };
  for (const auto& c : cases) {
    auto r = post("/createRoom", bob, c.body);
    EXPECT_EQ(r.code(), 400) << c.what << ": " << r.raw;
    EXPECT_EQ(r.body["errcode"], c.errcode) << c.what;
  }
  // A refused room leaves nothing behind: no room for bob, and the alias it asked for is still free.
  EXPECT_EQ(get("/joined_rooms", bob).body["joined_rooms"], json::array());
  EXPECT_EQ(get("/directory/room/" + enc("#own" + server), bob).code(), 404);
}

TEST_F(Aliases, InitialStateMayNameTheAliasTheRoomCreates) {
  auto alice = user("alice");
  // The event names #team in the same request that creates it, so the alias must already count as
  // this room's when the initial state is checked. It is used both as the main alias and as an alt
  // alias, since both are validated.
  auto room = create_room(alice, {{"room_alias_name", "team"},
                                  {"initial_state", canonical({{"alias", "#team" + server}, {"alt_aliases", {"#team" + server}}})}});
  auto state = get("/rooms/" + enc(room) + "/state/m.room.canonical_alias/", alice);
  EXPECT_EQ(state.body["alt_aliases"], json::array({"#team" + server})) << state.raw;
}

TEST_F(Aliases, CanonicalAliasStateMustPointToTheRoom) {
  auto alice = user("alice");
  auto room = create_room(alice, {{"room_alias_name", "team"}});
  create_room(alice, {{"room_alias_name", "other"}});
  struct Case {
    const char* what;
    json content;
    int code;
  };
  // The rows run in order against one room. #other belongs to a room that alice also created, so
  // its refusal rests on the room the alias points to and not on who made it. Empty content names
  // no alias at all and is accepted as a removal.
  const Case cases[] = {
      {"unknown alias", {{"alias", "#made-up" + server}}, 400},
      {"alias of another room", {{"alias", "#other" + server}}, 400},
      {"unknown alt alias", {{"alias", "#team" + server}, {"alt_aliases", {"#made-up" + server}}}, 400},
      {"own alias", {{"alias", "#team" + server}}, 200},
      {"removal", json::object(), 200},
  };
  for (const auto& c : cases) {
    auto r = put("/rooms/" + enc(room) + "/state/m.room.canonical_alias/", alice, c.content);
    EXPECT_EQ(r.code(), c.code) << c.what << ": " << r.raw;
    // Only the refused rows have an errcode to compare.
    if (c.code == 400) EXPECT_EQ(r.body["errcode"], "M_BAD_ALIAS") << c.what;
  }
}

}  // namespace
}  // namespace devstack::homeserver::testing
