// Call signalling stand-in at the media server URL. It admits a LiveKit client that
// brings a valid call token for a conversation it belongs to, records who came,
// and then closes the connection with a plain statement that this stack carries
// no media: the client reaches its error path with a readable message.
#pragma once

#include "core/stack.hpp"
#include "homeserver/service.hpp"

namespace devstack::calls {

// The close reason every admitted client receives.
inline constexpr const char* kNoMedia = "Geen media beschikbaar: dit is de lokale ontwikkelomgeving zonder mediaserver";

void add_schema(core::Schema& schema);
void add_routes(core::Stack& stack, homeserver::Service& homeserver);
void seed_demo(core::Stack& stack);

}  // namespace devstack::calls
