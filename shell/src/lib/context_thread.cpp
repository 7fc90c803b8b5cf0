/*
 * Builds the context on a separate thread with a chosen stack size and hands the result back,
 * ending the process with a message when the thread cannot start or the factory throws.
 */
#include "lib/run.hpp"

#include "compat/thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace velmora {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, so the message is flushed by hand first.
  std::_Exit(exit_fatal);
}

context build_context_on_thread(const std::function<context()>& factory, std::size_t stack_size) {
  std::optional<context> built;
  std::string failure;
  // An exception leaving a thread function would terminate the process, so failures cross over as
  // text. The locals captured by reference stay valid because run_on_thread waits for the body.
  const bool ran = compat::run_on_thread("context-create", stack_size, [&] {
    try {
      built = factory();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
  });
  if (!ran) fatal("unable to create thread with 8MiB stack");
  if (!built) fatal("Velmora desktop: the generated context failed during creation: " + failure);
  return std::move(*built);
}

}  // namespace velmora
