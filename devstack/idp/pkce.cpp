/*
 * Checks a PKCE verifier against the S256 challenge: the verifier's form is tested, then its
 * SHA-256 is encoded and compared with the challenge.
 */
#include "idp/pkce.hpp"

#include "core/random.hpp"
#include "idp/jose.hpp"

#include <openssl/crypto.h>

#include <algorithm>

namespace devstack::idp {
namespace {

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

// 32 hash bytes encode to 43 unpadded characters. pkce_s256_matches relies on that length, since
// its comparison reads 43 bytes from both sides.
bool valid_s256_challenge(std::string_view challenge) {
  const auto decoded = try_base64url_decode(challenge);
  return challenge.size() == 43 && decoded && decoded->size() == 32;
}

bool pkce_s256_matches(std::string_view verifier, std::string_view challenge) {
  if (verifier.size() < 43 || verifier.size() > 128 || !std::all_of(verifier.begin(), verifier.end(), unreserved))
    return false;
  if (!valid_s256_challenge(challenge)) return false;
  const auto expected = core::base64url_encode(core::sha256(verifier));
  return CRYPTO_memcmp(expected.data(), challenge.data(), expected.size()) == 0;
}

}  // namespace devstack::idp
