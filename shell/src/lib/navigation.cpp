#include "lib/navigation.hpp"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Returns the part before the first colon in its original case, or an empty view unless it starts
// with a letter and holds only letters, digits, "+", "-" and ".". Callers lower it before
// comparing.
std::string_view scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const auto scheme = uri.substr(0, colon);
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
  return valid && std::isalpha(static_cast<unsigned char>(scheme[0])) ? scheme : std::string_view{};
}

// Drops a default port so "https://x:443" and "https://x" compare equal.
std::string normalise_authority(const std::string& scheme, std::string authority) {
  const auto strip = [&](std::string_view port) {
    if (authority.ends_with(port)) authority.resize(authority.size() - port.size());
  };
  if (scheme == "http" || scheme == "ws") strip(":80");
  if (scheme == "https" || scheme == "wss") strip(":443");
  return authority;
}
}  // namespace

std::optional<origin> parse_origin(std::string_view uri) {
  const auto scheme = scheme_of(uri);
  if (scheme.empty()) return std::nullopt;
  auto rest = uri.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  const auto end = rest.find_first_of("/?#\\");
  const auto authority = rest.substr(0, end);
  if (authority.empty() || authority.find('@') != std::string_view::npos ||
      authority.starts_with(':')) {
    return std::nullopt;
  }
  origin o;
  o.scheme = lower(scheme);
  o.authority = normalise_authority(o.scheme, lower(authority));
  if (end != std::string_view::npos && rest[end] == '/') {
    const auto path = rest.substr(end);
    o.path = std::string(path.substr(0, path.find_first_of("?#")));
  }
  return o;
}

// The path is ignored: every page under the application's scheme and authority counts.
bool navigation_rules::is_app_address(std::string_view uri) const {
  const auto target = parse_origin(uri), app = parse_origin(app_origin);
  return target && app && target->scheme == app->scheme && target->authority == app->authority;
}

bool navigation_rules::is_idp_address(std::string_view uri) const {
  const auto target = parse_origin(uri), idp = parse_origin(idp_url);
  if (!target || !idp || target->scheme != idp->scheme || target->authority != idp->authority) return false;
  // Under a base path ("/auth"), only that path and what lies below it count.
  std::string base = idp->path;
  while (base.ends_with('/')) base.pop_back();
  // The added slash keeps siblings out: with base "/auth", "/auth/login" matches but "/authors"
  // does not.
  return base.empty() || target->path == base || target->path.starts_with(base + "/");
}

// The order of the tests matters. Identity provider addresses usually have a web scheme too, so
// they must be recognised before the external check, which would send sign-in to the system
// browser.
navigation_verdict navigation_rules::decide(std::string_view uri, bool is_redirect) const {
  if (is_app_address(uri)) return is_redirect ? navigation_verdict::load_redirected : navigation_verdict::load;
  // Object addresses the front end made itself (downloads of files it holds) carry its origin.
  if (lower(scheme_of(uri)) == "blob" && is_app_address(uri.substr(5))) return navigation_verdict::load;
  if (uri == "about:blank") return navigation_verdict::load;
  if (is_idp_address(uri)) return navigation_verdict::load;
  if (is_openable_externally(uri)) return navigation_verdict::open_externally;
  return navigation_verdict::refuse;
}

bool is_openable_externally(std::string_view uri) {
  const auto scheme = lower(scheme_of(uri));
  if (scheme == "mailto" || scheme == "tel") return true;
  return (scheme == "http" || scheme == "https") && parse_origin(uri).has_value();
}

}  // namespace velmora
