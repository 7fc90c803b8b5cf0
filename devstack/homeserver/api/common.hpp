// Shared bits of the Client-Server API handlers.
#pragma once

#include "../server.hpp"

namespace devstack::homeserver::api {

using core::Auth;
using core::Body;
using core::Error;
using core::ErrorKind;
using core::Reply;
using core::Request;
using core::Response;

// Gives the API handlers their common route options and the helpers that pull checked values out
// of a request. A route's options decide what its handler may use: the helpers that read r.user()
// belong on routes with Auth::matrix. Bad input is turned into a thrown Error here, so handlers
// can use the returned values directly.
inline constexpr core::RouteOptions open_route{.auth = Auth::none, .body = Body::none};
inline constexpr core::RouteOptions open_json{.auth = Auth::none, .body = Body::json};
inline constexpr core::RouteOptions authed{.auth = Auth::matrix, .body = Body::none};
inline constexpr core::RouteOptions authed_json{.auth = Auth::matrix, .body = Body::json};

inline Viewer viewer(const Request& r) { return Viewer{r.user().user_id, r.user().device_id}; }

// The whole user id must match exactly. The result is the reference r.param gave, so copy it if it
// must outlive the request.
inline const std::string& self_only(const Request& r, const std::string& param = "userId") {
  const std::string& uid = r.param(param);
  if (uid != r.user().user_id) throw Error(ErrorKind::forbidden, "Cannot act on behalf of another user");
  return uid;
}

// An empty string passes; only a missing key or another JSON type is refused.
inline std::string required_string(const core::json& body, const char* key) {
  if (!body.contains(key) || !body[key].is_string())
    throw Error(ErrorKind::bad_request, std::string("Missing or invalid '") + key + "'", "M_MISSING_PARAM");
  return body[key].get<std::string>();
}

// An optional integer field of a JSON body: `fallback` when absent, 400 M_BAD_JSON when present
// with another type (a string "30000" or a fraction is not the number a client meant to send).
inline std::int64_t optional_integer(const core::json& body, const char* key, std::int64_t fallback) {
  if (!body.contains(key)) return fallback;
  if (!body[key].is_number_integer()) throw Error(ErrorKind::bad_json, std::string("'") + key + "' must be an integer");
  // Unsigned values are capped before the cast, so 9223372036854775808 becomes INT64_MAX instead
  // of turning negative. Negative numbers take the signed branch.
  return body[key].is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(body[key].get<std::uint64_t>(), INT64_MAX))
                                        : body[key].get<std::int64_t>();
}

// Applies no range check: "-5" comes back as -5.
inline int int_param(const Request& r, const char* name, int fallback) {
  auto v = r.query_param(name);
  if (!v) return fallback;
  try {
    std::size_t used = 0;
    int n = std::stoi(*v, &used);
    // stoi stops at the first non-digit, so "10abc" yields 10 with used = 2 against a size of 5.
    // The throw lands in the catch below, which also turns overflow and non-numeric text into the
    // same 400.
    if (used != v->size()) throw std::invalid_argument(name);
    return n;
  } catch (const std::exception&) {
    throw Error(ErrorKind::bad_request, std::string("Invalid ") + name);
  }
}

void register_discovery(Homeserver& hs);
void register_account(Homeserver& hs);
void register_rooms(Homeserver& hs);
void register_sync(Homeserver& hs);

}  // namespace devstack::homeserver::api
