/*
 * Finds the route for a method and path and runs the steps around its handler: authentication,
 * body checks, error mapping and CORS headers. Patterns are split into segments once, at
 * registration, and match splits each request path the same way. handle and handle_upgrade both
 * look up the route, store the captured parameters, let prepare fill in the principal and JSON
 * body, and then call the route's callback. A scheme's authenticator must be installed before a
 * route that uses it is requested, or prepare fails with an internal error.
 */
#include "router.hpp"

#include "log.hpp"

#include <algorithm>

namespace devstack::core {

namespace {

// Cuts at each slash after the leading one, without decoding: "/a/b" gives "a", "b", while "/a/"
// gives "a" and an empty segment, so a trailing slash makes a different path. A path that is empty
// or lacks the leading slash gives no segments.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 1;
  if (path.empty() || path.front() != '/') return out;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool is_param(const std::string& segment) { return segment.size() > 2 && segment.front() == '{' && segment.back() == '}'; }

// "application/json", any case, parameters such as "; charset=utf-8" allowed. Browsers send
// text/plain, form and multipart bodies cross-origin without a preflight; refusing them keeps a
// web page from driving the JSON routes.
bool is_json_content_type(std::string_view value) {
  constexpr std::string_view want = "application/json";
  value = value.substr(0, value.find(';'));
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.size() != want.size()) return false;
  // `want` is lower case already, so only the incoming side is folded; std::tolower needs the
  // unsigned char cast for bytes above 127.
  for (std::size_t i = 0; i < want.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[i])) != want[i]) return false;
  return true;
}

}  // namespace

json parse_json_body(std::string_view body) {
  // Copying, comparing and dumping a value recurse once per level: a body nested a few hundred
  // thousand deep would exhaust the stack. Real documents stay far below this.
  auto limit_depth = [](int depth, json::parse_event_t, json&) {
    // Stops the parse midway. The catch below takes only parse_error, so this Error keeps its own
    // message.
    if (depth > max_json_depth) throw Error(ErrorKind::bad_json, "JSON nested too deeply");
    return true;
  };
  try {
    return json::parse(body, limit_depth);
  } catch (const json::parse_error&) {
    throw Error(ErrorKind::bad_json, "Content not JSON.", "M_NOT_JSON");
  }
}

namespace {

}  // namespace

// The null last member marks an HTTP route; match tells the two kinds apart by whether `ws` is
// set.
void Router::add(http::verb method, std::string pattern, RouteOptions options, Handler handler) {
  routes_.push_back(Route{method, split_path(pattern), options, std::move(handler), nullptr});
}

void Router::websocket(std::string pattern, RouteOptions options, WebSocketAccept accept) {
  routes_.push_back(Route{http::verb::get, split_path(pattern), options, nullptr, std::move(accept)});
}

// A second call for the same scheme replaces the first. prepare looks up matrix_optional under
// Auth::matrix, so that scheme needs no entry of its own.
void Router::set_authenticator(Auth scheme, Authenticator authenticator) {
  authenticators_[scheme] = std::move(authenticator);
}

void Router::set_family_for_prefix(std::string prefix, Family family) {
  prefixes_.emplace_back(std::move(prefix), family);
}

void Router::set_allowed_origins(std::vector<std::string> origins) { origins_ = std::move(origins); }

// The first registered prefix that fits wins, so a longer prefix must be added before a shorter
// one that covers it. The comparison is by characters, not segments: "/api" also covers "/apix".
Family Router::family_for(std::string_view path) const {
  for (auto& [prefix, family] : prefixes_)
    if (path.substr(0, prefix.size()) == prefix) return family;
  return Family::plain;
}

// Returns the first route in registration order whose kind, segments and method all fit, so a
// literal pattern must be added before a parameter pattern that would also take its paths.
// path_known turns true once the path fits under any method, which lets handle tell a wrong method
// from an unknown path. Both output pointers may be null.
const Router::Route* Router::match(http::verb method, std::string_view path,
                                   std::map<std::string, std::string>* params, bool* path_known,
                                   bool websocket) const {
  auto segments = split_path(path);
  if (path_known) *path_known = false;
  for (const auto& route : routes_) {
    if (static_cast<bool>(route.ws) != websocket) continue;
    std::map<std::string, std::string> found;
    bool ok = true;
    std::size_t i = 0;
    for (; i < route.segments.size(); ++i) {
      const std::string& want = route.segments[i];
      bool rest = want.size() > 5 && want.ends_with("...}");
      if (rest) {
        // The rest needs at least one segment, but that one may be empty, unlike a plain
        // parameter.
        if (i >= segments.size()) { ok = false; break; }
        std::string joined;
        for (std::size_t j = i; j < segments.size(); ++j) joined += (j > i ? "/" : "") + percent_decode(segments[j], false);
        // Drops the brace in front and the four characters "...}" at the end: "{path...}" has 9
        // characters, so 4 are kept, "path".
        found[want.substr(1, want.size() - 5)] = joined;
        // Marks all segments as used, so the length check after the loop passes.
        i = segments.size();
        break;
      }
      if (i >= segments.size()) { ok = false; break; }
      if (is_param(want)) {
        // Decoding comes after splitting, so an encoded slash ends up inside the value and does
        // not add a segment.
        std::string value = percent_decode(segments[i], false);
        if (value.empty()) { ok = false; break; }
        found[want.substr(1, want.size() - 2)] = std::move(value);
      } else if (want != segments[i]) {
        ok = false;
        break;
      }
    }
    // The pattern ran out before the path did, or a segment failed.
    if (!ok || i != segments.size()) continue;
    if (path_known) *path_known = true;
    // Keep looking: the same path may be registered again further on with this method.
    if (route.method != method) continue;
    if (params) *params = std::move(found);
    return &route;
  }
  return nullptr;
}

// Unmatched requests get the default limit, so their bodies stay bounded until handle answers with
// an error.
std::size_t Router::body_limit(http::verb method, std::string_view target) const {
  auto path = target.substr(0, target.find('?'));
  const Route* r = match(method, path, nullptr, nullptr, false);
  return r ? r->options.max_body : default_body_limit;
}

bool Router::is_websocket_route(std::string_view target) const {
  auto path = target.substr(0, target.find('?'));
  return match(http::verb::get, path, nullptr, nullptr, true) != nullptr;
}

void Router::prepare(const Route& route, Request& request) const {
  // Applies the limit again for a caller that passes a Request whose body was not read under it.
  if (request.body.size() > route.options.max_body) throw Error(ErrorKind::too_large, "Request body too large");
  if (route.options.auth != Auth::none) {
    Auth scheme = route.options.auth == Auth::matrix_optional ? Auth::matrix : route.options.auth;
    auto it = authenticators_.find(scheme);
    if (it == authenticators_.end()) throw Error(ErrorKind::internal, "no authenticator installed");
    request.principal = it->second(request);
    // An empty principal is accepted only for matrix_optional. An authenticator that throws
    // refuses the request under that scheme too.
    if (!request.principal && route.options.auth != Auth::matrix_optional)
      throw Error(ErrorKind::missing_token, "Missing access token");
  }
  if (route.options.body == Body::json) {
    std::string_view body = request.body;
    // Whitespace alone counts as empty, and the Content-Type is then not checked.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      request.json_body = json::object();  // an empty body counts as {} (clients send none for POST /join)
    } else {
      if (!is_json_content_type(request.header("Content-Type")))
        throw Error(ErrorKind::bad_json, "Content-Type must be application/json", "M_NOT_JSON");
      request.json_body = parse_json_body(body);
      if (!request.json_body.is_object()) throw Error(ErrorKind::bad_json, "Content must be a JSON object.");
    }
  }
}

void Router::apply_cors(const Request& request, Response& response) const {
  std::string_view origin = request.header("Origin");
  if (origin.empty() || std::find(origins_.begin(), origins_.end(), origin) == origins_.end()) return;
  // Browsers reject "*" when credentials are allowed, so the caller's own origin is sent back;
  // Vary tells caches that the answer depends on it.
  response.header("Access-Control-Allow-Origin", std::string(origin));
  response.header("Access-Control-Allow-Credentials", "true");
  response.header("Vary", "Origin");
  response.header("Access-Control-Expose-Headers", "Content-Disposition, Content-Length, Content-Type");
}

Reply Router::handle(Request& request) const {
  // Provisional family from the path prefix, used for errors raised before a route is found; the
  // route's own family replaces it below.
  Family family = family_for(request.path);
  auto finish = [&](Response r) {
    apply_cors(request, r);
    return r;
  };
  try {
    // Answered before routing and authentication, because browsers send preflights without
    // credentials. A route registered for OPTIONS is therefore not reached.
    if (request.method == http::verb::options) {
      // CORS preflight: only an allowed origin gets the allow headers; the browser blocks the rest.
      Response r;
      r.status = http::status::no_content;
      r.content_type.clear();
      std::string_view origin = request.header("Origin");
      if (!origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end()) {
        r.header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
        r.header("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Requested-With");
        r.header("Access-Control-Max-Age", "600");
      }
      return finish(std::move(r));
    }
    std::map<std::string, std::string> params;
    bool path_known = false;
    const Route* route = match(request.method, request.path, &params, &path_known, false);
    if (!route) {
      if (path_known) throw Error(ErrorKind::method_not_allowed, "Unsupported method for this endpoint");
      throw Error(ErrorKind::unrecognized, "Unrecognized request");
    }
    family = route->options.family;
    request.params = std::move(params);
    prepare(*route, request);
    Reply reply = route->handler(request);
    if (reply.immediate()) return finish(std::move(reply.response()));
    // Deferred answers get their CORS headers when they resolve (see the session).
    return reply;
  } catch (const Error& e) {
    // Other kinds are answered without an error log entry; only internal ones are recorded here.
    if (e.kind == ErrorKind::internal) spdlog::error("{} {}: {}", std::string(http::to_string(request.method)),
                                                     safe_target(request.target), e.what());
    return finish(to_response(e, family));
  } catch (const json::type_error& e) {
    // A field of the wrong type met a typed read (`value("preset", "")` on a number): the request
    // is at fault, whichever handler read it.
    return finish(to_response(Error(ErrorKind::bad_json, "A field has the wrong type"), family));
  } catch (const std::exception& e) {
    // The exception text goes to the log only; the client gets a fixed message.
    spdlog::error("{} {}: {}", std::string(http::to_string(request.method)), safe_target(request.target), e.what());
    return finish(to_response(Error(ErrorKind::internal, "Internal server error"), family));
  }
}

// Follows the same steps as handle, but adds no CORS headers: the session does that for a refusal.
WebSocketAcceptResult Router::handle_upgrade(Request& request) const {
  Family family = family_for(request.path);
  try {
    std::map<std::string, std::string> params;
    const Route* route = match(http::verb::get, request.path, &params, nullptr, true);
    if (!route) throw Error(ErrorKind::unrecognized, "Unrecognized request");
    family = route->options.family;
    request.params = std::move(params);
    prepare(*route, request);
    return route->ws(request);
  } catch (const Error& e) {
    return to_response(e, family);
  } catch (const std::exception& e) {
    spdlog::error("upgrade {}: {}", safe_target(request.target), e.what());
    return to_response(Error(ErrorKind::internal, "Internal server error"), family);
  }
}

}  // namespace devstack::core
