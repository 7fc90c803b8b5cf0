// Identity provider role: a Keycloak realm "velmora" with the public client
// "velmora-web", at Keycloak's own paths, so that keycloak-js works unchanged.
#pragma once

#include "core/stack.hpp"

#include <optional>
#include <string>

namespace devstack::idp {

inline constexpr const char* kRealm = "velmora";
inline constexpr const char* kClientId = "velmora-web";

void add_schema(core::Schema& schema);
void add_routes(core::Stack& stack);
// The realm users alice, bob and carol with the development password of the settings.
void seed_demo(core::Stack& stack);

// "http://127.0.0.1:<port>/realms/velmora", the `iss` of every token.
std::string issuer(const core::Settings& settings);

// Creates the user, or sets a new password for an existing one.
void put_user(core::Stack& stack, const std::string& username, const std::string& password,
              const std::string& first_name, const std::string& last_name);

// Creates the user; false (and nothing changed) when the name is taken.
bool add_user(core::Stack& stack, const std::string& username, const std::string& password,
              const std::string& first_name, const std::string& last_name);

// The claims of an access token that this realm signed for velmora-web and that has
// not expired; nothing otherwise.
std::optional<core::json> verify_access_token(core::Stack& stack, std::string_view token);

}  // namespace devstack::idp
