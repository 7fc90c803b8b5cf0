/*
 * Makes a thread-safe standard error logger the spdlog default, writing out each line at once.
 * Call it once: registering the same logger name again throws.
 */
#include "lib/log.hpp"

#include <spdlog/sinks/stdout_sinks.h>

namespace velmora {

void init_logging() {
  auto logger = spdlog::stderr_logger_mt("velmora");
  logger->set_pattern("velmora: [%l] %v");
#ifdef NDEBUG
  logger->set_level(spdlog::level::info);
#else
  logger->set_level(spdlog::level::debug);
#endif
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

}  // namespace velmora
