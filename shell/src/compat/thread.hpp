// Threads with a chosen stack size, which std::thread cannot give. The POSIX form is here; a
// Windows backend adds the CreateThread form beside it.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora::compat {

// Runs body on a new thread named `name` with a stack of `stack_size` bytes and waits for it.
// Returns false, without running body, when the thread cannot be created.
bool run_on_thread(const char* name, std::size_t stack_size, const std::function<void()>& body);

}  // namespace velmora::compat
