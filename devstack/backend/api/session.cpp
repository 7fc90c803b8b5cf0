// Matrix sessions for signed-in users, and the sign-in audit trail.
#include "backend/internal.hpp"
#include "core/clock.hpp"

namespace devstack::backend {
namespace {

using core::Error;
using core::ErrorKind;
using core::Request;
using core::Response;

/// POST /api/auth/matrix-token
Task<Response> matrix_token(Context& context, Request& req) {
  const auto& claims = req.user().claims;
  // Read without a check because authenticate has already taken this claim as a string to build
  // the caller's id; a token without it does not get this far.
  const auto username = claims["preferred_username"].get<std::string>();
  // The display name falls back to the username when the token has no name claim.
  const auto session = co_await context.homeserver().provision_session(username, claims.value("name", username));
  co_return Response::json(
      {{"userId", session.user_id}, {"accessToken", session.access_token}, {"deviceId", session.device_id}});
}

/// POST /api/audit/login
Task<Response> audit_login(Context& context, Request& req) {
  const auto user_id = required_text(req.json_body, "userId");
  // The trail must say who really signed in: a caller reports only itself.
  if (user_id != req.user().user_id) throw Error(ErrorKind::forbidden, "userId does not belong to the signed-in user");
  // Read once, so the stored at_ms and the recordedAt in the answer are the same moment.
  const auto now = context.stack.clock().now_ms();
  // A missing sub claim is stored as an empty string, since the subject column does not accept
  // NULL.
  context.stack.db()
      .query("INSERT INTO backend_audit_logins (user_id, subject, at_ms) VALUES (?,?,?)")
      .bind(user_id, req.user().claims.value("sub", ""), now)
      .exec();
  co_return Response::json({{"userId", user_id}, {"recordedAt", core::iso8601_utc(now)}}, core::http::status::created);
}

}  // namespace

// The session route reads no body: whose session it is follows from the token alone.
void add_session_routes(const std::shared_ptr<Context>& context) {
  add_endpoint(context, core::http::verb::post, "/api/auth/matrix-token", core::Body::none, matrix_token);
  add_endpoint(context, core::http::verb::post, "/api/audit/login", core::Body::json, audit_login);
}

}  // namespace devstack::backend
