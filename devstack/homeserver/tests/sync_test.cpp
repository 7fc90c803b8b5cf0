// Long-polling /sync: woken by writes, answered empty at the time-out, per-user wake-ups.
#include "fixture.hpp"

namespace devstack::homeserver::testing {
namespace {

using LongPoll = Homeserver;

// Holds the outcome of one sync call. `response` stays empty for as long as the server has not
// answered, so a test must assert it before calling `body()`, which dereferences it unchecked.
struct Pending {
  std::optional<core::Response> response;
  json body() const { return json::parse(response->body); }
};

// Starts a sync request and leaves it waiting; `io` runs later.
std::shared_ptr<Pending> start(core::Stack& stack, const User& who, const std::string& query) {
  // The request goes straight to the router, with no socket in between, so target, path and parsed
  // query are each filled in by hand. `substr(1)` drops the leading question mark:
  // "?timeout=50&since=s7" is parsed as "timeout=50&since=s7". An empty query would throw here.
  core::Request req;
  req.method = http::verb::get;
  req.target = "/_matrix/client/v3/sync" + query;
  req.path = "/_matrix/client/v3/sync";
  req.query = core::parse_query(query.substr(1));
  req.headers["Authorization"] = "Bearer " + who.token;
  auto reply = stack.router().handle(req);
  auto pending = std::make_shared<Pending>();
  if (reply.immediate()) {
    pending->response = reply.response();
  } else {
    // The callback owns a share of `pending`, so the slot it writes to still exists when the
    // answer comes long after this function has returned.
    reply.deferred()->on_resolve([pending](core::Response r) { pending->response = std::move(r); });
  }
  return pending;
}

// Runs the event loop for at most the given time, on the test's own thread. The restart is needed
// because a loop that ran out of work stays stopped, and a second `run_for` would then return at
// once without handling anything.
void drain(core::Stack& stack, std::chrono::milliseconds for_how_long) {
  stack.io().restart();
  stack.io().run_for(for_how_long);
}

TEST_F(LongPoll, AWriteWakesTheWaitingMembersOnly) {
  auto alice = user("alice"), bob = user("bob"), carol = user("carol");
  auto room = shared_room(alice, bob);
  create_room(carol);  // carol shares nothing with alice
  // Both tokens are taken after the rooms exist. With older ones the room creation itself would be
  // news and the requests would be answered at once instead of waiting.
  std::string bob_since = sync(bob).body["next_batch"], carol_since = sync(carol).body["next_batch"];

  auto bob_wait = start(*stack_, bob, "?timeout=30000&since=" + bob_since);
  auto carol_wait = start(*stack_, carol, "?timeout=30000&since=" + carol_since);
  // 20 ms is far below the 30000 ms time-out, so an answer seen after a drain in this test comes
  // from a write and not from the timer.
  drain(*stack_, std::chrono::milliseconds(20));
  EXPECT_FALSE(bob_wait->response) << "nothing new yet: the request waits";

  auto id = send_text(alice, room, "wakker worden");
  drain(*stack_, std::chrono::milliseconds(20));
  ASSERT_TRUE(bob_wait->response);
  auto events = bob_wait->body()["rooms"]["join"][room]["timeline"]["events"];
  // Exactly one event: the timeline starts after bob's token and does not repeat what he has
  // already seen.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_id"], id);
  EXPECT_FALSE(carol_wait->response) << "carol is not in the room";
}

TEST_F(LongPoll, TimesOutWithAnEmptyAnswerAndTheSameToken) {
  auto alice = user("alice");
  create_room(alice);
  std::string since = sync(alice).body["next_batch"];
  auto wait = start(*stack_, alice, "?timeout=50&since=" + since);
  // 300 ms leaves ample room for the 50 ms time-out to fire on a slow machine.
  drain(*stack_, std::chrono::milliseconds(300));
  ASSERT_TRUE(wait->response);
  EXPECT_EQ(wait->response->status, http::status::ok);
  EXPECT_TRUE(wait->body()["rooms"]["join"].empty());
  // Nothing was written while waiting, so the position has not moved and the client can poll again
  // with the token it had.
  EXPECT_EQ(wait->body()["next_batch"], since);
}

TEST_F(LongPoll, AccountDataAndTypingWakeAWatcher) {
  auto alice = user("alice"), bob = user("bob");
  auto room = shared_room(alice, bob);
  std::string since = sync(alice).body["next_batch"];

  auto wait = start(*stack_, alice, "?timeout=30000&since=" + since);
  // The handler runs inside `put`, but the waiting request is only checked after the drain, which
  // gives the loop a chance to deliver the wake-up.
  ASSERT_EQ(put("/user/" + enc(alice.user_id) + "/account_data/m.direct", alice, {{bob.user_id, {room}}}).code(), 200);
  drain(*stack_, std::chrono::milliseconds(20));
  ASSERT_TRUE(wait->response);
  EXPECT_EQ(wait->body()["account_data"]["events"][0]["type"], "m.direct");

  // Continuing from the first answer's token puts the account data behind us, so only the typing
  // notice can end this second wait. The old `wait` is still readable here, because the argument
  // is built before the assignment.
  wait = start(*stack_, alice, "?timeout=30000&since=" + wait->body()["next_batch"].get<std::string>());
  ASSERT_EQ(put("/rooms/" + enc(room) + "/typing/" + enc(bob.user_id), bob, {{"typing", true}, {"timeout", 20000}}).code(), 200);
  drain(*stack_, std::chrono::milliseconds(20));
  ASSERT_TRUE(wait->response);
  auto eph = wait->body()["rooms"]["join"][room]["ephemeral"]["events"];
  ASSERT_FALSE(eph.empty());
  EXPECT_EQ(eph[0]["content"]["user_ids"], json::array({bob.user_id}));
}

TEST_F(LongPoll, AnAbandonedRequestLeavesNoWatcherBehind) {
  auto alice = user("alice");
  auto room = create_room(alice);
  std::string since = sync(alice).body["next_batch"];
  // Built by hand instead of with `start()`, because the test needs the reply itself in order to
  // abandon it and watch its lifetime.
  core::Request req;
  req.method = http::verb::get;
  req.target = "/_matrix/client/v3/sync?timeout=30000&since=" + since;
  req.path = "/_matrix/client/v3/sync";
  req.query = core::parse_query("timeout=30000&since=" + since);
  req.headers["Authorization"] = "Bearer " + alice.token;
  auto reply = stack_->router().handle(req);
  ASSERT_FALSE(reply.immediate());
  // A weak pointer observes the deferred answer without keeping it alive.
  std::weak_ptr<core::Deferred> weak = reply.deferred();
  reply.deferred()->abandon();  // what the session does when the client goes away
  // Overwriting the reply drops the test's own reference. Without this the pointer could not
  // expire, whatever the server released.
  reply = core::Response{};
  drain(*stack_, std::chrono::milliseconds(10));
  send_text(alice, room, "niemand luistert");
  drain(*stack_, std::chrono::milliseconds(10));
  EXPECT_TRUE(weak.expired()) << "the watcher was released";
}

TEST_F(LongPoll, AWaitingSyncOfASignedOutDeviceIsToldItsTokenIsGone) {
  auto alice = user("alice");
  auto second = hs_->new_session(alice.user_id, "tweede");
  // The same user on a second device, with its own token, so the two ways of losing a token can be
  // compared side by side.
  User other{alice.user_id, second.access_token, second.device_id};
  create_room(alice);
  std::string since = sync(alice).body["next_batch"];
  auto logged_out = start(*stack_, alice, "?timeout=30000&since=" + since);
  auto expired = start(*stack_, other, "?timeout=30000&since=" + since);
  drain(*stack_, std::chrono::milliseconds(10));
  ASSERT_FALSE(logged_out->response);

  // This has to come before the logout, since the call is made with alice's own token. It names
  // the second device, so her first one is still signed in afterwards.
  ASSERT_EQ(core::testing::run(*stack_, {http::verb::post, "/_devstack/test/expire-token", json{{"device_id", other.device_id}},
                                         std::nullopt, alice.token, {}}).code(), 200);
  ASSERT_EQ(post("/logout", alice).code(), 200);
  drain(*stack_, std::chrono::milliseconds(20));
  ASSERT_TRUE(logged_out->response);
  EXPECT_EQ(logged_out->response->status, http::status::unauthorized);
  EXPECT_EQ(logged_out->body()["errcode"], "M_UNKNOWN_TOKEN");
  // A real logout reports `soft_logout` false, while the expired token below reports true: only in
  // the second case may the client keep its local data and sign in again.
  EXPECT_EQ(logged_out->body()["soft_logout"], false);
  ASSERT_TRUE(expired->response);
  EXPECT_EQ(expired->body()["errcode"], "M_UNKNOWN_TOKEN");
  EXPECT_EQ(expired->body()["soft_logout"], true);
}

TEST_F(LongPoll, ASincePastTheServersPositionGetsAFullSync) {
  auto alice = user("alice");
  auto room = create_room(alice, {{"name", "Alles opnieuw"}});
  // Tokens are "s" plus a stream position. At position 12 this asks for everything since s1012,
  // which the server has not reached.
  auto full = sync(alice, "?since=s" + std::to_string(hs().current_stream() + 1000));
  ASSERT_EQ(full.code(), 200) << full.raw;
  auto timeline = full.body["rooms"]["join"][room]["timeline"]["events"];
  ASSERT_FALSE(timeline.empty());
  EXPECT_EQ(timeline[0]["type"], "m.room.create") << "the room from its start, as at first sync";
  EXPECT_EQ(full.body["next_batch"], "s" + std::to_string(hs().current_stream()));
}

TEST_F(LongPoll, ADatabaseErrorInTheTypingTimerIsLoggedAndTheServerCarriesOn) {
  auto alice = user("alice");
  auto room = create_room(alice);
  // A time-out of 0 lets the typing notice expire as soon as the loop runs. The table is renamed
  // only after this call, which must itself still succeed.
  ASSERT_EQ(put("/rooms/" + enc(room) + "/typing/" + enc(alice.user_id), alice, {{"typing", true}, {"timeout", 0}}).code(), 200);
  stack_->db().raw().exec("ALTER TABLE meta RENAME TO meta_gone");  // the expiry's write will fail
  // Read after the typing write, so the comparison below covers the expiry alone.
  const auto position = hs().current_stream();
  EXPECT_NO_THROW(drain(*stack_, std::chrono::milliseconds(50)));
  EXPECT_EQ(hs().current_stream(), position) << "the failed write gave its position back";
  stack_->db().raw().exec("ALTER TABLE meta_gone RENAME TO meta");
  EXPECT_EQ(sync(alice).code(), 200);
}

}  // namespace
}  // namespace devstack::homeserver::testing
