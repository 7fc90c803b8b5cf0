// Call tokens for the media server, only for members of the conversation.
#include "backend/internal.hpp"
#include "backend/livekit_token.hpp"

namespace devstack::backend {

namespace {

// In seconds, 21600 in all, to match the now_s() clock reading it is passed with.
constexpr std::int64_t kCallTokenLifetime = 6 * 3600;  // LiveKit's own default

/// POST /api/livekit/token
Task<core::Response> livekit_token(Context& context, core::Request& req) {
  const auto room_id = required_text(req.json_body, "roomId");
  const auto& user_id = req.user().user_id;
  // Comes before the insert and the signing, so a caller outside the room leaves no row and gets
  // no token.
  if (!co_await context.homeserver().is_joined(room_id, user_id))
    throw core::Error(core::ErrorKind::forbidden, "Not a member of this room");
  auto& stack = context.stack;
  // The derived room name goes into the token, the table and the answer; all three must agree.
  const CallGrant grant{user_id, livekit_room_name(room_id)};
  // Lets room_for_call find the Matrix room again. Later calls in the same room meet the existing
  // row, which OR IGNORE keeps.
  stack.db()
      .query("INSERT OR IGNORE INTO backend_call_rooms (livekit_room, room_id) VALUES (?,?)")
      .bind(grant.room, room_id)
      .exec();
  const auto& s = stack.settings();
  co_return core::Response::json(
      {{"token", issue_livekit_token(s.livekit_api_key, s.livekit_api_secret, grant, stack.clock().now_s(),
                                     kCallTokenLifetime)},
       {"roomName", grant.room}});
}

}  // namespace

void add_call_routes(const std::shared_ptr<Context>& context) {
  add_endpoint(context, core::http::verb::post, "/api/livekit/token", core::Body::json, livekit_token);
}

}  // namespace devstack::backend
