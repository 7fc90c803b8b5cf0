// Every role of the local stack on one Stack, in the order they build on each other. Shared by
// the program (main.cpp) and the fuzz harness, which runs the same stack in memory.
#pragma once

#include "backend/backend.hpp"
#include "calls/calls.hpp"
#include "core/stack.hpp"
#include "homeserver/homeserver.hpp"
#include "idp/idp.hpp"
#include "media/media.hpp"

#include <memory>

namespace devstack {

// Schemas, migration and routes of every role; returns the homeserver the others build on.
inline std::unique_ptr<homeserver::Service> install_roles(core::Stack& stack) {
  homeserver::add_schema(stack.schema());
  idp::add_schema(stack.schema());
  backend::add_schema(stack.schema());
  media::add_schema(stack.schema());
  calls::add_schema(stack.schema());
  stack.db().migrate(stack.schema());

  // Wiring: the homeserver first, its service is what the other roles build on.
  auto hs = homeserver::install(stack);
  idp::add_routes(stack);
  backend::add_routes(stack, *hs);
  media::add_routes(stack);
  calls::add_routes(stack, *hs);
  return hs;
}

// The demo data of every role (written once per data file).
inline void seed_roles(core::Stack& stack, homeserver::Service& hs) {
  homeserver::seed_demo(stack, hs);
  idp::seed_demo(stack);
  backend::seed_demo(stack, hs);
  media::seed_demo(stack);
  calls::seed_demo(stack);
}

}  // namespace devstack
