/*
 * Implements request lookups, response builders, the late reply and URL coding. Lookups that a
 * handler relies on throw an Error, while optional ones return an empty result. Form bodies go
 * through the same parser as query strings, which splits first and decodes afterwards. A Deferred
 * settles once, by resolve or by abandon, and whichever comes second has no effect.
 */
#include "http.hpp"

#include "error.hpp"

#include <algorithm>
#include <cctype>

namespace devstack::core {

// The casts matter: std::tolower is undefined for negative char values, which bytes above 127 can
// be.
bool HeaderLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

const Principal& Request::user() const {
  if (!principal) throw Error(ErrorKind::missing_token, "Missing access token");
  return *principal;
}

std::optional<std::string> Request::query_param(std::string_view name) const {
  auto it = query.find(std::string(name));
  if (it == query.end()) return std::nullopt;
  return it->second;
}

const std::string& Request::param(const std::string& name) const {
  auto it = params.find(name);
  // A missing name means that handler and route pattern disagree, so it is reported as internal
  // (500) and not as the client's mistake.
  if (it == params.end()) throw Error(ErrorKind::internal, "route has no parameter " + name);
  return it->second;
}

std::string_view Request::header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string_view{} : std::string_view{it->second};
}

// Walks the pairs between semicolons and splits each at its first '=', so "a=1; b=x=y" gives "x=y"
// for b. Names are case-sensitive, and the value is returned undecoded.
std::optional<std::string> Request::cookie(std::string_view name) const {
  std::string_view all = header("Cookie");
  while (!all.empty()) {
    auto end = all.find(';');
    std::string_view pair = all.substr(0, end);
    all = end == std::string_view::npos ? std::string_view{} : all.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
  }
  return std::nullopt;
}

std::map<std::string, std::string> Request::form() const {
  std::map<std::string, std::string> out;
  // emplace ignores a key already present, and equal keys keep their order in the multimap, so the
  // first value stays.
  for (auto& [k, v] : parse_query(body)) out.emplace(k, v);
  return out;
}

Response Response::json(const nlohmann::json& value, http::status status) {
  Response r;
  r.status = status;
  // With `replace`, invalid UTF-8 in a string becomes U+FFFD; the default handler would throw
  // here.
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Response Response::text(std::string body, std::string content_type, http::status status) {
  Response r;
  r.status = status;
  r.content_type = std::move(content_type);
  r.body = std::move(body);
  return r;
}

Response Response::redirect(const std::string& location, http::status status) {
  Response r;
  r.status = status;
  // Clears the JSON default, since a redirect has no body.
  r.content_type.clear();
  r.headers.emplace_back("Location", location);
  return r;
}

Response& Response::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

// The state is settled and the callback moved out before it is called, so a nested resolve or
// abandon does nothing. The cleanup is dropped without running. With no callback yet, the response
// is parked for on_resolve.
void Deferred::resolve(Response response) {
  if (done_) return;
  done_ = true;
  cleanup_ = nullptr;
  if (callback_) {
    auto cb = std::move(callback_);
    cb(std::move(response));
  } else {
    value_ = std::move(response);
  }
}

void Deferred::on_resolve(std::function<void(Response)> callback) {
  if (value_) {
    auto v = std::move(*value_);
    value_.reset();
    callback(std::move(v));
    return;
  }
  callback_ = std::move(callback);
}

// Drops the callback and runs the cleanup at most once; a later resolve is then ignored.
void Deferred::abandon() {
  if (done_) return;
  done_ = true;
  callback_ = nullptr;
  if (cleanup_) std::exchange(cleanup_, nullptr)();
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view in, bool plus_is_space) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    // Needs two characters after the '%'. "%2F" becomes 2 * 16 + 15 = 47, a slash; "%4" at the end
    // or "%zz" stays as written.
    if (c == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

std::string percent_encode(std::string_view in) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that isalnum is defined and the shift gives 0 to 15. A slash is encoded too, as
  // "%2F".
  for (unsigned char c : in) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Splitting before decoding keeps an encoded "%26" inside its value. "a=1&&b" gives a = "1" and b
// = "", the empty piece being skipped.
std::multimap<std::string, std::string> parse_query(std::string_view query) {
  std::multimap<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string key = percent_decode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string{} : percent_decode(pair.substr(eq + 1), true);
    out.emplace(std::move(key), std::move(value));
  }
  return out;
}

}  // namespace devstack::core
