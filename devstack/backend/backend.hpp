// Velmora backend role: the REST service under /api (catalogue, audit, Matrix
// sessions, call tokens, bridges and pairing), authenticated with the realm's tokens.
#pragma once

#include "core/stack.hpp"
#include "homeserver/service.hpp"

#include <optional>
#include <string>

namespace devstack::backend {

void add_schema(core::Schema& schema);
// Installs `Auth::backend`: the caller's Matrix user id (from `preferred_username`)
// as `user_id`, the verified token claims as `claims`.
void add_routes(core::Stack& stack, homeserver::Service& homeserver);
// Bridges WhatsApp and Signal (active) and Telegram (inactive), and one bridged
// WhatsApp conversation of alice.
void seed_demo(core::Stack& stack, homeserver::Service& homeserver);

// The Matrix room a LiveKit room name was issued for, if any.
std::optional<std::string> room_for_call(core::Stack& stack, const std::string& livekit_room);

}  // namespace devstack::backend
