// backend role of the local stack: registration entry points called by main.cpp.
#pragma once

#include "../core/stack.hpp"
#include "../homeserver/service.hpp"

namespace devstack::backend {

void add_schema(core::Schema& schema);
void add_routes(core::Stack& stack, homeserver::Service& homeserver);
void seed_demo(core::Stack& stack, homeserver::Service& homeserver);

}  // namespace devstack::backend
