/*
 * Turns passwords into self-describing strings and checks passwords against them. hash_password
 * stores the iteration count and salt beside the derived bytes; verify_password reads them back,
 * derives again and compares. Hashes made with an older default count therefore still verify.
 */
#include "idp/password.hpp"

#include "core/random.hpp"
#include "idp/jose.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace devstack::idp {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kHashBytes = 32;

std::string derive(std::string_view password, std::string_view salt, int iterations) {
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                        EVP_sha256(), static_cast<int>(out.size()), reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("openssl: PBKDF2");
  return out;
}

// Running i up to text.size() emits the last part too. Empty parts are kept, so "a$$b" gives
// three. The views point into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace

// A new salt each time makes two hashes of one password differ. Base64url never contains '$', so
// the result splits into exactly four parts.
std::string hash_password(std::string_view password, int iterations) {
  const auto salt = core::random_bytes(16);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + core::base64url_encode(salt) + "$" +
         core::base64url_encode(derive(password, salt, iterations));
}

bool verify_password(std::string_view password, std::string_view stored) {
  const auto parts = split(stored, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  int iterations = 0;
  const auto [ptr, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
  // The whole field must be a number, so "120000x" fails. The upper bound limits how much work a
  // stored value can demand.
  if (ec != std::errc() || ptr != parts[1].data() + parts[1].size() || iterations < 1000 || iterations > 10'000'000)
    return false;
  const auto salt = try_base64url_decode(parts[2]);
  const auto expected = try_base64url_decode(parts[3]);
  if (!salt || !expected || expected->size() != kHashBytes) return false;
  const auto actual = derive(password, *salt, iterations);
  return CRYPTO_memcmp(actual.data(), expected->data(), kHashBytes) == 0;
}

}  // namespace devstack::idp
