// Placeholder until the media role is written: registers nothing.
#include "media.hpp"

namespace devstack::media {

void add_schema(core::Schema&) {}
void add_routes(core::Stack&) {}
void seed_demo(core::Stack&) {}

}  // namespace devstack::media
