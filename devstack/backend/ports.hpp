// What the backend needs of the identity provider and of the homeserver. The local stack
// answers in-process (local.hpp); the stand-alone service asks Keycloak and Synapse over
// HTTP (remote/). Both answer as coroutines on the server's io_context, so an answer that
// waits on the network never holds up other requests.
#pragma once

#include "core/http.hpp"
#include "homeserver/service.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace devstack::backend {

template <class T>
using Task = boost::asio::awaitable<T>;

class TokenVerifier {
 public:
  virtual ~TokenVerifier() = default;
  // The claims of a realm access token issued to velmora-web that is valid now and whose
  // sign-in session is still active; nothing otherwise. Throws core::Error when the identity
  // provider cannot be asked (the caller must not be let in on a guess).
  virtual Task<std::optional<core::json>> verify(std::string token) = 0;
};

class Homeserver {
 public:
  virtual ~Homeserver() = default;
  // A new device with a fresh access token for the user `localpart`, whose account is
  // created on first use with `display_name`.
  virtual Task<homeserver::Session> provision_session(std::string localpart, std::string display_name) = 0;
  virtual Task<bool> is_joined(std::string room_id, std::string user_id) = 0;
};

}  // namespace devstack::backend
