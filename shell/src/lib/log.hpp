#pragma once

#include <spdlog/spdlog.h>

namespace velmora {
// Lines go to standard error as "velmora: [level] text"; debug lines only in debug builds.
void init_logging();
}  // namespace velmora
