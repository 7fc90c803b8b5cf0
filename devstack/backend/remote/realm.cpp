/*
 * Decides whether a realm access token is good now, going from cheap checks to network ones.
 * verify reads the key id, runs discover and fetch_keys only when needed, checks signature and
 * claims, and last asks session_active. Endpoints, keys and recent session answers are kept in the
 * verifier and shared by its calls, so a co_await is a point where another call may change them.
 */
#include "backend/remote/realm.hpp"

#include "backend/remote/upstream.hpp"
#include "core/log.hpp"
#include "core/random.hpp"

namespace devstack::backend::remote {
namespace {

constexpr std::size_t kMaxCachedSessions = 10000;
constexpr const char* kServer = "identity provider";
// Userinfo's answers for a token whose session has ended.
const std::vector<int> kSessionEnded{401, 403};

bool names_client(const core::json& claims, const std::string& client_id) {
  if (claims.value("azp", "") == client_id) return true;
  const auto aud = claims.find("aud");
  if (aud == claims.end()) return false;
  if (aud->is_string()) return aud->get<std::string>() == client_id;
  if (aud->is_array())
    for (const auto& a : *aud)
      if (a.is_string() && a.get<std::string>() == client_id) return true;
  return false;
}

bool non_empty_text(const core::json& claims, const char* name) {
  const auto it = claims.find(name);
  return it != claims.end() && it->is_string() && !it->get<std::string>().empty();
}

bool same_subject(const core::json& userinfo, const core::json& claims) {
  return userinfo.is_object() && userinfo.value("sub", "") == claims.value("sub", "");
}

}  // namespace

bool accepted_claims(const core::json& claims, const RealmConfig& realm) {
  return claims.is_object() && claims.value("iss", "") == realm.issuer &&
         // ID tokens carry the client as audience too; only access tokens open the API.
         claims.value("typ", "") == "Bearer" && names_client(claims, realm.client_id) && non_empty_text(claims, "sub") &&
         non_empty_text(claims, "preferred_username");
}

Task<void> RealmTokenVerifier::discover() {
  const auto url = config_.issuer + "/.well-known/openid-configuration";
  const auto doc = (co_await ask(kServer, http_.get(url))).json();
  // A discovery document must name the issuer it was fetched for (OpenID Connect Discovery 4.3).
  if (!doc.is_object() || doc.value("issuer", "") != config_.issuer || !non_empty_text(doc, "jwks_uri") ||
      !non_empty_text(doc, "userinfo_endpoint"))
    throw upstream_error(kServer, "discovery document does not match the issuer");
  // Parsed only for the throw: a URL that the client would refuse is rejected before either member
  // is set, so jwks_uri_ stays empty and the next verify runs discovery again.
  parse_url(doc["jwks_uri"].get<std::string>());
  parse_url(doc["userinfo_endpoint"].get<std::string>());
  jwks_uri_ = doc["jwks_uri"];
  userinfo_uri_ = doc["userinfo_endpoint"];
}

Task<void> RealmTokenVerifier::fetch_keys() {
  // Stamped before the request, so that a failed fetch also counts: after one at 0 ms, an unknown
  // key id gets no new fetch until 10000 ms at the default interval.
  keys_fetched_ms_ = clock_.now_ms();
  const auto set = (co_await ask(kServer, http_.get(jwks_uri_))).json();
  if (!set.is_object() || !set.contains("keys") || !set["keys"].is_array())
    throw upstream_error(kServer, "key set without keys");
  std::map<std::string, idp::RsaKey> keys;
  for (const auto& jwk : set["keys"]) {
    // Keycloak also publishes encryption keys and other algorithms; only RS256 signing keys count.
    if (!jwk.is_object() || jwk.value("kty", "") != "RSA" || jwk.value("use", "sig") != "sig" ||
        jwk.value("alg", "RS256") != "RS256" || !non_empty_text(jwk, "kid"))
      continue;
    try {
      keys.emplace(jwk["kid"].get<std::string>(), idp::RsaKey::from_jwk(jwk));
    } catch (const std::invalid_argument& e) {
      spdlog::warn("identity provider key {} skipped: {}", jwk["kid"].get<std::string>(), e.what());
    }
  }
  // Swapped in whole only after parsing, so a failed fetch keeps the old keys and a good one drops
  // those no longer published.
  keys_ = std::move(keys);
}

Task<bool> RealmTokenVerifier::session_active(const std::string& token, const core::json& claims) {
  const auto key = core::sha256(token);
  const auto now = clock_.now_ms();
  if (const auto it = active_until_ms_.find(key); it != active_until_ms_.end()) {
    if (it->second > now) co_return true;
    active_until_ms_.erase(it);
  }
  const auto answer = co_await ask(kServer, http_.get(userinfo_uri_, token), kSessionEnded);
  if (answer.status != 200) co_return false;
  // The answer must be about the same user, or it says nothing about this token's session.
  if (!same_subject(answer.json(), claims)) co_return false;
  // Expired entries are swept only when the map is full. If it stays full, the answer is not
  // cached and the same token is asked about again next time.
  if (active_until_ms_.size() >= kMaxCachedSessions)
    std::erase_if(active_until_ms_, [now](const auto& entry) { return entry.second <= now; });
  // now was read before the request, so time on the network counts against the TTL: asked at 1000
  // with 5000 ms, the entry ends at 6000.
  if (active_until_ms_.size() < kMaxCachedSessions) active_until_ms_[key] = now + config_.session_check_ttl.count();
  co_return true;
}

Task<std::optional<core::json>> RealmTokenVerifier::verify(std::string token) {
  // The header is not yet verified here; it only picks the key, and pinning RS256 stops a token
  // from choosing its own algorithm.
  const auto header = idp::jwt_header(token);
  if (!header || header->value("alg", "") != "RS256" || !non_empty_text(*header, "kid")) co_return std::nullopt;
  const auto kid = (*header)["kid"].get<std::string>();
  if (jwks_uri_.empty()) co_await discover();
  if (!keys_.contains(kid) &&
      (!keys_fetched_ms_ || clock_.now_ms() - *keys_fetched_ms_ >= config_.key_refresh_interval.count()))
    co_await fetch_keys();
  // key points into keys_, which another call's fetch_keys may replace, so it must not be used
  // after the next co_await.
  const auto key = keys_.find(kid);
  if (key == keys_.end()) co_return std::nullopt;
  auto jwt = idp::verify_rs256(key->second, token, clock_.now_s());
  if (!jwt || !accepted_claims(jwt->claims, config_)) co_return std::nullopt;
  if (!co_await session_active(token, jwt->claims)) co_return std::nullopt;
  co_return std::move(jwt->claims);
}

}  // namespace devstack::backend::remote
