// /sync: initial and incremental sync, and long-polling on per-user watchers that every write
// wakes (no polling loop).
#include "server.hpp"

#include "../core/log.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <limits>

namespace devstack::homeserver {

using core::Error;
using core::ErrorKind;

namespace {

core::Response sync_response(std::string body) { return core::Response::text(std::move(body), "application/json"); }

}  // namespace

// The joined or left rooms of a sync answer as JSON text, written room by room, so an initial sync
// of thousands of rooms never holds more than one room's section in any other form. The pieces
// are joined once, into a buffer of the final size, so that no growing buffer is copied along the way.
void SyncRooms::add(const std::string& room_id, const std::string& room_text) {
  pieces_.push_back(json_text(room_id) + ':' + room_text);
  size_ += pieces_.back().size() + 1;
}

void SyncRooms::append_to(std::string& out) {
  if (pieces_.empty()) {
    out += "{}";
    return;
  }
  out.reserve(out.size() + size_ + 1);
  for (auto& piece : pieces_) {
    out += &piece == &pieces_.front() ? '{' : ',';
    out += piece;
    std::string().swap(piece);
  }
  out += '}';
  pieces_.clear();
  size_ = 0;
}

// One long-polling /sync request waiting for something new for its user.
class SyncWaiter : public std::enable_shared_from_this<SyncWaiter> {
 public:
  SyncWaiter(Homeserver& hs, Viewer viewer, SyncParams params)
      : hs_(hs), viewer_(std::move(viewer)), params_(std::move(params)), timer_(hs.stack().io()),
        deferred_(std::make_shared<core::Deferred>()) {}

  void start() {
    hs_.waiters_[viewer_.user_id].insert(shared_from_this());
    std::weak_ptr<SyncWaiter> weak = shared_from_this();
    deferred_->on_abandon([weak] {
      if (auto self = weak.lock()) self->finish(std::nullopt);
    });
    timer_.expires_after(std::chrono::milliseconds(params_.timeout_ms));
    timer_.async_wait([weak](boost::system::error_code ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->answer(true);
    });
  }

  // Re-runs the sync; answers when there is something new, or at the time-out regardless.
  void answer(bool timed_out) {
    if (deferred_->resolved()) return;
    bool empty = true;
    std::string body;
    try {
      if (auto refusal = hs_.device_refusal(viewer_)) return finish(core::to_response(*refusal, core::Family::matrix));
      body = hs_.build_sync(viewer_, params_, &empty);
    } catch (const Error& e) {
      return finish(core::to_response(e, core::Family::matrix));
    } catch (const std::exception& e) {
      // Runs from a timer or a wake-up: nothing above would catch it.
      spdlog::error("sync: {}", e.what());
      return finish(core::to_response(Error(ErrorKind::internal, "Internal server error"), core::Family::matrix));
    }
    if (empty && !timed_out) return;
    finish(sync_response(std::move(body)));
  }

  const std::shared_ptr<core::Deferred>& deferred() const { return deferred_; }

 private:
  void finish(std::optional<core::Response> response) {
    timer_.cancel();
    auto self = shared_from_this();
    auto it = hs_.waiters_.find(viewer_.user_id);
    if (it != hs_.waiters_.end()) {
      it->second.erase(self);
      if (it->second.empty()) hs_.waiters_.erase(it);
    }
    if (response) deferred_->resolve(std::move(*response));
  }

  Homeserver& hs_;
  Viewer viewer_;
  SyncParams params_;
  boost::asio::steady_timer timer_;
  std::shared_ptr<core::Deferred> deferred_;
};

void Homeserver::wake(const std::vector<std::string>& user_ids) {
  for (const auto& u : user_ids)
    if (waiters_.count(u)) pending_wake_.insert(u);
  if (pending_wake_.empty() || wake_posted_) return;
  // Coalesce: a burst of writes (createRoom, a transaction) wakes each watcher once, after commit.
  wake_posted_ = true;
  boost::asio::post(stack_.io(), core::guarded("sync wake-up", [this] {
    wake_posted_ = false;
    auto users = std::move(pending_wake_);
    pending_wake_.clear();
    for (const auto& u : users) {
      auto it = waiters_.find(u);
      if (it == waiters_.end()) continue;
      auto copy = it->second;  // answering removes the waiter from the set
      for (const auto& w : copy) w->answer(false);
    }
  }));
}

std::shared_ptr<core::Deferred> Homeserver::sync(const Viewer& viewer, const SyncParams& params) {
  if (params.set_presence != "offline") set_presence(viewer.user_id, params.set_presence, std::nullopt);
  auto waiter = std::make_shared<SyncWaiter>(*this, viewer, params);
  bool empty = true;
  std::string body = build_sync(viewer, params, &empty);
  if (!empty || !params.since || params.timeout_ms <= 0) {
    waiter->deferred()->resolve(sync_response(std::move(body)));
    return waiter->deferred();
  }
  waiter->start();
  return waiter->deferred();
}

namespace {

// Matches a filter's event type pattern, in which `*` stands for any run of characters. Greedy
// with one step back to the last star: time bounded by the two lengths' product however many
// stars the pattern holds.
bool type_matches(std::string_view pattern, std::string_view type) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < type.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == type[t]) {
      ++p, ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view type) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return type_matches(p, type); });
}

}  // namespace

bool StateTypeFilter::admits(std::string_view type) const {
  return (!types || any_matches(*types, type)) && !any_matches(not_types, type);
}

SyncRoomSection Homeserver::sync_room(const std::string& room_id, const Viewer& viewer, const SyncParams& params,
                                      bool newly, std::int64_t upto) {
  std::optional<std::int64_t> since = newly || params.full_state ? std::nullopt : params.since;
  std::int64_t until = std::min(upto, visible_until(room_id, viewer.user_id).value_or(upto));
  int limit = std::max(1, params.timeline_limit);
  SyncRoomSection room;

  // The newest `limit` events after `since`, one more to tell whether that is all of them.
  std::vector<std::string> events;
  std::set<std::string> senders;
  std::int64_t first = until + 1;
  {
    auto q = events_where("WHERE room_id = ? AND stream > ? AND stream <= ? ORDER BY stream DESC LIMIT ?");
    q.bind(room_id, since.value_or(0), until, limit + 1);
    while (q.step()) {
      if (static_cast<int>(events.size()) == limit) {
        room.limited = true;
        break;
      }
      first = q.col(0).getInt64();
      senders.insert(q.col(3).getString());
      events.push_back(client_event_text(q, viewer));
    }
  }
  room.timeline = "[";
  for (auto e = events.rbegin(); e != events.rend(); ++e) {
    if (room.timeline.size() > 1) room.timeline += ',';
    room.timeline += *e;
  }
  room.timeline += ']';
  room.prev_batch = "t" + std::to_string(first - 1);

  if (params.lazy_load_members) {
    // The whole state: the timeline's senders, the viewer, and the heroes when they name the room.
    // After `since`: the state that changed in the gap, and the senders' member events, which the
    // client may never have been sent. Nothing records what each device holds, so they come again
    // with every message; a client takes a member event it already has as it is.
    if (!since) {
      senders.insert(viewer.user_id);
      if (!has_own_name(room_id))
        for (auto& hero : room_summary(room_id, viewer.user_id).heroes) senders.insert(std::move(hero));
    } else {
      senders.erase(viewer.user_id);
    }
    if (!since || room.limited || !senders.empty())
      room.state = state_before(room_id, first, viewer, since, params.state, &senders);
  } else if (!since) {
    room.state = state_before(room_id, first, viewer, std::nullopt, params.state);
  } else if (room.limited) {
    room.state = state_before(room_id, first, viewer, since, params.state);  // state that changed in the gap
  }

  auto q = db_.query("SELECT type, content FROM account_data WHERE user_id = ? AND room_id = ? AND stream > ?");
  q.bind(viewer.user_id, room_id, since.value_or(0));
  while (q.step())
    room.account_data.push_back({{"type", q.col(0).getString()}, {"content", json::parse(q.col(1).getString())}});
  room.has_content = !events.empty() || room.state != "[]" || !room.account_data.empty();
  return room;
}

std::string SyncRoomSection::text() const {
  std::string out = "{\"account_data\":{\"events\":" + json_text(account_data) + "},\"state\":{\"events\":" + state +
                    "},\"timeline\":{\"events\":" + timeline + ",\"limited\":" + (limited ? "true" : "false") +
                    ",\"prev_batch\":" + json_text(prev_batch) + '}';
  for (const auto& [key, value] : fields.items()) out += ',' + json_text(key) + ':' + json_text(value);
  return out + '}';
}

RoomSummaryCounts Homeserver::room_summary(const std::string& room_id, const std::string& viewer_id) {
  RoomSummaryCounts summary;
  auto q = db_.query("SELECT user_id, membership FROM members WHERE room_id = ? AND membership IN ('join', 'invite') "
                     "ORDER BY stream");
  q.bind(room_id);
  while (q.step()) {
    std::string uid = q.col(0).getString();
    (q.col(1).getString() == "join" ? summary.joined : summary.invited)++;
    if (uid != viewer_id && summary.heroes.size() < 5) summary.heroes.push_back(std::move(uid));
  }
  return summary;
}

// Whether a client names the room from its own state (a name or an alias) rather than its members.
bool Homeserver::has_own_name(const std::string& room_id) {
  auto text = [&](const char* type, const char* key) {
    auto e = current_state_event(room_id, type, "");
    return e && e->content.contains(key) && e->content[key].is_string() && !e->content[key].get<std::string>().empty();
  };
  return text("m.room.name", "name") || text("m.room.canonical_alias", "alias");
}

// Cheap test before building a room's section: most rooms have nothing new for a given token.
bool Homeserver::room_changed(const std::string& room_id, const std::string& user_id, std::int64_t since) {
  auto t = typing_.find(room_id);
  if (t != typing_.end() && t->second.stream > since) return true;
  auto q = db_.query(
      "SELECT EXISTS (SELECT 1 FROM events WHERE room_id = ?1 AND stream > ?2) "
      "OR EXISTS (SELECT 1 FROM receipts WHERE room_id = ?1 AND stream > ?2 AND (type = 'm.read' OR user_id = ?3)) "
      "OR EXISTS (SELECT 1 FROM account_data WHERE user_id = ?3 AND room_id = ?1 AND stream > ?2)");
  q.bind(room_id, since, user_id);
  return q.step() && q.col(0).getInt() != 0;
}

// The viewer's membership rows that a sync must look at. Initial (no `since`): all of them. After
// `since`: only the rooms that may have news for the viewer, found from what changed after that
// position (events, receipts, the viewer's room account data, typing, the viewer's own membership)
// through indexes on the stream position, so that a wake-up costs the same for a user in two rooms
// as for one in thousands. A room listed here may still turn out to have nothing new; build_sync
// checks each one as before.
std::vector<SyncMemberRow> Homeserver::sync_member_rows(const std::string& user_id, std::optional<std::int64_t> since) {
  std::vector<SyncMemberRow> rows;
  if (!since) {
    auto q = db_.query("SELECT room_id, membership, stream FROM members WHERE user_id = ? AND forgotten = 0");
    q.bind(user_id);
    while (q.step()) rows.push_back({q.col(0).getString(), q.col(1).getString(), q.col(2).getInt64()});
    return rows;
  }
  std::set<std::string> seen;
  {
    auto q = db_.query("SELECT room_id, membership, stream FROM members WHERE user_id = ? AND stream > ? AND forgotten = 0");
    q.bind(user_id, *since);
    while (q.step()) {
      rows.push_back({q.col(0).getString(), q.col(1).getString(), q.col(2).getInt64()});
      seen.insert(rows.back().room_id);
    }
  }
  std::set<std::string> candidates;
  {
    auto q = db_.query(
        "SELECT room_id FROM events WHERE stream > ?1 "
        "UNION SELECT room_id FROM receipts WHERE stream > ?1 AND (type = 'm.read' OR user_id = ?2) "
        "UNION SELECT room_id FROM account_data WHERE user_id = ?2 AND room_id != '' AND stream > ?1");
    q.bind(*since, user_id);
    while (q.step()) candidates.insert(q.col(0).getString());
  }
  for (const auto& [room_id, typing] : typing_)
    if (typing.stream > *since) candidates.insert(room_id);
  for (const auto& room_id : candidates) {
    if (seen.count(room_id)) continue;
    auto member = db_.query("SELECT membership, stream FROM members WHERE room_id = ? AND user_id = ? AND forgotten = 0");
    member.bind(room_id, user_id);
    if (member.step()) rows.push_back({room_id, member.col(0).getString(), member.col(1).getInt64()});
  }
  return rows;
}

// Whether two users are joined to a common room; walks the rooms of `other` (the one whose
// presence changed), looking the viewer up in each by the members key.
bool Homeserver::shares_joined_room(const std::string& viewer_id, const std::string& other) {
  auto q = db_.query("SELECT EXISTS (SELECT 1 FROM members b JOIN members a ON a.room_id = b.room_id AND a.user_id = ?1 "
                     "WHERE b.user_id = ?2 AND b.membership = 'join' AND a.membership = 'join')");
  q.bind(viewer_id, other);
  return q.step() && q.col(0).getInt() != 0;
}

std::string Homeserver::build_sync(const Viewer& viewer, const SyncParams& params, bool* empty) {
  const std::int64_t upto = stream_;
  const bool initial = !params.since;
  SyncRooms join, leave;
  json invite = json::object();

  std::vector<SyncMemberRow> rows = sync_member_rows(viewer.user_id, initial || params.full_state ? std::nullopt : params.since);
  auto membership_at = [&](const std::string& room_id, std::int64_t at) {
    auto q = db_.query("SELECT json_extract(content, '$.membership') FROM events WHERE room_id = ? "
                       "AND type = 'm.room.member' AND state_key = ? AND stream <= ? ORDER BY stream DESC LIMIT 1");
    q.bind(room_id, viewer.user_id, at);
    return q.step() ? q.col(0).getString() : std::string();
  };

  for (const auto& row : rows) {
    const bool changed = initial || row.stream > *params.since;
    if (row.membership == "join") {
      bool newly = !initial && changed && membership_at(row.room_id, *params.since) != "join";
      if (!initial && !newly && !params.full_state && !room_changed(row.room_id, viewer.user_id, *params.since)) continue;
      SyncRoomSection room = sync_room(row.room_id, viewer, params, initial || newly, upto);
      json eph = ephemeral(row.room_id, viewer.user_id, initial || newly ? std::nullopt : params.since);
      room.fields["ephemeral"] = {{"events", eph}};
      if (!eph.empty()) room.has_content = true;
      if (!room.has_content && !initial && !newly && !params.full_state) continue;
      room.fields["unread_notifications"] = {
          {"notification_count", notification_count(row.room_id, viewer.user_id, false)},
          {"highlight_count", notification_count(row.room_id, viewer.user_id, true)}};
      const RoomSummaryCounts summary = room_summary(row.room_id, viewer.user_id);
      room.fields["summary"] = {{"m.heroes", summary.heroes},
                                {"m.joined_member_count", summary.joined},
                                {"m.invited_member_count", summary.invited}};
      join.add(row.room_id, room.text());
    } else if (row.membership == "invite") {
      if (!changed) continue;
      // Stripped state: enough for the client to name the room and see who invited.
      json stripped = json::array();
      auto q = db_.query("SELECT e.type, e.state_key, e.content, e.sender FROM current_state c JOIN events e ON e.stream = c.stream "
                         "WHERE c.room_id = ? AND (c.type IN ('m.room.create', 'm.room.name', 'm.room.topic', "
                         "'m.room.avatar', 'm.room.join_rules', 'm.room.canonical_alias', 'm.room.encryption') "
                         "OR (c.type = 'm.room.member' AND c.state_key IN (?, (SELECT sender FROM events WHERE "
                         "stream = ?))))");
      q.bind(row.room_id, viewer.user_id, row.stream);
      while (q.step())
        stripped.push_back({{"type", q.col(0).getString()}, {"state_key", q.col(1).getString()},
                            {"content", json::parse(q.col(2).getString())}, {"sender", q.col(3).getString()}});
      invite[row.room_id] = {{"invite_state", {{"events", stripped}}}};
    } else if (row.membership == "leave" || row.membership == "ban") {
      if (initial ? !params.include_leave : !changed) continue;
      bool was_joined_at_since = !initial && membership_at(row.room_id, *params.since) == "join";
      leave.add(row.room_id, sync_room(row.room_id, viewer, params, !was_joined_at_since, upto).text());
    }
  }

  json account = json::array();
  {
    auto q = db_.query("SELECT type, content FROM account_data WHERE user_id = ? AND room_id = '' AND stream > ?");
    q.bind(viewer.user_id, params.since.value_or(0));
    while (q.step()) account.push_back({{"type", q.col(0).getString()}, {"content", json::parse(q.col(1).getString())}});
  }
  json presence = json::array();
  {
    // The changed presences first (usually none on a wake-up), then whether each shares a room
    // with the viewer: the cost follows the changes, not the number of the viewer's rooms.
    auto q = db_.query("SELECT p.user_id, p.presence, p.status_msg, p.last_active_ts FROM presence p WHERE p.stream > ?");
    q.bind(params.since.value_or(0));
    while (q.step()) {
      if (!shares_joined_room(viewer.user_id, q.col(0).getString())) continue;
      json content = {{"presence", q.col(1).getString()},
                      {"last_active_ago", std::max<std::int64_t>(0, now_ms() - q.col(3).getInt64())},
                      {"currently_active", q.col(1).getString() == "online"}};
      if (!q.col(2).isNull()) content["status_msg"] = q.col(2).getString();
      presence.push_back({{"type", "m.presence"}, {"sender", q.col(0).getString()}, {"content", content}});
    }
  }
  *empty = join.empty() && invite.empty() && leave.empty() && account.empty() && presence.empty();
  json rest = {{"next_batch", "s" + std::to_string(upto)},
               {"account_data", {{"events", account}}},
               {"presence", {{"events", presence}}},
               {"to_device", {{"events", json::array()}}},
               {"device_lists", {{"changed", json::array()}, {"left", json::array()}}},
               {"device_one_time_keys_count", json::object()}};
  // `rest` as text with the rooms put in front: {"rooms":{...},<rest without its opening brace>.
  const std::string others = json_text(rest);
  const std::string invited = json_text(invite);
  std::string body;
  body.reserve(join.size() + invited.size() + leave.size() + others.size() + 64);
  body += "{\"rooms\":{\"join\":";
  join.append_to(body);
  body += ",\"invite\":";
  body += invited;
  body += ",\"leave\":";
  leave.append_to(body);
  body += "},";
  body.append(others, 1);
  return body;
}

}  // namespace devstack::homeserver
