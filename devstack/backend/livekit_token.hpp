// Access tokens in LiveKit's own format: an HS256 JWT signed with the API secret,
// `iss` = API key, `sub` = participant identity, and a `video` grant.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devstack::backend {

struct CallGrant {
  std::string identity;  // the Matrix user id
  std::string room;      // the LiveKit room name
};

// LiveKit room name for a Matrix room: stable, opaque, and free of the characters
// ("!", ":") that some LiveKit tools treat specially.
std::string livekit_room_name(std::string_view matrix_room_id);

std::string issue_livekit_token(std::string_view api_key, std::string_view api_secret, const CallGrant& grant,
                                std::int64_t now_s, std::int64_t lifetime_s);

// The grant of a token that our key signed, that has not expired and that allows
// joining one named room; nothing otherwise.
std::optional<CallGrant> verify_livekit_token(std::string_view api_key, std::string_view api_secret,
                                              std::string_view token, std::int64_t now_s);

}  // namespace devstack::backend
