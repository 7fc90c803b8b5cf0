// The run operation and its failure translation: the one place that turns failures into the
// process's messages and exit statuses.
#pragma once

#include "lib/context.hpp"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace velmora {

inline constexpr std::size_t context_thread_stack_size = 0x800000;  // 8 MiB
inline constexpr int exit_fatal = 101;

// A failure of the shell framework: the application, its window or its web view.
struct run_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct run_options {
  bool automation = false;  // started by WebKitWebDriver with --automation
};

// Writes one line to standard error and ends the process with exit status 101.
[[noreturn]] void fatal(std::string_view message);

// Builds the context on a thread of its own with the given stack and hands it to the caller.
// Ends the process (fatal) when the thread cannot be created or the factory fails.
context build_context_on_thread(const std::function<context()>& factory,
                                std::size_t stack_size = context_thread_stack_size);

// Process entry: build the context, open the "main" window, run until it closes.
int run(int argc, char** argv);

}  // namespace velmora
