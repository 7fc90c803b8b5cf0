// Password storage for the realm's users: PBKDF2-HMAC-SHA256 with a per-user salt.
#pragma once

#include <string>
#include <string_view>

namespace devstack::idp {

// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash base64url).
std::string hash_password(std::string_view password, int iterations = 120000);
// Constant-time comparison; a malformed stored value never matches.
bool verify_password(std::string_view password, std::string_view stored);

}  // namespace devstack::idp
