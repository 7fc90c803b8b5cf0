/*
 * Keeps the times of recent failures per account as a sliding window of one minute; wait_ms()
 * prunes all accounts before it answers for one.
 */
#include "throttle.hpp"

#include <algorithm>
#include <iterator>

namespace devstack::core {

namespace {
constexpr std::int64_t minute_ms = 60'000;
}

void LoginThrottle::forget_older_than_a_minute(std::int64_t now_ms) {
  for (auto it = failures_.begin(); it != failures_.end();) {
    std::erase_if(it->second, [now_ms](std::int64_t t) { return now_ms - t >= minute_ms; });
    it = it->second.empty() ? failures_.erase(it) : std::next(it);
  }
}

std::int64_t LoginThrottle::wait_ms(const std::string& account, std::int64_t now_ms) {
  forget_older_than_a_minute(now_ms);
  auto it = failures_.find(account);
  if (it == failures_.end() || static_cast<int>(it->second.size()) < limit_) return 0;
  // The front entry is the oldest: a first failure at 5,000, asked about at 20,000, leaves 45,000
  // to wait.
  return minute_ms - (now_ms - it->second.front());
}

void LoginThrottle::failed(const std::string& account, std::int64_t now_ms) { failures_[account].push_back(now_ms); }

}  // namespace devstack::core
