// Matrix homeserver role: the Client-Server API subset the client and matrix-js-sdk use.
#pragma once

#include "../core/stack.hpp"
#include "service.hpp"

#include <memory>

namespace devstack::homeserver {

void add_schema(core::Schema& schema);

class Homeserver;

// Registers the Client-Server API routes and the `Auth::matrix` authenticator; returns the
// service the other roles use. The object lives as long as the stack.
std::unique_ptr<Service> install(core::Stack& stack);

// Demo rooms and users (alice, bob, carol, bridge bots) — idempotent across restarts.
void seed_demo(core::Stack& stack, Service& service);

}  // namespace devstack::homeserver
