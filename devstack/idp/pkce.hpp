// Proof Key for Code Exchange (RFC 7636), S256 only: "plain" would let anyone who
// sees the authorization request redeem the code.
#pragma once

#include <string_view>

namespace devstack::idp {

// A challenge as the client must send it: 43 base64url characters (a SHA-256 digest).
bool valid_s256_challenge(std::string_view challenge);

// A verifier of 43 to 128 unreserved characters whose SHA-256, base64url-encoded,
// equals the challenge. Compared in constant time.
bool pkce_s256_matches(std::string_view verifier, std::string_view challenge);

}  // namespace devstack::idp
