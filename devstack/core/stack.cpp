/*
 * Wires up one run: the settings are stored first, because the database path and the router's
 * origins are then read from that stored copy.
 */
#include "stack.hpp"

namespace devstack::core {

Stack::Stack(Settings settings, std::shared_ptr<Clock> clock)
    : settings_(std::move(settings)),
      clock_(std::move(clock)),
      db_(settings_.memory ? std::string{} : settings_.data_file) {
  router_.set_allowed_origins(settings_.allowed_origins);
  router_.set_family_for_prefix("/_matrix", Family::matrix);
  router_.set_family_for_prefix("/api", Family::backend);
  router_.set_family_for_prefix("/realms", Family::oauth);
}

}  // namespace devstack::core
