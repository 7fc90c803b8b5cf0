// Placeholder until the backend role is written: registers nothing.
#include "backend.hpp"

namespace devstack::backend {

void add_schema(core::Schema&) {}
void add_routes(core::Stack&, homeserver::Service&) {}
void seed_demo(core::Stack&, homeserver::Service&) {}

}  // namespace devstack::backend
