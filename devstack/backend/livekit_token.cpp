/*
 * Signs and checks the JWTs that admit one participant to one call room; what issue_livekit_token
 * writes, verify_livekit_token reads back, given the same key and secret.
 */
#include "backend/livekit_token.hpp"

#include "core/random.hpp"
#include "idp/jose.hpp"

namespace devstack::backend {

std::string livekit_room_name(std::string_view matrix_room_id) {
  // Fifteen bytes encode to exactly 20 base64url characters with no padding, so each name is 28
  // characters long.
  return "velmora-" + core::base64url_encode(core::sha256(matrix_room_id).substr(0, 15));
}

std::string issue_livekit_token(std::string_view api_key, std::string_view api_secret, const CallGrant& grant,
                                std::int64_t now_s, std::int64_t lifetime_s) {
  // exp is an absolute time: now_s 1000 and lifetime_s 600 give 1600.
  const nlohmann::json claims{
      {"iss", api_key},
      {"sub", grant.identity},
      {"nbf", now_s},
      {"exp", now_s + lifetime_s},
      {"jti", grant.identity},
      {"video",
       {{"roomJoin", true}, {"room", grant.room}, {"canPublish", true}, {"canSubscribe", true},
        {"canPublishData", true}}},
  };
  return idp::sign_hs256(api_secret, claims);
}

std::optional<CallGrant> verify_livekit_token(std::string_view api_key, std::string_view api_secret,
                                              std::string_view token, std::int64_t now_s) {
  const auto jwt = idp::verify_hs256(api_secret, token, now_s);
  if (!jwt) return std::nullopt;
  const auto& c = jwt->claims;
  // sub must be tested as a string here because the get at the end would throw on another type.
  if (!c.contains("iss") || c["iss"] != api_key || !c.contains("sub") || !c["sub"].is_string()) return std::nullopt;
  const auto video = c.find("video");
  if (video == c.end() || !video->is_object() || video->value("roomJoin", false) != true) return std::nullopt;
  const auto room = video->find("room");
  if (room == video->end() || !room->is_string() || room->get<std::string>().empty()) return std::nullopt;
  return CallGrant{c["sub"].get<std::string>(), room->get<std::string>()};
}

}  // namespace devstack::backend
