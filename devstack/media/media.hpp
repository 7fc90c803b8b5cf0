// Media repository: uploads and the authenticated download and thumbnail endpoints.
#pragma once

#include "core/stack.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace devstack::media {

inline constexpr std::size_t kUploadLimit = 50 * 1024 * 1024;

void add_schema(core::Schema& schema);
void add_routes(core::Stack& stack);
void seed_demo(core::Stack& stack);

}  // namespace devstack::media
