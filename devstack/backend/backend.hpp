// Velmora backend role: the REST service under /api (catalogue, audit, Matrix
// sessions, call tokens, bridges and pairing), authenticated with the realm's tokens.
#pragma once

#include "backend/ports.hpp"
#include "core/stack.hpp"
#include "homeserver/service.hpp"

#include <memory>
#include <optional>
#include <string>

namespace devstack::backend {

// Where the backend checks tokens and provisions Matrix sessions.
struct Services {
  std::shared_ptr<TokenVerifier> tokens;
  std::shared_ptr<Homeserver> homeserver;
  // Routes under /_devstack/test that let a test decide what the simulated bridge answers.
  bool test_controls = false;
};

void add_schema(core::Schema& schema);
// Every /api route wants a realm access token; an endpoint sees the caller's Matrix user id
// (from `preferred_username`) as `user_id` and the verified token claims as `claims`.
void add_routes(core::Stack& stack, Services services);
// The local stack: the in-process realm and homeserver, with the test controls.
void add_routes(core::Stack& stack, homeserver::Service& homeserver);
// The bridges every deployment of the backend offers: WhatsApp and Signal (active),
// Telegram (inactive). Kept when they exist.
void seed_bridges(core::Stack& stack);
// The bridges and one bridged WhatsApp conversation of alice.
void seed_demo(core::Stack& stack, homeserver::Service& homeserver);

// The Matrix room a LiveKit room name was issued for, if any.
std::optional<std::string> room_for_call(core::Stack& stack, const std::string& livekit_room);

}  // namespace devstack::backend
