/*
 * Signs and verifies compact JWTs with OpenSSL and converts RSA keys between PEM, JWK and the
 * library's own form. Signing serialises header and claims, signs that exact text and appends the
 * signature. Verifying goes the other way: split_and_check takes the token apart and compares the
 * algorithm, then the signature is checked over the received text, and the claims are handed out
 * only if that and times_ok succeed. Both algorithms share these helpers and differ only in the
 * signature step.
 */
#include "idp/jose.hpp"

#include "core/random.hpp"
#include "core/router.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace devstack::idp {

using core::base64url_encode;
using core::sha256;
namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

struct BioDeleter {
  void operator()(BIO* p) const { BIO_free(p); }
};

// For OpenSSL calls that fail; throws std::runtime_error, which is distinct from the
// std::invalid_argument that from_jwk uses for bad input.
[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("openssl: ") + what); }

// OpenSSL allocates the number because bn starts as null, so it is freed here. The bytes are
// big-endian without leading zeros, the form a JWK needs: an exponent of 65537 gives 01 00 01,
// which encodes as "AQAB".
std::string bignum_param(const EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) fail("read RSA parameter");
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(bn);
  return bytes;
}

// Does not check the signature; the caller must do that before using the claims. Exactly two dots
// are required, so "a.b" and "a.b.c.d" are both refused. The two output strings are filled only on
// success.
std::optional<Jwt> split_and_check(std::string_view token, std::string_view alg, std::string& signing_input,
                                   std::string& signature) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  auto header = try_base64url_decode(token.substr(0, first));
  auto claims = try_base64url_decode(token.substr(first + 1, second - first - 1));
  auto sig = try_base64url_decode(token.substr(second + 1));
  if (!header || !claims || !sig) return std::nullopt;
  Jwt jwt;
  try {
    jwt.header = core::parse_json_body(*header);
    jwt.claims = core::parse_json_body(*claims);
  } catch (const core::Error&) {
    return std::nullopt;
  }
  if (!jwt.header.is_object() || !jwt.claims.is_object()) return std::nullopt;
  if (jwt.header.value("alg", "") != alg) return std::nullopt;
  // The signature covers the text as received. Serialising the parsed JSON again could change key
  // order or spacing and break a valid token.
  signing_input = std::string(token.substr(0, second));
  signature = std::move(*sig);
  return jwt;
}

// Without now, neither time is checked. No leeway is given: a token with exp 100 passes at 99 and
// fails at 100, while one with nbf 100 passes from 100 on. A missing or non-integer exp fails.
bool times_ok(const nlohmann::json& claims, std::optional<long long> now) {
  if (!now) return true;
  const auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number_integer() || exp->get<long long>() <= *now) return false;
  const auto nbf = claims.find("nbf");
  if (nbf != claims.end() && (!nbf->is_number_integer() || nbf->get<long long>() > *now)) return false;
  return true;
}

std::string hmac_sha256(std::string_view secret, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &len))
    fail("HMAC");
  return {reinterpret_cast<const char*>(out.data()), len};
}

std::string compact(const nlohmann::json& header, const nlohmann::json& claims) {
  return base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
}

}  // namespace

// Turns only the decoder's std::invalid_argument into an empty result; other exceptions pass
// through.
std::optional<std::string> try_base64url_decode(std::string_view text) {
  try {
    return core::base64url_decode(text);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// Holds either a full key pair or, after from_jwk, just the public half.
struct RsaKey::Impl {
  PkeyPtr key;
};

RsaKey::RsaKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  // RFC 7638 thumbprint as key id, so the id follows the key through restarts.
  const auto jwk = public_jwk();
  // The thumbprint is a hash over exact bytes, so the members must be just these three, in this
  // order, without spaces. ordered_json keeps the order written here. kid_ is still empty when
  // public_jwk runs above, so that result carries no kid.
  nlohmann::ordered_json canonical{{"e", jwk["e"]}, {"kty", "RSA"}, {"n", jwk["n"]}};
  kid_ = base64url_encode(sha256(canonical.dump()));
}
// Defaulted here and not in the header because destroying the unique_ptr needs the complete Impl.
// A moved-from key has no Impl and may only be assigned to or destroyed.
RsaKey::RsaKey(RsaKey&&) noexcept = default;
RsaKey& RsaKey::operator=(RsaKey&&) noexcept = default;
RsaKey::~RsaKey() = default;

RsaKey RsaKey::generate(int bits) {
  PkeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)));
  if (!key) fail("generate RSA key");
  return RsaKey(std::make_unique<Impl>(Impl{std::move(key)}));
}

RsaKey RsaKey::from_pem(std::string_view private_pem) {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size())));
  PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  // The null test must come first, since the type query needs a key. Keys of another type, such as
  // EC, are refused because sign and verify are meant for RS256.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) fail("read RSA private key");
  return RsaKey(std::make_unique<Impl>(Impl{std::move(key)}));
}

RsaKey RsaKey::from_jwk(const nlohmann::json& jwk) {
  const auto text = [&](const char* name) -> std::string {
    const auto it = jwk.find(name);
    if (it == jwk.end() || !it->is_string()) throw std::invalid_argument(std::string("JWK without ") + name);
    auto bytes = try_base64url_decode(it->get<std::string>());
    if (!bytes || bytes->empty()) throw std::invalid_argument(std::string("JWK with a bad ") + name);
    return *bytes;
  };
  // The object test guards value(), which throws a different exception type on anything that is
  // not an object.
  if (!jwk.is_object() || jwk.value("kty", "") != "RSA") throw std::invalid_argument("not an RSA JWK");
  const auto n = text("n"), e = text("e");
  const auto bignum = [](const std::string& bytes) {
    return std::unique_ptr<BIGNUM, decltype(&BN_free)>(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr),
        &BN_free);
  };
  const auto bn_n = bignum(n), bn_e = bignum(e);
  // The builder keeps pointers to the pushed numbers until OSSL_PARAM_BLD_to_param runs, so bn_n
  // and bn_e must outlive that call.
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free);
  if (!bn_n || !bn_e || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get()))
    fail("build RSA public key");
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                 &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  &EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    throw std::invalid_argument("JWK is not a usable RSA key");
  return RsaKey(std::make_unique<Impl>(Impl{PkeyPtr(key)}));
}

// Writes the private key unencrypted, as no cipher is given. The data pointer belongs to the BIO,
// so the text is copied into the result before the BIO is freed.
std::string RsaKey::to_pem() const {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  if (!PEM_write_bio_PrivateKey(bio.get(), impl_->key.get(), nullptr, nullptr, 0, nullptr, nullptr))
    fail("write RSA private key");
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  return {data, static_cast<std::size_t>(len)};
}

nlohmann::json RsaKey::public_jwk() const {
  nlohmann::json jwk{{"kty", "RSA"},
                     {"use", "sig"},
                     {"alg", "RS256"},
                     {"n", base64url_encode(bignum_param(impl_->key.get(), OSSL_PKEY_PARAM_RSA_N))},
                     {"e", base64url_encode(bignum_param(impl_->key.get(), OSSL_PKEY_PARAM_RSA_E))}};
  if (!kid_.empty()) jwk["kid"] = kid_;
  return jwk;
}

std::string RsaKey::sign(std::string_view data) const {
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, impl_->key.get()) != 1) fail("sign init");
  std::size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  // The first call, with no buffer, only reports the largest possible size; the second signs and
  // sets the real length. A 2048-bit key gives 256 bytes.
  if (EVP_DigestSign(ctx.get(), nullptr, &len, in, data.size()) != 1) fail("sign size");
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, in, data.size()) != 1)
    fail("sign");
  sig.resize(len);
  return sig;
}

// Only a result of 1 is a match; 0 (wrong signature) and negative values (errors) both become
// false.
bool RsaKey::verify(std::string_view data, std::string_view signature) const {
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, impl_->key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::optional<nlohmann::json> jwt_header(std::string_view token) {
  const auto dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto text = try_base64url_decode(token.substr(0, dot));
  if (!text) return std::nullopt;
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // fails the next test.
  auto header = nlohmann::json::parse(*text, nullptr, false);
  if (!header.is_object()) return std::nullopt;
  return header;
}

// Puts the key's kid in the header so that a verifier can pick the matching key from a JWKS.
std::string sign_rs256(const RsaKey& key, const nlohmann::json& claims) {
  const auto input = compact({{"alg", "RS256"}, {"typ", "JWT"}, {"kid", key.kid()}}, claims);
  return input + "." + base64url_encode(key.sign(input));
}

std::string sign_hs256(std::string_view secret, const nlohmann::json& claims) {
  const auto input = compact({{"alg", "HS256"}, {"typ", "JWT"}}, claims);
  return input + "." + base64url_encode(hmac_sha256(secret, input));
}

std::optional<Jwt> verify_rs256(const RsaKey& key, std::string_view token, std::optional<long long> now) {
  std::string input, signature;
  auto jwt = split_and_check(token, "RS256", input, signature);
  // Evaluation order matters: input and signature hold data only once jwt is known to be set.
  if (!jwt || !key.verify(input, signature) || !times_ok(jwt->claims, now)) return std::nullopt;
  return jwt;
}

std::optional<Jwt> verify_hs256(std::string_view secret, std::string_view token, std::optional<long long> now) {
  std::string input, signature;
  auto jwt = split_and_check(token, "HS256", input, signature);
  if (!jwt) return std::nullopt;
  const auto expected = hmac_sha256(secret, input);
  // The sizes must be equal before the comparison, which reads expected.size() bytes from both
  // sides. CRYPTO_memcmp takes the same time wherever the first difference lies.
  if (expected.size() != signature.size() || CRYPTO_memcmp(expected.data(), signature.data(), expected.size()) != 0)
    return std::nullopt;
  if (!times_ok(jwt->claims, now)) return std::nullopt;
  return jwt;
}

}  // namespace devstack::idp
