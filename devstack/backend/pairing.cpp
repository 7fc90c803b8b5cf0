/*
 * Keeps simulated pairing sessions in a map by random id and works out their outcome on demand,
 * with no timer or background task. start records the time; status and refresh then judge the
 * session from that time, or from an outcome already fixed by decide or an earlier status.
 * Sessions are not erased, so a finished one can still be read.
 */
#include "backend/pairing.hpp"

#include "core/random.hpp"

namespace devstack::backend {

const char* to_string(PairingOutcome outcome) {
  switch (outcome) {
    case PairingOutcome::waiting: return "Waiting";
    case PairingOutcome::success: return "Success";
    case PairingOutcome::failed: return "Failed";
    case PairingOutcome::timeout: return "Timeout";
  }
  return "Waiting";
}

std::optional<PairingOutcome> parse_outcome(std::string_view text) {
  // Matching goes through to_string, so both directions stay in step and case counts: "success"
  // gives nothing.
  for (auto o : {PairingOutcome::waiting, PairingOutcome::success, PairingOutcome::failed, PairingOutcome::timeout})
    if (text == to_string(o)) return o;
  return std::nullopt;
}

std::string PairingSessions::linking_code(const std::string& platform) {
  // Shaped like the codes the real apps scan, so the QR renderer sees realistic lengths.
  if (platform == "Signal")
    return "sgnl://linkdevice?uuid=" + core::random_token(22) + "&pub_key=" + core::random_token(44);
  return "2@" + core::random_token(64) + "," + core::random_token(43) + "," + core::random_token(43) + "," +
         core::random_token(43);
}

PairingSessions::Started PairingSessions::start(const std::string& user_id, const std::string& platform) {
  auto id = core::random_token(24);
  sessions_[id] = Session{user_id, platform, clock_.now_ms(), std::nullopt};
  return {std::move(id), linking_code(platform)};
}

// A fixed outcome wins over the clock. With a delay of 3000 ms and a start at 10000, the session
// waits at 12999 and succeeds at 13000.
PairingOutcome PairingSessions::outcome_of(const Session& session) const {
  if (session.decided) return *session.decided;
  return clock_.now_ms() - session.started_ms >= delay_.count() ? PairingOutcome::success : PairingOutcome::waiting;
}

std::optional<PairingSessions::Status> PairingSessions::status(const std::string& user_id,
                                                               const std::string& session_id) {
  const auto it = sessions_.find(session_id);
  if (it == sessions_.end() || it->second.user_id != user_id) return std::nullopt;
  auto& session = it->second;
  const auto outcome = outcome_of(session);
  // Freeze the outcome once seen, so a later test decision cannot rewrite history.
  if (outcome != PairingOutcome::waiting) session.decided = outcome;
  // Only the first read that finds a final outcome gets true here, so a caller can act on
  // completion once; that read also closes the session to decide.
  const bool first = outcome != PairingOutcome::waiting && !session.reported_final;
  if (first) session.reported_final = true;
  return Status{outcome, session.platform, first};
}

std::optional<std::string> PairingSessions::refresh(const std::string& user_id, const std::string& session_id) {
  const auto it = sessions_.find(session_id);
  if (it == sessions_.end() || it->second.user_id != user_id) return std::nullopt;
  if (outcome_of(it->second) != PairingOutcome::waiting) return std::nullopt;
  return linking_code(it->second.platform);
}

// Works until status has reported a final outcome, even if the delay has already passed. Fixing
// waiting holds the session open past the delay until another decide.
bool PairingSessions::decide(const std::string& session_id, PairingOutcome outcome) {
  const auto it = sessions_.find(session_id);
  if (it == sessions_.end() || it->second.reported_final) return false;
  it->second.decided = outcome;
  return true;
}

}  // namespace devstack::backend
