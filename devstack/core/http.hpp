// Request, response and reply types shared by every role of the local stack.
// Handlers are plain functions `Reply(Request&)`: the session owns the socket, the router
// authenticates, limits and parses the body once, and a handler only sees the result.
#pragma once

#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace devstack::core {

namespace http = boost::beast::http;
using json = nlohmann::json;

// Who made an authenticated request. For Matrix routes: the user id and device id behind the
// access token. For backend routes: the JWT's subject and its verified claims.
struct Principal {
  std::string user_id;
  std::string device_id;
  json claims = json::object();
};

// Case-insensitive header lookup table (HTTP header names are case-insensitive).
struct HeaderLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};
using Headers = std::map<std::string, std::string, HeaderLess>;

struct Request {
  http::verb method = http::verb::get;
  std::string target;  // as received, query included (never log it raw: see log.hpp)
  std::string path;    // percent-encoded path without query
  std::map<std::string, std::string> params;       // path parameters, percent-decoded
  std::multimap<std::string, std::string> query;   // query parameters, decoded
  Headers headers;
  std::string body;
  json json_body;                       // set when the route declares Body::json
  std::optional<Principal> principal;   // set when the route declares an Auth scheme

  // The authenticated caller; only valid on routes with an Auth scheme.
  const Principal& user() const;
  // First query value of `name`, if present.
  std::optional<std::string> query_param(std::string_view name) const;
  // A path parameter (always present when the route pattern names it).
  const std::string& param(const std::string& name) const;
  std::string_view header(std::string_view name) const;  // "" when absent
  std::optional<std::string> cookie(std::string_view name) const;
  // application/x-www-form-urlencoded body, decoded (first value per key).
  std::map<std::string, std::string> form() const;
};

struct Response {
  http::status status = http::status::ok;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers

  static Response json(const nlohmann::json& value, http::status status = http::status::ok);
  static Response text(std::string body, std::string content_type = "text/plain; charset=utf-8",
                       http::status status = http::status::ok);
  static Response redirect(const std::string& location, http::status status = http::status::found);
  Response& header(std::string name, std::string value);
};

// A response that arrives later (long-poll /sync). The handler returns it at once and resolves it
// from a timer or a write on the same io_context. The session waits for it; if the client goes
// away first, `abandon()` runs the registered cleanup so watchers do not keep dead sessions.
class Deferred {
 public:
  void resolve(Response response);
  bool resolved() const { return done_; }
  void on_resolve(std::function<void(Response)> callback);
  void on_abandon(std::function<void()> cleanup) { cleanup_ = std::move(cleanup); }
  void abandon();

 private:
  bool done_ = false;
  std::optional<Response> value_;
  std::function<void(Response)> callback_;
  std::function<void()> cleanup_;
};

class Reply {
 public:
  Reply(Response response) : value_(std::move(response)) {}  // NOLINT: implicit on purpose
  Reply(std::shared_ptr<Deferred> later) : value_(std::move(later)) {}  // NOLINT
  bool immediate() const { return std::holds_alternative<Response>(value_); }
  Response& response() { return std::get<Response>(value_); }
  const std::shared_ptr<Deferred>& deferred() const { return std::get<std::shared_ptr<Deferred>>(value_); }

 private:
  std::variant<Response, std::shared_ptr<Deferred>> value_;
};

using Handler = std::function<Reply(Request&)>;

// Percent-decoding and query parsing, shared by the router and form parsing.
std::string percent_decode(std::string_view in, bool plus_is_space);
std::string percent_encode(std::string_view in);
std::multimap<std::string, std::string> parse_query(std::string_view query);

}  // namespace devstack::core
