// Where the web view may go. The window shows the front end from the application origin; the
// only other top-level pages it may show are the identity provider's (sign-in, sign-out).
// Anything else a user can reasonably mean to visit goes to the system's default handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// "scheme://host[:port]" plus the path the address continues with.
struct origin {
  std::string scheme;     // lower case
  std::string authority;  // host[:port], lower case, no user info
  std::string path;       // "/..." up to "?" or "#", may be empty

  std::string text() const { return scheme + "://" + authority; }
};

// Parses the origin of a hierarchical address. Addresses with user info ("x@host"), without
// "//", or with an empty host yield nullopt: they never count as one of our origins.
std::optional<origin> parse_origin(std::string_view uri);

enum class navigation_verdict {
  load,             // let the web view go there
  load_redirected,  // a redirect into the app origin, which WebKit refuses: load it ourselves
  open_externally,  // cancel and hand to the system's default handler
  refuse,           // cancel and do nothing
};

struct navigation_rules {
  std::string app_origin;  // e.g. "velmora://app"
  std::string idp_url;     // e.g. "https://id.example.nl/auth"

  navigation_verdict decide(std::string_view uri, bool is_redirect) const;
  bool is_app_address(std::string_view uri) const;
  bool is_idp_address(std::string_view uri) const;
};

// Schemes the opener hands to the system: "http", "https", "mailto", "tel".
bool is_openable_externally(std::string_view uri);

}  // namespace velmora
