/*
 * Answers the signalling connections of LiveKit clients without carrying any media. A WebSocket
 * request and its validate request go through the same admission check, which turns the token in
 * the query into a call grant and a conversation, or into a refusal. An admitted WebSocket is
 * recorded in the database, accepted and then closed as soon as it opens. With test controls on, a
 * further route lists the recorded connections.
 */
#include "calls/calls.hpp"

#include "backend/backend.hpp"
#include "backend/livekit_token.hpp"
#include "core/error.hpp"

#include <spdlog/spdlog.h>

namespace devstack::calls {
namespace {

using core::Request;
using core::Response;
using Status = core::http::status;

// What a passed check yields: the identity and LiveKit room from the token, and the conversation
// that this room stands for.
struct Admission {
  backend::CallGrant grant;
  std::string room_id;
};

// Checks a connection's token as the media server would, plus that the holder is
// still a member of the conversation. The refusal texts are what the LiveKit client
// shows: it reads them from the validate endpoint after a refused upgrade.
std::variant<Admission, Response> admit(core::Stack& stack, homeserver::Service& homeserver, const Request& req) {
  const auto& s = stack.settings();
  const auto token = req.query_param("access_token");
  if (!token || token->empty()) return Response::text("no access token", "text/plain; charset=utf-8", Status::unauthorized);
  // Expiry is judged by the stack's clock, so a test with a manual clock can let a token run out.
  const auto grant = backend::verify_livekit_token(s.livekit_api_key, s.livekit_api_secret, *token, stack.clock().now_s());
  if (!grant) return Response::text("invalid token", "text/plain; charset=utf-8", Status::unauthorized);
  // The token names the LiveKit room, while membership is kept per conversation, so the name has
  // to be mapped back before the next check.
  const auto room_id = backend::room_for_call(stack, grant->room);
  if (!room_id) return Response::text("requested room does not exist", "text/plain; charset=utf-8", Status::not_found);
  // Asked again at each connection because a token outlives a membership: someone who has left the
  // conversation is refused even if the token hasn't expired.
  if (!homeserver.is_joined(*room_id, grant->identity))
    return Response::text("participant is not a member of this room", "text/plain; charset=utf-8", Status::forbidden);
  return Admission{*grant, *room_id};
}

class NoMediaSession final : public core::WebSocketHandler {
 public:
  // The upgrade itself succeeds, and the client learns from the close reason that there is no
  // media. Code 1000 is a normal closure, not an error.
  void on_open(std::shared_ptr<core::WebSocketPeer> peer) override { peer->close(1000, kNoMedia); }
};

}  // namespace

void add_schema(core::Schema& schema) {
  // One row per admitted WebSocket; refused attempts and validate requests leave none. The rising
  // id gives the order in which connections came in.
  schema.add("calls", 1, R"(
    CREATE TABLE calls_connections (
      id INTEGER PRIMARY KEY,
      identity TEXT NOT NULL,
      livekit_room TEXT NOT NULL,
      room_id TEXT NOT NULL,
      path TEXT NOT NULL,
      at_ms INTEGER NOT NULL);
  )");
}

// The handlers keep references to the stack and the homeserver, so both must outlive the router's
// use of them.
void add_routes(core::Stack& stack, homeserver::Service& homeserver) {
  auto& router = stack.router();
  // The router asks for no sign-in on these routes, since the token comes in the query string. A
  // handler added with these options has to call admit() itself.
  const core::RouteOptions plain{.auth = core::Auth::none, .body = core::Body::none, .family = core::Family::plain};

  /// WebSocket /rtc and /rtc/v1 (LiveKit signalling, v1 first, v0 as the client's fallback)
  for (const std::string path : {"/rtc", "/rtc/v1"}) {
    // `path` is captured by value because the loop variable is gone by the time a client connects.
    router.websocket(path, plain, [&stack, &homeserver, path](Request& req) -> core::WebSocketAcceptResult {
      auto result = admit(stack, homeserver, req);
      // Returning a Response in place of a handler refuses the upgrade with that status and text.
      if (auto* refusal = std::get_if<Response>(&result)) return std::move(*refusal);
      const auto& admitted = std::get<Admission>(result);
      stack.db()
          .query("INSERT INTO calls_connections (identity, livekit_room, room_id, path, at_ms) VALUES (?,?,?,?,?)")
          .bind(admitted.grant.identity, admitted.grant.room, admitted.room_id, path, stack.clock().now_ms())
          .exec();
      spdlog::info("calls: {} connected to {} (no media here)", admitted.grant.identity, admitted.grant.room);
      return std::make_shared<NoMediaSession>();
    });

    /// GET /rtc/validate and /rtc/v1/validate
    router.get(path + "/validate", plain, [&stack, &homeserver](Request& req) -> core::Reply {
      // The same check as for the WebSocket, so a client refused there finds the matching reason
      // here. Nothing is recorded.
      auto result = admit(stack, homeserver, req);
      if (auto* refusal = std::get_if<Response>(&result)) return std::move(*refusal);
      return Response::text("success");
    });
  }

  /// GET /_devstack/test/calls/connections
  // Test control: who connected to which call, oldest first.
  if (!stack.settings().test_controls) return;
  // Registered only with test controls on. A route added below the early return above would be
  // absent without them too.
  router.get("/_devstack/test/calls/connections",
             {.auth = core::Auth::none, .body = core::Body::none, .family = core::Family::backend},
             [&stack](Request&) -> core::Reply {
               auto list = core::json::array();
               // The columns are read by position below, so a change to this list must be matched
               // in the col() numbers.
               auto q = stack.db().query(
                   "SELECT identity, livekit_room, room_id, path, at_ms FROM calls_connections ORDER BY id");
               while (q.step())
                 list.push_back({{"identity", q.col(0).getString()},
                                 {"roomName", q.col(1).getString()},
                                 {"roomId", q.col(2).getString()},
                                 {"path", q.col(3).getString()},
                                 {"at", q.col(4).getInt64()}});
               return Response::json(list);
             });
}

void seed_demo(core::Stack&) {}

}  // namespace devstack::calls
