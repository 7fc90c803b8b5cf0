// Random identifiers and secrets from OpenSSL's CSPRNG, plus base64url.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devstack::core {

std::string random_bytes(std::size_t count);
// URL-safe random text of `length` characters from [A-Za-z0-9].
std::string random_token(std::size_t length = 32);
std::string base64url_encode(std::string_view data);
std::string base64url_decode(std::string_view text);  // throws std::invalid_argument
std::string sha256(std::string_view data);            // raw 32 bytes
// Random version 4 UUID in its lower-case 8-4-4-4-12 form.
std::string uuid4();

}  // namespace devstack::core
