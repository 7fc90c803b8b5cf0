/*
 * Lets the backend act on a Synapse homeserver: it signs users in and looks up accounts and room
 * members. User sign-in goes through a short-lived JWT signed with a shared secret, while lookups
 * need the token of a server admin account, which admin_token registers or signs in on first use
 * and keeps in admin_token_. admin_get wraps each lookup and renews that token once if it is
 * refused. Statuses a caller wants to handle itself are passed to ask as a list.
 */
#include "backend/remote/synapse.hpp"

#include "backend/remote/upstream.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "idp/jose.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace devstack::backend::remote {
namespace {

using core::Error;
using core::ErrorKind;
using core::http::verb;

constexpr const char* kServer = "homeserver";
constexpr std::int64_t kLoginTokenLifetime = 60;
// Answers outside 2xx that a request expects and handles itself (kept out of the coroutines'
// expressions: GCC 12 cannot hold an initializer list across co_await).
const std::vector<int> kRateLimited{429};
const std::vector<int> kRefused{400};
const std::vector<int> kNotApplied{400, 403, 429};
const std::vector<int> kMissing{404};
const std::vector<int> kNoSuchRoom{400, 404};

std::string hex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0xf];
  }
  return out;
}

// Login and registration answers share this shape, so both go through here; a missing or
// non-string field throws before it is read.
homeserver::Session session_of(const HttpResponse& answer) {
  const auto body = answer.json();
  if (!body.is_object() || !body.contains("user_id") || !body["user_id"].is_string() ||
      !body.contains("access_token") || !body["access_token"].is_string() || !body.contains("device_id") ||
      !body["device_id"].is_string())
    throw upstream_error(kServer, "login answer without user_id, access_token and device_id");
  return {body["user_id"].get<std::string>(), body["device_id"].get<std::string>(),
          body["access_token"].get<std::string>()};
}

// A body that is not a JSON object gives an empty code, which matches no known error.
std::string errcode(const HttpResponse& answer) {
  const auto body = answer.json();
  return body.is_object() ? body.value("errcode", "") : "";
}

}  // namespace

// Only lowercase letters, digits and ._=-/+ pass, with 1 to 200 characters: anna.b passes, Anna
// and an empty name do not. Uppercase is refused rather than folded, so two realm names that
// differ in case cannot end up as one account.
bool valid_localpart(std::string_view localpart) {
  if (localpart.empty() || localpart.size() > 200) return false;
  for (const char c : localpart)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::string_view("._=-/+").find(c) != std::string_view::npos))
      return false;
  return true;
}

core::json jwt_login_request(std::string_view secret, const std::string& localpart, std::int64_t now_s,
                             const std::string& device_display_name) {
  // The token is made for one immediate login, so it may be short-lived: signed at 1000, it
  // expires at 1060.
  const auto token = idp::sign_hs256(secret, {{"sub", localpart}, {"iat", now_s}, {"exp", now_s + kLoginTokenLifetime}});
  return {{"type", "org.matrix.login.jwt"}, {"token", token}, {"initial_device_display_name", device_display_name}};
}

std::string registration_mac(std::string_view secret, std::string_view nonce, std::string_view user,
                             std::string_view password, bool admin) {
  // Synapse computes the same MAC, so the order of the fields and the NUL between them must match
  // exactly. The NULs also keep ab + c apart from a + bc. The final word carries no NUL, and the
  // 20-byte SHA-1 result becomes 40 hex digits.
  std::string message;
  message.append(nonce).push_back('\0');
  message.append(user).push_back('\0');
  message.append(password).push_back('\0');
  message.append(admin ? "admin" : "notadmin");
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &len))
    throw std::runtime_error("openssl: HMAC-SHA1");
  return hex(out.data(), len);
}

Task<homeserver::Session> SynapseHomeserver::jwt_login(std::string localpart) {
  const auto url = config_.base_url + "/_matrix/client/v3/login";
  auto request = jwt_login_request(config_.jwt_secret, localpart, clock_.now_s(), config_.device_display_name);
  const auto answer = co_await ask(kServer, http_.post_json(url, std::move(request)), kRateLimited);
  // A rate limit passes with time, so it gets its own error kind instead of counting as a
  // homeserver failure.
  if (answer.status == 429) throw Error(ErrorKind::limit_exceeded, "Too many sign-ins, try again shortly");
  co_return session_of(answer);
}

// Registers first and falls back to JWT login when the name is taken, so it works on a new
// homeserver as well as after a restart. Nothing is cached until one of the two succeeds, so a
// failure is tried afresh on the next call.
Task<std::string> SynapseHomeserver::admin_token() {
  if (!admin_token_.empty()) co_return admin_token_;
  const auto base = config_.base_url + "/_synapse/admin/v1/register";
  const auto nonce = (co_await ask(kServer, http_.get(base))).json();
  if (!nonce.is_object() || !nonce.contains("nonce") || !nonce["nonce"].is_string())
    throw upstream_error(kServer, "registration nonce missing");
  // The password is never used again (the account signs in through JWT login), so it is
  // random and forgotten.
  const auto password = core::random_token(32);
  const auto& localpart = config_.admin_localpart;
  const core::json request{{"nonce", nonce["nonce"]},
                           {"username", localpart},
                           {"password", password},
                           {"admin", true},
                           {"mac", registration_mac(config_.registration_secret, nonce["nonce"].get<std::string>(),
                                                    localpart, password, true)}};
  const auto registered = co_await ask(kServer, http_.post_json(base, request), kRefused);
  std::string token;
  if (registered.status == 200) {
    token = session_of(registered).access_token;
    spdlog::info("registered the backend's homeserver account @{}:{}", localpart, config_.server_name);
  } else if (errcode(registered) == "M_USER_IN_USE") {
    token = (co_await jwt_login(localpart)).access_token;
  } else {
    throw upstream_error(kServer, "registration refused: " + registered.body.substr(0, 200));
  }
  admin_token_ = token;
  co_return token;
}

Task<HttpResponse> SynapseHomeserver::admin_get(std::string url, std::vector<int> also) {
  auto token = co_await admin_token();
  // 401 must come back as an answer here, or the retry below could not happen.
  also.push_back(401);
  auto answer = co_await ask(kServer, http_.get(url, token), also);
  if (answer.status != 401) co_return answer;
  // The admin session was ended at the homeserver: sign in again, once.
  admin_token_.clear();
  token = co_await admin_token();
  // Removes the 401 added above, so a second refusal goes to ask as an unexpected status instead
  // of being returned as an answer.
  also.pop_back();
  co_return co_await ask(kServer, http_.get(url, token), also);
}

Task<homeserver::Session> SynapseHomeserver::provision_session(std::string localpart, std::string display_name) {
  // The backend's own account is a server admin: no realm user may sign in as it.
  if (!valid_localpart(localpart) || localpart == config_.admin_localpart)
    throw Error(ErrorKind::forbidden, "This user name cannot be used on the homeserver");
  const std::string user_id = "@" + localpart + ":" + config_.server_name;
  const auto user_url = config_.base_url + "/_synapse/admin/v2/users/" + core::percent_encode(user_id);
  // Must come before the login, which creates a missing account: afterwards a 404 could no longer
  // reveal a first use.
  const auto known = co_await admin_get(user_url, kMissing);
  auto session = co_await jwt_login(localpart);
  if (known.status == 404 && !display_name.empty() && display_name != localpart) {
    // Synapse names a new account after its localpart; the realm knows the person's name.
    const auto url =
        config_.base_url + "/_matrix/client/v3/profile/" + core::percent_encode(session.user_id) + "/displayname";
    core::Headers headers;
    headers["Authorization"] = "Bearer " + session.access_token;
    headers["Content-Type"] = "application/json";
    core::json body;
    body["displayname"] = display_name;
    // The session is already good, so a refused display name is only logged. An account that
    // existed before keeps the name it has.
    const auto set = co_await ask(kServer, http_.send(verb::put, url, std::move(headers), body.dump()), kNotApplied);
    if (set.status != 200) spdlog::warn("display name of {} not set: HTTP {}", session.user_id, set.status);
  }
  co_return session;
}

Task<bool> SynapseHomeserver::is_joined(std::string room_id, std::string user_id) {
  // Room ids start with !; an alias such as #hall:example.org is answered with false and no
  // request.
  if (!room_id.starts_with('!')) co_return false;
  const auto url = config_.base_url + "/_synapse/admin/v1/rooms/" + core::percent_encode(room_id) + "/members";
  const auto answer = co_await admin_get(url, kNoSuchRoom);
  if (answer.status != 200) co_return false;
  const auto body = answer.json();
  if (!body.is_object() || !body.contains("members") || !body["members"].is_array())
    throw upstream_error(kServer, "room members answer without members");
  // The comparison is exact and on full ids, so user_id must be @anna:example.org, not anna.
  for (const auto& member : body["members"])
    if (member.is_string() && member.get<std::string>() == user_id) co_return true;
  co_return false;
}

}  // namespace devstack::backend::remote
