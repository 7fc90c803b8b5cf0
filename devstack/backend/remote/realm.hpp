// Realm access tokens checked against the identity provider over HTTP: the signature by the
// realm's published keys (JWKS), the claims, and at the userinfo endpoint with the caller's
// own token that the sign-in session has not ended.
#pragma once

#include "backend/ports.hpp"
#include "backend/remote/http_client.hpp"
#include "core/clock.hpp"
#include "idp/jose.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace devstack::backend::remote {

struct RealmConfig {
  std::string issuer;     // "https://sso.example.org/realms/velmora", exactly as in the tokens
  std::string client_id;  // "velmora-web"
  // How long an answer "session active" from the userinfo endpoint is trusted: a sign-out
  // takes at most this long to reach the backend.
  std::chrono::milliseconds session_check_ttl{5000};
  // Unknown key ids fetch the key set again, but not more often than this, so that made-up
  // key ids cannot turn every request into a request to the identity provider.
  std::chrono::milliseconds key_refresh_interval{10000};
};

// Whether the claims of a token with a good signature and times name this realm, an access
// token (not an ID token) for the client, and a user. Throws nothing.
bool accepted_claims(const core::json& claims, const RealmConfig& realm);

class RealmTokenVerifier : public TokenVerifier {
 public:
  RealmTokenVerifier(HttpClient& http, RealmConfig config, const core::Clock& clock)
      : http_(http), config_(std::move(config)), clock_(clock) {}

  Task<std::optional<core::json>> verify(std::string token) override;

 private:
  Task<void> discover();
  Task<void> fetch_keys();
  Task<bool> session_active(const std::string& token, const core::json& claims);

  HttpClient& http_;
  RealmConfig config_;
  const core::Clock& clock_;
  std::string jwks_uri_, userinfo_uri_;
  std::map<std::string, idp::RsaKey> keys_;  // by kid
  std::optional<std::int64_t> keys_fetched_ms_;
  std::map<std::string, std::int64_t> active_until_ms_;  // by SHA-256 of the token
};

}  // namespace devstack::backend::remote
