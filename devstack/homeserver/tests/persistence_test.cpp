// A restart on the same data file loses nothing: rooms, messages, account data, receipts, tokens,
// and sync tokens handed out before the restart keep working.
#include "fixture.hpp"

#include <filesystem>
#include <unistd.h>

namespace devstack::homeserver::testing {
namespace {

class Restart : public Homeserver {
 protected:
  Restart() : Homeserver(path()) {}
  ~Restart() override {
    hs_.reset();
    stack_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path() + suffix);
  }
  static std::string path() {
    return (std::filesystem::temp_directory_path() / ("devstack-restart-" + std::to_string(::getpid()) + ".db")).string();
  }
};

TEST_F(Restart, SameDataFileKeepsEverything) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  auto message = send_text(alice, room, "blijft bewaard");
  ASSERT_EQ(put("/user/" + enc(alice.user_id) + "/account_data/m.direct", alice, {{bob.user_id, {room}}}).code(), 200);
  ASSERT_EQ(post("/rooms/" + enc(room) + "/receipt/m.read/" + enc(message), bob).code(), 200);
  std::string since = sync(bob).body["next_batch"];
  auto before = sync(alice).body;

  open(path());  // the same file, a new process as far as the stack can tell

  auto after = sync(alice).body;
  EXPECT_EQ(after["rooms"]["join"][room]["timeline"], before["rooms"]["join"][room]["timeline"]);
  EXPECT_EQ(after["rooms"]["join"][room]["state"], before["rooms"]["join"][room]["state"]);
  EXPECT_EQ(after["account_data"], before["account_data"]);
  EXPECT_EQ(sync(bob).body["rooms"]["join"][room]["unread_notifications"]["notification_count"], 0);

  // Old tokens still work and the stream continues after the old positions.
  auto id = send_text(alice, room, "na de herstart");
  auto inc = sync(bob, "?since=" + since);
  ASSERT_EQ(inc.code(), 200) << inc.raw;
  auto events = inc.body["rooms"]["join"][room]["timeline"]["events"];
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_id"], id);
  // A transaction id used before the restart is still remembered.
  auto again = put("/rooms/" + enc(room) + "/send/m.room.message/t1", alice, {{"msgtype", "m.text"}, {"body", "blijft bewaard"}});
  EXPECT_EQ(again.body["event_id"], message);
}

TEST_F(Restart, ARefusedWriteGivesBackItsStreamPositions) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  const auto before = hs().current_stream();
  // Fails after the create, member and power level events were appended in its transaction.
  auto refused = post("/createRoom", alice, {{"name", "Nooit"}, {"initial_state", {{{"content", json::object()}}}}});
  ASSERT_EQ(refused.code(), 400) << refused.raw;
  EXPECT_EQ(hs().current_stream(), before);
  std::string since = sync(bob).body["next_batch"];

  open(path());

  std::vector<std::string> sent;
  for (int i = 0; i < 6; ++i) sent.push_back(send_text(alice, room, "bericht " + std::to_string(i)));
  auto inc = sync(bob, "?since=" + since);
  ASSERT_EQ(inc.code(), 200) << inc.raw;
  std::vector<std::string> seen;
  for (const auto& e : inc.body["rooms"]["join"][room]["timeline"]["events"]) seen.push_back(e["event_id"]);
  EXPECT_EQ(seen, sent) << "nothing skipped";
}

TEST_F(Restart, AFileFromBeforeTheAliasDirectoryKeepsItsCanonicalAliases) {
  auto alice = user("alice");
  auto room = create_room(alice, {{"room_alias_name", "team"}});
  auto other = create_room(alice);
  // Make the file look as it did before the directory: the alias state is there, the table is not.
  stack_->db().raw().exec("DROP TABLE room_aliases; UPDATE schema_version SET version = 2 WHERE component = 'homeserver'");

  open(path());

  auto resolved = get("/directory/room/" + enc("#team:velmora.local"), alice);
  ASSERT_EQ(resolved.code(), 200) << resolved.raw;
  EXPECT_EQ(resolved.body["room_id"], room);
  EXPECT_EQ(put("/rooms/" + enc(room) + "/state/m.room.canonical_alias/", alice, {{"alias", "#team:velmora.local"}}).code(), 200);
  EXPECT_EQ(put("/rooms/" + enc(other) + "/state/m.room.canonical_alias/", alice, {{"alias", "#team:velmora.local"}}).code(), 400);
}

}  // namespace
}  // namespace devstack::homeserver::testing
