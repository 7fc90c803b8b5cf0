// Routing table with per-route authentication, body limit, body parsing and error family.
#pragma once

#include "error.hpp"
#include "http.hpp"
#include "websocket.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace devstack::core {

// Authentication schemes. Each is implemented by the role that owns the credential:
// the homeserver installs `matrix` (access tokens), the backend installs `backend` (IdP JWTs).
enum class Auth { none, matrix, matrix_optional, backend };

// Body handling done once, before the handler runs.
enum class Body { none, json, raw };

inline constexpr std::size_t default_body_limit = 1024 * 1024;  // 1 MiB for JSON APIs
inline constexpr int max_json_depth = 64;

// Parses a request body as JSON: 400 M_NOT_JSON when it is not, 400 M_BAD_JSON when it nests
// deeper than max_json_depth. Used for every JSON that arrives from outside (bodies, filters,
// WebSocket messages).
json parse_json_body(std::string_view body);

struct RouteOptions {
  Auth auth = Auth::none;
  Body body = Body::none;
  std::size_t max_body = default_body_limit;
  Family family = Family::matrix;
};

// Looks up the caller from the request (Authorization header or access_token query param).
// Returns nullopt when no credentials were given; throws Error(unknown_token) when they are bad.
using Authenticator = std::function<std::optional<Principal>(const Request&)>;

class Router {
 public:
  // Pattern: "/_matrix/client/v3/rooms/{roomId}/send/{eventType}/{txnId}". A segment "{name...}"
  // as the last one captures the rest of the path.
  void add(http::verb method, std::string pattern, RouteOptions options, Handler handler);
  void get(std::string pattern, RouteOptions o, Handler h) { add(http::verb::get, std::move(pattern), o, std::move(h)); }
  void post(std::string pattern, RouteOptions o, Handler h) { add(http::verb::post, std::move(pattern), o, std::move(h)); }
  void put(std::string pattern, RouteOptions o, Handler h) { add(http::verb::put, std::move(pattern), o, std::move(h)); }
  void del(std::string pattern, RouteOptions o, Handler h) { add(http::verb::delete_, std::move(pattern), o, std::move(h)); }

  // WebSocket endpoint: `accept` sees the upgrade request and either refuses with a Response or
  // hands back the handler that will own the connection.
  void websocket(std::string pattern, RouteOptions options, WebSocketAccept accept);

  void set_authenticator(Auth scheme, Authenticator authenticator);
  // Error family for requests that match no route, by path prefix ("/_matrix", "/api", ...).
  void set_family_for_prefix(std::string prefix, Family family);
  // Origins allowed to call from a browser (exact match; answered with credentials allowed).
  void set_allowed_origins(std::vector<std::string> origins);

  // Header-phase lookup, used by the session to pick the body limit before reading the body.
  std::size_t body_limit(http::verb method, std::string_view target) const;
  bool is_websocket_route(std::string_view target) const;
  Family family_for(std::string_view path) const;

  // Runs the whole pipeline (CORS preflight, routing, auth, body parsing, handler, error mapping,
  // CORS headers). Never throws.
  Reply handle(Request& request) const;
  // For upgrade requests: either a refusal Response or the connection handler.
  WebSocketAcceptResult handle_upgrade(Request& request) const;
  // Adds CORS headers for the request's Origin to a response the session built itself.
  void apply_cors(const Request& request, Response& response) const;

 private:
  struct Route {
    http::verb method;
    std::vector<std::string> segments;
    RouteOptions options;
    Handler handler;
    WebSocketAccept ws;
  };
  const Route* match(http::verb method, std::string_view path, std::map<std::string, std::string>* params,
                     bool* path_known, bool websocket) const;
  void prepare(const Route& route, Request& request) const;

  std::vector<Route> routes_;
  std::map<Auth, Authenticator> authenticators_;
  std::vector<std::pair<std::string, Family>> prefixes_;
  std::vector<std::string> origins_;
};

}  // namespace devstack::core
