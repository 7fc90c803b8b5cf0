/*
 * Wires the HTTP API, handing the same Homeserver to each group's registration function.
 */
#include "api/common.hpp"

namespace devstack::homeserver {

void register_routes(Homeserver& hs) {
  api::register_discovery(hs);
  api::register_account(hs);
  api::register_rooms(hs);
  api::register_sync(hs);
}

}  // namespace devstack::homeserver
