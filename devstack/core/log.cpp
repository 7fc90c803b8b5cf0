/*
 * Copies a request target for logging, walking its query pair by pair and replacing the value of
 * each credential key with three asterisks; the path and the other pairs stay as sent.
 */
#include "log.hpp"

#include "http.hpp"

#include <array>

namespace devstack::core {

std::string safe_target(std::string_view target) {
  static constexpr std::array<std::string_view, 8> secret = {
      "access_token", "token", "code", "password", "refresh_token", "client_secret", "code_verifier", "id_token_hint"};
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, q + 1));
  std::string_view rest = target.substr(q + 1);
  bool first = true;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (!first) out += '&';
    first = false;
    auto eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    // Compared as the router will read it: "access%5Ftoken" authenticates like "access_token".
    const std::string decoded = percent_decode(key, true);
    bool hide = false;
    for (auto s : secret) hide = hide || decoded == s;
    // A listed key without '=' has no value to hide and is copied whole. The key is written as
    // sent, so "access%5Ftoken=abc" is logged as "access%5Ftoken=***".
    if (hide && eq != std::string_view::npos) {
      out += key;
      out += "=***";
    } else {
      out += pair;
    }
  }
  return out;
}

}  // namespace devstack::core
