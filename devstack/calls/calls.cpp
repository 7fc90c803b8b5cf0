// Placeholder until the calls role is written: registers nothing.
#include "calls.hpp"

namespace devstack::calls {

void add_schema(core::Schema&) {}
void add_routes(core::Stack&) {}
void seed_demo(core::Stack&) {}

}  // namespace devstack::calls
