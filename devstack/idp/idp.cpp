// Placeholder until the idp role is written: registers nothing.
#include "idp.hpp"

namespace devstack::idp {

void add_schema(core::Schema&) {}
void add_routes(core::Stack&) {}
void seed_demo(core::Stack&) {}

}  // namespace devstack::idp
