// Ephemeral room data: typing notices with their time-out, and read receipts.
#include "server.hpp"

#include "../core/log.hpp"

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
  typing_changed(room_id);

  // One timer per room ends the earliest notice, so watchers see the user stop typing.
  if (!t.timer) t.timer = std::make_unique<boost::asio::steady_timer>(stack_.io());
  std::int64_t next = 0;
  for (auto& [u, until] : t.until_ms) next = next == 0 ? until : std::min(next, until);
  if (next == 0) {
    t.timer->cancel();
    return;
  }
  t.timer->expires_after(std::chrono::milliseconds(std::max<std::int64_t>(0, next - now_ms()) + 5));
  t.timer->async_wait(core::guarded("typing expiry", [this, room_id](boost::system::error_code ec) {
    if (ec) return;
    auto& entry = typing_[room_id];
    std::int64_t now = now_ms();
    bool changed = std::erase_if(entry.until_ms, [now](auto& kv) { return kv.second <= now; }) > 0;
    if (changed) typing_changed(room_id);
  }));
}

void Homeserver::typing_changed(const std::string& room_id) {
  // Typing lives in memory; its position is kept in meta so a restart never hands out one twice.
  db_.transaction([&] {
    typing_[room_id].stream = next_stream();
    db_.set_meta("homeserver.stream", std::to_string(stream_));
  });
  wake(room_audience(room_id));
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
  db_.transaction([&] {
    db_.query("INSERT INTO receipts (room_id, user_id, type, event_id, event_stream, ts, stream) VALUES (?, ?, ?, ?, ?, ?, ?) "
              "ON CONFLICT(room_id, user_id, type) DO UPDATE SET event_id = excluded.event_id, "
              "event_stream = excluded.event_stream, ts = excluded.ts, stream = excluded.stream")
        .bind(room_id, user_id, type, event_id, e->stream, now_ms(), next_stream())
        .exec();
  });
  recount_unread(room_id, user_id);
  if (type == "m.read") wake(room_audience(room_id)); else wake(user_id);
}

json Homeserver::ephemeral(const std::string& room_id, const std::string& user_id, std::optional<std::int64_t> since) {
  json events = json::array();
  // Typing as news: rooms where it changed after the token; in a first sync, rooms where anyone
  // has typed since the server started (a room without that has nobody typing).
  auto t = typing_.find(room_id);
  if (t != typing_.end() && (!since || t->second.stream > *since))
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

// Unread counts are kept per member and moved at write time (as a homeserver's push rules
// would), so a sync reads two numbers instead of scanning everything since the last receipt.
void Homeserver::recount_unread(const std::string& room_id, const std::string& user_id) {
  db_.query(R"SQL(
INSERT INTO unread_counts (room_id, user_id, notifications, highlights)
SELECT ?1, ?2, COUNT(*), COALESCE(SUM(EXISTS (SELECT 1 FROM json_each(e.content, '$."m.mentions".user_ids') WHERE value = ?2)), 0)
FROM events e
WHERE e.room_id = ?1 AND e.sender != ?2 AND e.redacted_because IS NULL
  AND e.type IN ('m.room.message', 'm.room.encrypted', 'm.sticker')
  AND e.stream > MAX(
    (SELECT COALESCE(MAX(event_stream), 0) FROM receipts WHERE room_id = ?1 AND user_id = ?2),
    (SELECT COALESCE(MIN(stream), 0) FROM events WHERE room_id = ?1 AND type = 'm.room.member' AND state_key = ?2
       AND json_extract(content, '$.membership') = 'join'))
ON CONFLICT(room_id, user_id) DO UPDATE SET notifications = excluded.notifications, highlights = excluded.highlights
)SQL")
      .bind(room_id, user_id)
      .exec();
}

void Homeserver::count_unread(const Event& e) {
  if (e.type != "m.room.message" && e.type != "m.room.encrypted" && e.type != "m.sticker") return;
  json mentions = e.content.contains("m.mentions") && e.content["m.mentions"].is_object()
                      ? e.content["m.mentions"].value("user_ids", json::array())
                      : json::array();
  db_.query("UPDATE unread_counts SET notifications = notifications + 1 WHERE room_id = ? AND user_id != ? "
            "AND user_id IN (SELECT user_id FROM members WHERE room_id = ? AND membership = 'join')")
      .bind(e.room_id, e.sender, e.room_id)
      .exec();
  if (!mentions.is_array()) return;
  for (const auto& m : mentions)
    if (m.is_string() && m.get<std::string>() != e.sender)
      db_.query("UPDATE unread_counts SET highlights = highlights + 1 WHERE room_id = ? AND user_id = ?")
          .bind(e.room_id, m.get<std::string>())
          .exec();
}

std::int64_t Homeserver::notification_count(const std::string& room_id, const std::string& user_id, bool highlights) {
  auto q = db_.query(highlights ? "SELECT highlights FROM unread_counts WHERE room_id = ? AND user_id = ?"
                                : "SELECT notifications FROM unread_counts WHERE room_id = ? AND user_id = ?");
  q.bind(room_id, user_id);
  return q.step() ? q.col(0).getInt64() : 0;
}

}  // namespace devstack::homeserver
