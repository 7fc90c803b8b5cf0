#include "lib/run.hpp"

#include "lib/log.hpp"
#include "lib/shell.hpp"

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
  auto ctx = build_context_on_thread(make_context);
  try {
    return run_shell(std::move(ctx), options);
  } catch (const std::exception& e) {
    fatal(std::string("error while running Velmora desktop: ") + e.what());
  }
}

}  // namespace velmora
