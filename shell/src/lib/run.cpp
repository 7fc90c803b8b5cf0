#include "lib/run.hpp"

#include "lib/log.hpp"
#include "lib/shell.hpp"

#include <cstdlib>
#include <exception>
#include <string>

namespace velmora {

int run_shell(context ctx, run_options options) { return make_platform_shell(std::move(ctx), options)->run(); }

int run(int argc, char** argv) {
  init_logging();
  run_options options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  // Automation is for WebKitWebDriver, which passes the flag and names its inspector server in
  // the environment; the flag alone does not put the window under remote control.
  if (options.automation && !std::getenv("WEBKIT_INSPECTOR_SERVER")) {
    spdlog::warn("--automation ignored: not started by a WebDriver (WEBKIT_INSPECTOR_SERVER is not set)");
    options.automation = false;
  }
  auto ctx = build_context_on_thread(make_context);
  try {
    return run_shell(std::move(ctx), options);
  } catch (const std::exception& e) {
    fatal(std::string("error while running Velmora desktop: ") + e.what());
  }
}

}  // namespace velmora
