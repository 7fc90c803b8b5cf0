// Pairing of an outside messenger account, simulated: the "phone" scans the code
// after a fixed delay, unless a test has decided the session's outcome first.
#pragma once

#include "core/clock.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace devstack::backend {

enum class PairingOutcome { waiting, success, failed, timeout };

// The wire value of a status: "Waiting", "Success", "Failed", "Timeout".
const char* to_string(PairingOutcome outcome);
std::optional<PairingOutcome> parse_outcome(std::string_view text);

class PairingSessions {
 public:
  struct Started {
    std::string session_id;
    std::string qr_data;
  };
  struct Status {
    PairingOutcome outcome;
    std::string platform;
    bool just_finished;  // the first status read that saw the final outcome
  };

  PairingSessions(const core::Clock& clock, std::chrono::milliseconds delay) : clock_(clock), delay_(delay) {}

  static bool can_pair(std::string_view platform) { return platform == "WhatsApp" || platform == "Signal"; }

  // Precondition: can_pair(platform).
  Started start(const std::string& user_id, const std::string& platform);
  // Nothing for an unknown session or one that belongs to someone else.
  std::optional<Status> status(const std::string& user_id, const std::string& session_id);
  // A new linking code while the session waits; nothing when unknown or finished.
  std::optional<std::string> refresh(const std::string& user_id, const std::string& session_id);
  // Test control: fixes the outcome of a waiting session. False when unknown.
  bool decide(const std::string& session_id, PairingOutcome outcome);

 private:
  struct Session {
    std::string user_id;
    std::string platform;
    std::int64_t started_ms;
    std::optional<PairingOutcome> decided;
    bool reported_final = false;
  };
  PairingOutcome outcome_of(const Session& session) const;
  static std::string linking_code(const std::string& platform);

  const core::Clock& clock_;
  std::chrono::milliseconds delay_;
  std::map<std::string, Session> sessions_;
};

}  // namespace devstack::backend
