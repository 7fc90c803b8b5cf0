// Ephemeral room data: typing notices with their time-out, and read receipts.
#include "server.hpp"

#include <algorithm>

namespace devstack::homeserver {

using core::Error;
using core::ErrorKind;

namespace {
constexpr std::int64_t max_typing_ms = 120'000;
}

std::vector<std::string> Homeserver::typing_users(const std::string& room_id) {
  std::vector<std::string> out;
  auto it = typing_.find(room_id);
  if (it == typing_.end()) return out;
  std::int64_t now = now_ms();
  for (auto& [user, until] : it->second.until_ms)
    if (until > now) out.push_back(user);
  return out;
}

void Homeserver::set_typing(const std::string& room_id, const std::string& user_id, bool typing, std::int64_t timeout_ms) {
  require_room(room_id);
  if (!is_joined(room_id, user_id)) throw Error(ErrorKind::forbidden, "User " + user_id + " not in room " + room_id);
  auto& t = typing_[room_id];
  if (typing) {
    std::int64_t until = now_ms() + std::clamp<std::int64_t>(timeout_ms, 0, max_typing_ms);
    bool was = t.until_ms.count(user_id) && t.until_ms[user_id] > now_ms();
    t.until_ms[user_id] = until;
    if (was) return;  // extending a running notice changes nothing others can see
  } else {
    if (!t.until_ms.erase(user_id)) return;
  }
  t.stream = next_stream();
  db_.set_meta("homeserver.stream", std::to_string(stream_));
  wake(room_audience(room_id));

  // One timer per room ends the earliest notice, so watchers see the user stop typing.
  if (!t.timer) t.timer = std::make_unique<boost::asio::steady_timer>(stack_.io());
  std::int64_t next = 0;
  for (auto& [u, until] : t.until_ms) next = next == 0 ? until : std::min(next, until);
  if (next == 0) {
    t.timer->cancel();
    return;
  }
  t.timer->expires_after(std::chrono::milliseconds(std::max<std::int64_t>(0, next - now_ms()) + 5));
  t.timer->async_wait([this, room_id](boost::system::error_code ec) {
    if (ec) return;
    auto& entry = typing_[room_id];
    std::int64_t now = now_ms();
    bool changed = std::erase_if(entry.until_ms, [now](auto& kv) { return kv.second <= now; }) > 0;
    if (!changed) return;
    entry.stream = next_stream();
    db_.set_meta("homeserver.stream", std::to_string(stream_));
    wake(room_audience(room_id));
  });
}

void Homeserver::set_receipt(const std::string& room_id, const std::string& user_id, const std::string& type,
                             const std::string& event_id) {
  require_room(room_id);
  if (type != "m.read" && type != "m.read.private")
    throw Error(ErrorKind::bad_request, "Receipt type must be m.read or m.read.private");
  if (!is_joined(room_id, user_id)) throw Error(ErrorKind::forbidden, "User " + user_id + " not in room " + room_id);
  auto e = load_event(event_id);
  if (!e || e->room_id != room_id) throw Error(ErrorKind::not_found, "Event not found.");
  auto q = db_.query("SELECT event_stream FROM receipts WHERE room_id = ? AND user_id = ? AND type = ?");
  q.bind(room_id, user_id, type);
  if (q.step() && q.col(0).getInt64() >= e->stream) return;  // receipts only move forward
  db_.query("INSERT INTO receipts (room_id, user_id, type, event_id, event_stream, ts, stream) VALUES (?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT(room_id, user_id, type) DO UPDATE SET event_id = excluded.event_id, "
            "event_stream = excluded.event_stream, ts = excluded.ts, stream = excluded.stream")
      .bind(room_id, user_id, type, event_id, e->stream, now_ms(), next_stream())
      .exec();
  if (type == "m.read") wake(room_audience(room_id)); else wake(user_id);
}

json Homeserver::ephemeral(const std::string& room_id, const std::string& user_id, std::optional<std::int64_t> since) {
  json events = json::array();
  auto t = typing_.find(room_id);
  if (!since || (t != typing_.end() && t->second.stream > *since))
    events.push_back({{"type", "m.typing"}, {"content", {{"user_ids", typing_users(room_id)}}}});
  // Receipts that changed since the token; private ones only to their owner.
  auto q = db_.query("SELECT user_id, type, event_id, ts FROM receipts WHERE room_id = ? AND stream > ? "
                     "AND (type = 'm.read' OR user_id = ?)");
  q.bind(room_id, since.value_or(0), user_id);
  json content = json::object();
  while (q.step()) content[q.col(2).getString()][q.col(1).getString()][q.col(0).getString()] = {{"ts", q.col(3).getInt64()}};
  if (!content.empty()) events.push_back({{"type", "m.receipt"}, {"content", content}});
  return events;
}

std::int64_t Homeserver::notification_count(const std::string& room_id, const std::string& user_id, bool highlights) {
  std::int64_t read_upto = 0;
  auto r = db_.query("SELECT COALESCE(MAX(event_stream), 0) FROM receipts WHERE room_id = ? AND user_id = ?");
  r.bind(room_id, user_id);
  if (r.step()) read_upto = r.col(0).getInt64();
  // Nothing from before the user first joined counts as unread.
  auto j = db_.query("SELECT COALESCE(MIN(stream), 0) FROM events WHERE room_id = ? AND type = 'm.room.member' "
                     "AND state_key = ? AND json_extract(content, '$.membership') = 'join'");
  j.bind(room_id, user_id);
  if (j.step()) read_upto = std::max<std::int64_t>(read_upto, j.col(0).getInt64());
  // Messages from others after the own read receipt; highlights are those that mention the user.
  auto q = db_.query(highlights
                         ? "SELECT COUNT(*) FROM events WHERE room_id = ? AND stream > ? AND sender != ? "
                           "AND type IN ('m.room.message', 'm.room.encrypted', 'm.sticker') AND redacted_because IS NULL "
                           "AND EXISTS (SELECT 1 FROM json_each(events.content, '$.\"m.mentions\".user_ids') WHERE value = ?)"
                         : "SELECT COUNT(*) FROM events WHERE room_id = ? AND stream > ? AND sender != ? "
                           "AND type IN ('m.room.message', 'm.room.encrypted', 'm.sticker') AND redacted_because IS NULL "
                           "AND ? IS NOT NULL");
  q.bind(room_id, read_upto, user_id, user_id);
  return q.step() ? q.col(0).getInt64() : 0;
}

}  // namespace devstack::homeserver
