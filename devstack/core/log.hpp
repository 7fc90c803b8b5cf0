// Logging rules: one spdlog logger; request targets are logged through `safe_target`, which
// blanks every credential-bearing query value. Bodies and headers are never logged.
#pragma once

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

namespace devstack::core {

// "/x?access_token=abc&since=s1" -> "/x?access_token=***&since=s1".
std::string safe_target(std::string_view target);

}  // namespace devstack::core
