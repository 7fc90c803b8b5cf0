#include "homeserver.hpp"

namespace devstack::homeserver {
void add_schema(core::Schema&) {}
std::unique_ptr<Service> install(core::Stack&) { return nullptr; }
void seed_demo(core::Stack&, Service&) {}
}  // namespace devstack::homeserver
