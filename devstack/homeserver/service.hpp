// What the other roles may ask of the homeserver (the backend provisions Matrix sessions and
// checks membership for call tokens; the bridge seed creates bot rooms). Everything else is
// reached over the Client-Server API.
#pragma once

#include "../core/http.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devstack::homeserver {

struct Session {
  std::string user_id;       // "@alice:velmora.local"
  std::string device_id;
  std::string access_token;
};

class Service {
 public:
  virtual ~Service() = default;
  // "@<localpart>:<server name>". Creates the account on first use (display name defaults to the
  // localpart); returns the user id either way. Throws core::Error(bad_request) on a bad localpart.
  virtual std::string ensure_user(const std::string& localpart, const std::string& display_name = {}) = 0;
  // A new device with a fresh access token for an existing user.
  virtual Session new_session(const std::string& user_id, const std::string& device_display_name) = 0;
  virtual bool is_joined(const std::string& room_id, const std::string& user_id) = 0;
  // The user and device behind a Matrix access token, or nullopt when unknown/expired/logged out.
  virtual std::optional<core::Principal> authenticate(std::string_view access_token) = 0;

  // For seeding: act as `user_id` through the same code paths as the API.
  // `create_room` takes a createRoom request body and returns the room id.
  virtual std::string create_room(const std::string& user_id, const core::json& request) = 0;
  virtual void join(const std::string& room_id, const std::string& user_id) = 0;
  // Sends a message event (state_key absent) or a state event; returns the event id.
  // `origin_server_ts` 0 = now; seeds pass a time in the past so old history does not look new.
  virtual std::string send(const std::string& room_id, const std::string& user_id, const std::string& type,
                           const core::json& content, const std::optional<std::string>& state_key = {},
                           std::int64_t origin_server_ts = 0) = 0;
};

}  // namespace devstack::homeserver
