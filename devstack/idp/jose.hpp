// JSON Web Tokens as the identity provider and the call-token issuer need them:
// RS256 for the realm's tokens (verifiable through the JWKS), HS256 for LiveKit.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace devstack::idp {

// Returns nothing for text that is not unpadded base64url (core's decoder throws).
std::optional<std::string> try_base64url_decode(std::string_view text);

// An RSA key pair for RS256. The private half never leaves the process except
// through to_pem(), which the identity provider uses to keep the realm key in its
// data file so that tokens survive a restart.
class RsaKey {
 public:
  static RsaKey generate(int bits = 2048);
  static RsaKey from_pem(std::string_view private_pem);
  // The public half only, from a JWK (kty "RSA", n, e): verifies, cannot sign.
  // Throws std::invalid_argument for anything else.
  static RsaKey from_jwk(const nlohmann::json& jwk);

  RsaKey(RsaKey&&) noexcept;
  RsaKey& operator=(RsaKey&&) noexcept;
  ~RsaKey();

  std::string to_pem() const;
  // The public key as a JWK (kty, kid, use, alg, n, e).
  nlohmann::json public_jwk() const;
  const std::string& kid() const { return kid_; }

  std::string sign(std::string_view data) const;
  bool verify(std::string_view data, std::string_view signature) const;

 private:
  struct Impl;
  explicit RsaKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string kid_;
};

struct Jwt {
  nlohmann::json header;
  nlohmann::json claims;
};

// The header of a compact JWT, unverified (to pick the key by `kid`); nothing when malformed.
std::optional<nlohmann::json> jwt_header(std::string_view token);

std::string sign_rs256(const RsaKey& key, const nlohmann::json& claims);
std::string sign_hs256(std::string_view secret, const nlohmann::json& claims);

// Splits and checks a compact JWT: its algorithm must be the expected one (no
// "none", no algorithm confusion), the signature must match and, when `now` is
// given, `exp` must lie in the future and `nbf` (if any) not. Returns nothing
// otherwise; the reason is not told to the caller on purpose.
std::optional<Jwt> verify_rs256(const RsaKey& key, std::string_view token, std::optional<long long> now);
std::optional<Jwt> verify_hs256(std::string_view secret, std::string_view token, std::optional<long long> now);

}  // namespace devstack::idp
