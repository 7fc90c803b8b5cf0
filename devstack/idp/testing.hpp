// Drives the realm like a browser would, for HTTP-level tests of this and other roles.
#pragma once

#include "core/testing.hpp"

#include <map>
#include <string>

namespace devstack::idp::testing {

// A browser's cookies for the realm.
struct Browser {
  std::map<std::string, std::string> cookies;
  core::testing::Result request(core::Stack& stack, core::testing::Call call);
};

// Query or fragment parameters of an address ("a=1&b=2" after "#" or "?").
std::map<std::string, std::string> answer_params(const std::string& location);

struct Pkce {
  std::string verifier;
  std::string challenge;
};
Pkce make_pkce();

// The authorization request keycloak-js sends, for `redirect_uri`.
std::string authorize_target(const std::string& redirect_uri, const std::string& challenge,
                             const std::string& state = "st4te", const std::string& nonce = "n0nce");

// Fills in and posts the login form of a login page answer.
core::testing::Result submit_login(core::Stack& stack, Browser& browser, const core::testing::Result& login_page,
                                   const std::string& username, const std::string& password);

// The whole code flow with PKCE; returns the token endpoint's JSON answer.
core::json sign_in(core::Stack& stack, const std::string& username, const std::string& password);

}  // namespace devstack::idp::testing
