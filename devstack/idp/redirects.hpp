// Which addresses the identity provider may send a browser back to.
//
// The adapter returns to the page the user was on, so a redirect URI is admitted
// when its origin is exactly one of the allowed application origins and it is an
// otherwise plain absolute URI. Origins are compared as parsed parts, never as
// prefixes: "http://127.0.0.1:5173.evil.example" or "http://127.0.0.1:5173@evil"
// must not pass for "http://127.0.0.1:5173".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devstack::idp {

struct ParsedUri {
  std::string scheme;     // lower-cased
  std::string authority;  // lower-cased host[:port]
  std::string rest;       // path, query (no fragment)
  std::string origin() const { return scheme + "://" + authority; }
};

// Parses "scheme://authority[/path][?query]"; rejects user info, fragments,
// control characters, backslashes, blanks and empty hosts.
std::optional<ParsedUri> parse_absolute_uri(std::string_view uri);

class RedirectAllowList {
 public:
  // Origins such as "velmora://app" or "http://127.0.0.1:5173"; anything beyond
  // the origin (a path, a trailing "/") is ignored.
  explicit RedirectAllowList(const std::vector<std::string>& origins);

  // A sign-in return address: an allowed origin with any path and query.
  bool allows_redirect(std::string_view uri) const;
  // The allowed origin an address belongs to, for the CORS answer.
  std::optional<std::string> allowed_origin(std::string_view origin) const;

  const std::vector<std::string>& origins() const { return origins_; }

 private:
  std::vector<std::string> origins_;
};

}  // namespace devstack::idp
