// Token signing, PKCE, the redirect allow-list and password hashing.
#include "core/random.hpp"
#include "idp/jose.hpp"
#include "idp/password.hpp"
#include "idp/pkce.hpp"
#include "idp/redirects.hpp"

#include <gtest/gtest.h>

namespace devstack::idp {
namespace {

const RsaKey& realm_key() {
  static const RsaKey key = RsaKey::generate();
  return key;
}

TEST(Jwt, Rs256RoundTripAndTimeChecks) {
  const nlohmann::json claims{{"sub", "alice"}, {"exp", 2000}, {"iat", 1000}};
  const auto token = sign_rs256(realm_key(), claims);
  const auto ok = verify_rs256(realm_key(), token, 1500);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->claims["sub"], "alice");
  EXPECT_EQ(ok->header["kid"], realm_key().kid());
  EXPECT_FALSE(verify_rs256(realm_key(), token, 2000)) << "expired at exp";
  EXPECT_TRUE(verify_rs256(realm_key(), token, std::nullopt)) << "refresh handling may skip the clock";
}

TEST(Jwt, RejectsForgedAndConfusedTokens) {
  const auto token = sign_rs256(realm_key(), {{"sub", "alice"}, {"exp", 2000}});
  const auto dot1 = token.find('.'), dot2 = token.rfind('.');
  const auto header = token.substr(0, dot1), payload = token.substr(dot1 + 1, dot2 - dot1 - 1);
  const auto forged_payload = core::base64url_encode(R"({"sub":"mallory","exp":2000})");
  const auto none_header = core::base64url_encode(R"({"alg":"none","typ":"JWT"})");
  const auto hs_header = core::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  const auto other = RsaKey::generate();
  const std::vector<std::pair<std::string, std::string>> cases{
      {"payload swapped", header + "." + forged_payload + token.substr(dot2)},
      {"alg none", none_header + "." + payload + "."},
      // HMAC keyed with the public modulus: the classic algorithm confusion.
      {"alg confusion", hs_header + "." + payload + "." +
                            core::base64url_encode(realm_key().public_jwk()["n"].get<std::string>())},
      {"other key", sign_rs256(other, {{"sub", "alice"}, {"exp", 2000}})},
      {"four parts", token + ".x"},
      {"not base64", header + ".!!!." + token.substr(dot2 + 1)},
      {"empty", ""},
  };
  for (const auto& [name, bad] : cases) EXPECT_FALSE(verify_rs256(realm_key(), bad, 1500)) << name;
}

TEST(Jwt, Hs256ChecksSecretAndNotBefore) {
  const auto token = sign_hs256("secret", {{"sub", "x"}, {"nbf", 100}, {"exp", 200}});
  EXPECT_TRUE(verify_hs256("secret", token, 150));
  EXPECT_FALSE(verify_hs256("other", token, 150));
  EXPECT_FALSE(verify_hs256("secret", token, 99)) << "before nbf";
  EXPECT_FALSE(verify_hs256("secret", sign_hs256("secret", {{"sub", "x"}}), 150)) << "no exp";
}

TEST(Jwt, KeySurvivesPemAndPublishesItsModulus) {
  const auto again = RsaKey::from_pem(realm_key().to_pem());
  EXPECT_EQ(again.kid(), realm_key().kid());
  EXPECT_TRUE(verify_rs256(again, sign_rs256(realm_key(), {{"exp", 10}}), 5));
  const auto jwk = realm_key().public_jwk();
  EXPECT_EQ(jwk["kty"], "RSA");
  EXPECT_EQ(jwk["e"], "AQAB");
  EXPECT_EQ(try_base64url_decode(jwk["n"].get<std::string>())->size(), 256u);
  EXPECT_ANY_THROW(RsaKey::from_pem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"));
}

TEST(Pkce, S256VerifierMustMatchChallenge) {
  // RFC 7636, appendix B.
  const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  const std::string challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  EXPECT_TRUE(pkce_s256_matches(verifier, challenge));
  EXPECT_FALSE(pkce_s256_matches(verifier, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cN"));
  EXPECT_FALSE(pkce_s256_matches(verifier.substr(0, 42), challenge)) << "verifier too short";
  EXPECT_FALSE(pkce_s256_matches(std::string(129, 'a'), challenge)) << "verifier too long";
  EXPECT_FALSE(pkce_s256_matches(verifier + "!", challenge)) << "reserved character";
  EXPECT_FALSE(pkce_s256_matches(challenge, challenge)) << "plain: verifier equal to challenge";
  EXPECT_TRUE(valid_s256_challenge(challenge));
  EXPECT_FALSE(valid_s256_challenge("plain-challenge-of-any-length"));
  EXPECT_FALSE(valid_s256_challenge(""));
}

TEST(RedirectAllowList, ExactOriginsOnly) {
  const RedirectAllowList list({"velmora://app", "http://127.0.0.1:5173/"});
  const std::vector<std::pair<std::string, bool>> cases{
      {"velmora://app/index.html", true},
      {"velmora://app", true},
      {"http://127.0.0.1:5173/", true},
      {"http://127.0.0.1:5173/?room=x", true},
      {"HTTP://127.0.0.1:5173/", false},  // compared as written, case included
      {"http://127.0.0.1:5173/Index.HTML", true},
      {"http://127.0.0.1:5174/", false},
      {"https://127.0.0.1:5173/", false},
      {"http://127.0.0.1:5173.evil.example/", false},
      {"http://127.0.0.1:5173@evil.example/", false},
      {"http://evil.example/?x=http://127.0.0.1:5173", false},
      {"http://127.0.0.1/", false},
      {"http://127.0.0.1:5173//evil.example/", false},
      {"http://127.0.0.1:5173\\@evil.example/", false},
      {"http://127.0.0.1:5173/#x", false},
      {"http://127.0.0.1:5173/\nSet-Cookie:x", false},
      {"velmora://app.evil/", false},
      {"javascript:alert(1)//velmora://app", false},
      {"//127.0.0.1:5173/", false},
      {"/relative", false},
      {"", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(list.allows_redirect(uri), allowed) << uri;
  EXPECT_EQ(list.allowed_origin("http://127.0.0.1:5173"), "http://127.0.0.1:5173");
  EXPECT_FALSE(list.allowed_origin("http://127.0.0.1:5173/path"));
  EXPECT_FALSE(list.allowed_origin("null"));
}

TEST(Password, Pbkdf2HashVerifiesOnlyTheSamePassword) {
  const auto stored = hash_password("correct horse", 2000);
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$2000$", 0), 0u);
  EXPECT_TRUE(verify_password("correct horse", stored));
  EXPECT_FALSE(verify_password("correct hors", stored));
  EXPECT_NE(stored, hash_password("correct horse", 2000)) << "salted";
  for (const std::string bad : {"", "pbkdf2-sha256$2000$x", "md5$1$a$b", "pbkdf2-sha256$1$AAAA$AAAA",
                                "pbkdf2-sha256$abc$AAAA$AAAA"})
    EXPECT_FALSE(verify_password("correct horse", bad)) << bad;
}

}  // namespace
}  // namespace devstack::idp
