// The Content-Security-Policy every HTML document of the application origin is served with.
#pragma once

#include <string>
#include <vector>

namespace velmora {

struct csp_origins {
  std::string idp_url;
  std::string backend_url;
  std::string homeserver_url;
  std::string media_url;
};

// Scripts only from the origin (no inline script, no eval; WebAssembly compilation allowed for
// the SDK's module), connections only to the configured services, frames only from the identity
// provider (its silent sign-in check runs in a hidden frame).
std::string content_security_policy(const csp_origins& origins);

// "scheme://host[:port]" of each URL, and for the media server also its other form (ws <-> http,
// wss <-> https): the LiveKit client speaks WebSocket but checks the server over HTTP.
std::vector<std::string> connect_sources(const csp_origins& origins);

}  // namespace velmora
