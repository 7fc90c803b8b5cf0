// media role of the local stack: registration entry points called by main.cpp.
#pragma once

#include "../core/stack.hpp"

namespace devstack::media {

void add_schema(core::Schema& schema);
void add_routes(core::Stack& stack);
void seed_demo(core::Stack& stack);

}  // namespace devstack::media
