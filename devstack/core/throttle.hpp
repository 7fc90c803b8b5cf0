// Failed sign-in attempts per account, for every password form of the stack (the realm's login
// page and the Matrix password login), so a password cannot be guessed quickly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace devstack::core {

class LoginThrottle {
 public:
  explicit LoginThrottle(int failures_per_minute = 5) : limit_(failures_per_minute) {}

  // Milliseconds until `account` may try again; 0 when it may try now.
  std::int64_t wait_ms(const std::string& account, std::int64_t now_ms);
  // Record only accounts that exist: names strangers make up then take no memory, and records
  // end with their minute, so the table stays as small as the user list.
  void failed(const std::string& account, std::int64_t now_ms);
  void succeeded(const std::string& account) { failures_.erase(account); }
  std::size_t tracked() const { return failures_.size(); }

 private:
  void forget_older_than_a_minute(std::int64_t now_ms);

  int limit_;
  std::map<std::string, std::vector<std::int64_t>> failures_;
};

}  // namespace devstack::core
