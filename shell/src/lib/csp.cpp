/*
 * Composes the policy string from the configured service URLs, each reduced to its origin by
 * parse_origin. The connection list is built separately and joined in after 'self'. A URL that
 * does not parse adds no source, so a missing setting narrows the policy instead of breaking its
 * syntax.
 */
#include "lib/csp.hpp"

#include "lib/navigation.hpp"

#include <algorithm>

namespace velmora {

std::vector<std::string> connect_sources(const csp_origins& origins) {
  std::vector<std::string> out;
  const auto add = [&](const std::string& text) {
    // Services may share one origin; it is listed once, in order of first appearance.
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  };
  // Origins rather than the URLs: a source with a path matches only that path.
  for (const auto* url : {&origins.idp_url, &origins.backend_url, &origins.homeserver_url}) {
    if (const auto o = parse_origin(*url)) add(o->text());
  }
  if (const auto media = parse_origin(origins.media_url)) {
    add(media->text());
    static const std::pair<const char*, const char*> twins[] = {
        {"ws", "http"}, {"wss", "https"}, {"http", "ws"}, {"https", "wss"}};
    for (const auto& [from, to] : twins) {
      if (media->scheme == from) add(std::string(to) + "://" + media->authority);
    }
  }
  return out;
}

std::string content_security_policy(const csp_origins& origins) {
  std::string connect = "'self'";
  for (const auto& source : connect_sources(origins)) connect += " " + source;
  // Stays 'none' when the identity provider's URL does not parse. That forbids all frames, and
  // form-action below then leaves it out, since 'none' has no meaning beside 'self'.
  std::string idp = "'none'";
  if (const auto o = parse_origin(origins.idp_url)) idp = o->text();
  std::string media = "'self' blob: data:";
  if (const auto o = parse_origin(origins.homeserver_url)) media += " " + o->text();

  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         // Inline style attributes are how the view library and the call views position things.
         "style-src 'self' 'unsafe-inline'; "
         "img-src " + media + "; "
         "media-src " + media + "; "
         "font-src 'self' data:; "
         "connect-src " + connect + "; "
         "frame-src " + idp + "; "
         "worker-src 'self' blob:; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "form-action 'self'" + (idp == "'none'" ? std::string() : " " + idp) + "; "
         "frame-ancestors 'none'";
}

}  // namespace velmora
