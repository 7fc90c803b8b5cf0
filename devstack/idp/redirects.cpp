#include "idp/redirects.hpp"

#include <algorithm>
#include <cctype>

namespace devstack::idp {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool scheme_char(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
}

}  // namespace

std::optional<ParsedUri> parse_absolute_uri(std::string_view uri) {
  for (const char c : uri) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '\\' || c == '#') return std::nullopt;
  }
  const auto colon = uri.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!scheme_char(uri[i], i == 0)) return std::nullopt;
  const auto after = uri.substr(colon + 3);
  const auto end = after.find_first_of("/?");
  const auto authority = after.substr(0, end);
  if (authority.empty() || !std::all_of(authority.begin(), authority.end(), host_char)) return std::nullopt;
  if (authority.front() == ':' || authority.front() == '.') return std::nullopt;
  ParsedUri parsed{lower(uri.substr(0, colon)), lower(authority),
                   end == std::string_view::npos ? std::string() : std::string(after.substr(end))};
  // A path like "//evil.example" would read as a new authority to some parsers.
  if (parsed.rest.rfind("//", 0) == 0) return std::nullopt;
  return parsed;
}

RedirectAllowList::RedirectAllowList(const std::vector<std::string>& origins) {
  for (const auto& origin : origins)
    if (const auto parsed = parse_absolute_uri(origin)) origins_.push_back(parsed->origin());
}

bool RedirectAllowList::allows_redirect(std::string_view uri) const {
  const auto parsed = parse_absolute_uri(uri);
  // Compared as written, case included: the registered origin is the exact prefix.
  return parsed && uri.substr(0, parsed->origin().size()) == parsed->origin() &&
         std::find(origins_.begin(), origins_.end(), parsed->origin()) != origins_.end();
}

std::optional<std::string> RedirectAllowList::allowed_origin(std::string_view origin) const {
  const auto parsed = parse_absolute_uri(origin);
  if (!parsed || !parsed->rest.empty()) return std::nullopt;
  if (std::find(origins_.begin(), origins_.end(), parsed->origin()) == origins_.end()) return std::nullopt;
  return parsed->origin();
}

}  // namespace devstack::idp
