// The homeserver as Synapse: Matrix sessions through JWT login (Synapse creates the account
// on its first login), membership through the admin API with the backend's own admin account.
// That account is registered once with the shared registration secret and signs in through
// JWT login afterwards, so no password of it is kept anywhere.
#pragma once

#include "backend/ports.hpp"
#include "backend/remote/http_client.hpp"
#include "core/clock.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devstack::backend::remote {

struct SynapseConfig {
  std::string base_url;     // client-server and admin API, e.g. "http://127.0.0.1:8448"
  std::string server_name;  // "velmora.local"
  std::string jwt_secret;   // Synapse's jwt_config.secret (HS256)
  std::string registration_secret;  // Synapse's registration_shared_secret
  std::string admin_localpart = "velmora-backend";
  std::string device_display_name = "Velmora desktop";
};

// A localpart that Synapse accepts for a new user: a-z, 0-9 and "._=-/+".
bool valid_localpart(std::string_view localpart);

// The body of POST /_matrix/client/v3/login that signs `localpart` in with a new device:
// type org.matrix.login.jwt, an HS256 token with `sub` = localpart, valid for a minute.
core::json jwt_login_request(std::string_view secret, const std::string& localpart, std::int64_t now_s,
                             const std::string& device_display_name);

// The `mac` of POST /_synapse/admin/v1/register: hex HMAC-SHA1 keyed with the shared secret
// over nonce, user, password and "admin" or "notadmin", separated by NUL bytes.
std::string registration_mac(std::string_view secret, std::string_view nonce, std::string_view user,
                             std::string_view password, bool admin);

class SynapseHomeserver : public Homeserver {
 public:
  SynapseHomeserver(HttpClient& http, SynapseConfig config, const core::Clock& clock)
      : http_(http), config_(std::move(config)), clock_(clock) {}

  Task<homeserver::Session> provision_session(std::string localpart, std::string display_name) override;
  Task<bool> is_joined(std::string room_id, std::string user_id) override;

 private:
  Task<homeserver::Session> jwt_login(std::string localpart);
  Task<std::string> admin_token();
  // GET with the admin account's token; an answer outside 2xx and `also` is an error.
  Task<HttpResponse> admin_get(std::string url, std::vector<int> also);
  Task<void> set_initial_display_name(homeserver::Session session, std::string localpart, std::string display_name);

  HttpClient& http_;
  SynapseConfig config_;
  const core::Clock& clock_;
  std::string admin_token_;
};

}  // namespace devstack::backend::remote
