/*
 * Sets up the backend role: its tables, and one Context that the four route groups share. The
 * Context holds the stack, the token and homeserver services and the pairing sessions, so a
 * pairing begun in one request is found by the next. The tables must exist before a route runs its
 * queries.
 */
#include "backend/backend.hpp"

#include "backend/internal.hpp"
#include "backend/local.hpp"

namespace devstack::backend {

void add_schema(core::Schema& schema) {
  schema.add("backend", 1, R"(
    CREATE TABLE backend_audit_logins (
      id INTEGER PRIMARY KEY,
      user_id TEXT NOT NULL,
      subject TEXT NOT NULL,
      at_ms INTEGER NOT NULL);
    CREATE TABLE backend_call_rooms (
      livekit_room TEXT PRIMARY KEY,
      room_id TEXT NOT NULL);
    CREATE TABLE backend_bridges (
      id TEXT PRIMARY KEY,
      position INTEGER NOT NULL,
      type TEXT NOT NULL,
      name TEXT NOT NULL,
      status TEXT NOT NULL);
    CREATE TABLE backend_bridge_rooms (
      room_id TEXT PRIMARY KEY,
      bridge_id TEXT NOT NULL REFERENCES backend_bridges(id),
      external_contact_id TEXT NOT NULL,
      external_display_name TEXT,
      classification_code TEXT NOT NULL,
      archiving_enabled INTEGER NOT NULL,
      created_by TEXT NOT NULL,
      position INTEGER NOT NULL);
    CREATE TABLE backend_bridge_connections (
      user_id TEXT NOT NULL,
      platform TEXT NOT NULL,
      display_name TEXT NOT NULL,
      phone TEXT NOT NULL,
      PRIMARY KEY (user_id, platform));
  )");
}

// A body that is not a JSON object also ends in the bad_request error, because find() then returns
// end().
std::string required_text(const core::json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty())
    throw core::Error(core::ErrorKind::bad_request, std::string("Missing or invalid field: ") + name);
  return it->get<std::string>();
}

void add_routes(core::Stack& stack, Services services) {
  // Shared by the routes, so it lives exactly as long as the router.
  const auto context = std::make_shared<Context>(
      Context{stack, std::move(services), PairingSessions(stack.clock(), stack.settings().bridge_pairing_delay)});
  add_session_routes(context);
  add_catalog_routes(context);
  add_call_routes(context);
  add_bridge_routes(context);
}

// Wraps the in-process realm and homeserver in the service interfaces, then takes the same path as
// the other overload.
void add_routes(core::Stack& stack, homeserver::Service& homeserver) {
  add_routes(stack, Services{std::make_shared<LocalTokenVerifier>(stack), std::make_shared<LocalHomeserver>(homeserver),
                             stack.settings().test_controls});
}

// Reads back what the call token route stored, so a room name no token was requested for yields
// nothing.
std::optional<std::string> room_for_call(core::Stack& stack, const std::string& livekit_room) {
  auto q = stack.db().query("SELECT room_id FROM backend_call_rooms WHERE livekit_room = ?");
  q.bind(livekit_room);
  if (!q.step()) return std::nullopt;
  return q.col(0).getString();
}

}  // namespace devstack::backend
