/*
 * Runs a caller's function on a pthread whose stack size is set through thread attributes, and
 * blocks until it ends, so data lent by the calling frame outlives the thread.
 */
#include "compat/thread.hpp"

#include <pthread.h>

#include <cstring>

namespace velmora::compat {

namespace {
struct start {
  const char* name;
  const std::function<void()>* body;
};

void* trampoline(void* arg) {
  auto* s = static_cast<start*>(arg);
  char name[16] = {};  // Linux thread names hold 15 characters
  // Copying at most 15 bytes keeps the final zero, so a longer name is cut short rather than left
  // unterminated.
  std::strncpy(name, s->name, sizeof name - 1);
  pthread_setname_np(pthread_self(), name);
  (*s->body)();
  return nullptr;
}
}  // namespace

bool run_on_thread(const char* name, std::size_t stack_size, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  start s{name, &body};
  pthread_t thread;
  const bool created = pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                       pthread_create(&thread, &attr, trampoline, &s) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return false;
  // The join has to come before the return: the thread reads s, which lives in this frame, and
  // through it the caller's body.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace velmora::compat
