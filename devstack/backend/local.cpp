/*
 * Wraps plain synchronous calls to the in-process stack in coroutines, so callers can co_await
 * them just like the network-backed versions.
 */
#include "backend/local.hpp"

#include "idp/idp.hpp"

namespace devstack::backend {

Task<std::optional<core::json>> LocalTokenVerifier::verify(std::string token) {
  co_return idp::verify_access_token(stack_, token);
}

Task<homeserver::Session> LocalHomeserver::provision_session(std::string localpart, std::string display_name) {
  // ensure_user comes first because the session is opened for the id it returns.
  const auto user_id = service_.ensure_user(localpart, display_name);
  co_return service_.new_session(user_id, "Velmora desktop");
}

Task<bool> LocalHomeserver::is_joined(std::string room_id, std::string user_id) {
  co_return service_.is_joined(room_id, user_id);
}

}  // namespace devstack::backend
