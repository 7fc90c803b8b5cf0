// Logging rules: one spdlog logger; request targets are logged through `safe_target`, which
// blanks every credential-bearing query value. Bodies and headers are never logged.
#pragma once

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>
#include <utility>

namespace devstack::core {

// "/x?access_token=abc&since=s1" -> "/x?access_token=***&since=s1".
std::string safe_target(std::string_view target);

// Wraps a timer or posted handler: an exception it throws is logged and the stack carries on
// (one escaping io_context::run would end the whole process).
template <class F>
auto guarded(const char* what, F f) {
  return [what, f = std::move(f)](auto&&... args) mutable {
    try {
      f(std::forward<decltype(args)>(args)...);
    } catch (const std::exception& e) {
      spdlog::error("{}: {}", what, e.what());
    } catch (...) {
      spdlog::error("{}: unknown error", what);
    }
  };
}

}  // namespace devstack::core
