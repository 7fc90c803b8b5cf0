// Event storage, authorisation, redaction and reading (send, state, event, context, messages).
#include "server.hpp"

#include <algorithm>
#include <limits>

namespace devstack::homeserver {

using core::Error;
using core::ErrorKind;

namespace {

constexpr std::size_t max_event_content = 65536;  // the Matrix event size limit

// Column order is a contract: read_event and client_event_text pick columns by position, 0 for
// stream up to 12 for redacted_because. Moving or inserting a column here means changing both
// readers. The text ends in a space so that a WHERE tail can be joined straight on.
const char* event_columns =
    "SELECT stream, event_id, room_id, sender, type, state_key, content, ts, redacts, txn_id, txn_device, "
    "prev_content, redacted_because FROM events ";

// Turns the current row into an Event; the caller must have stepped the query onto a row first. A
// NULL column leaves its field at the default, and client_event relies on that: no state_key means
// a message event, an empty txn_id or a null prev_content means there is nothing to show.
Event read_event(core::Database::Query& q) {
  Event e;
  e.stream = q.col(0).getInt64();
  e.event_id = q.col(1).getString();
  e.room_id = q.col(2).getString();
  e.sender = q.col(3).getString();
  e.type = q.col(4).getString();
  if (!q.col(5).isNull()) e.state_key = q.col(5).getString();
  e.content = json::parse(q.col(6).getString());
  e.ts = q.col(7).getInt64();
  if (!q.col(8).isNull()) e.redacts = q.col(8).getString();
  if (!q.col(9).isNull()) e.txn_id = q.col(9).getString();
  if (!q.col(10).isNull()) e.txn_device = q.col(10).getString();
  if (!q.col(11).isNull()) e.prev_content = json::parse(q.col(11).getString());
  if (!q.col(12).isNull()) e.redacted_because = json::parse(q.col(12).getString());
  return e;
}

// Content that survives a redaction, per event type (room version 10 rules).
json redacted_content(const std::string& type, const json& content) {
  static const std::map<std::string, std::vector<std::string>> keep = {
      {"m.room.member", {"membership", "join_authorised_via_users_server"}},
      {"m.room.create", {"creator"}},
      {"m.room.join_rules", {"join_rule", "allow"}},
      {"m.room.power_levels", {"ban", "events", "events_default", "kick", "redact", "state_default", "users", "users_default"}},
      {"m.room.history_visibility", {"history_visibility"}},
  };
  // Starts empty and copies over listed keys, so a type without an entry loses all its content. A
  // member event {"membership":"join","displayname":"Ann"} shrinks to {"membership":"join"}, while
  // a message shrinks to {}.
  json out = json::object();
  auto it = keep.find(type);
  if (it == keep.end()) return out;
  for (const auto& key : it->second)
    if (content.contains(key)) out[key] = content[key];
  return out;
}

// Accepts one letter, s or t, followed by digits, and treats both letters alike: "s12" and "t12"
// both give 12. Anything else, or a position above `current`, gives nullopt, and the caller
// decides what error that becomes.
std::optional<std::int64_t> parse_token(const std::string& token, std::int64_t current) {
  // The length cap leaves at most 18 digits, which fit in 63 bits, so the sum below cannot
  // overflow.
  if (token.size() < 2 || (token[0] != 's' && token[0] != 't') || token.size() > 19) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return std::nullopt;
    value = value * 10 + (token[i] - '0');
  }
  if (value > current) return std::nullopt;
  return value;
}

}  // namespace

// Exposes parse_token outside this file's unnamed namespace. The sync handler passes the largest
// int64 as `current`, which turns the upper bound off, because it treats a position from the
// future as a fresh start and not as an error.
std::optional<std::int64_t> parse_stream_token(const std::string& token, std::int64_t current) {
  return parse_token(token, current);
}

// Builds the client's form of an event from an Event in memory. client_event_text writes the same
// fields from a database row, so a field added to one belongs in the other too. The room id is
// optional here and absent there.
json Homeserver::client_event(const Event& e, const Viewer& viewer, bool with_room_id) const {
  json out = {{"event_id", e.event_id}, {"sender", e.sender}, {"type", e.type},
              {"content", e.content}, {"origin_server_ts", e.ts}};
  if (with_room_id) out["room_id"] = e.room_id;
  if (e.state_key) out["state_key"] = *e.state_key;
  if (e.redacts) out["redacts"] = *e.redacts;
  // The age is worked out at the time of reading and held at zero or more, since the stored
  // timestamp can lie ahead of this clock (append accepts one from its caller).
  json unsigned_ = {{"age", std::max<std::int64_t>(0, now_ms() - e.ts)}};
  // The transaction id goes back to the device that sent the event and to nobody else, not even
  // the same user's other devices. That device uses it to match the event to its local copy.
  if (!e.txn_id.empty() && e.sender == viewer.user_id && e.txn_device == viewer.device_id)
    unsigned_["transaction_id"] = e.txn_id;
  if (!e.prev_content.is_null()) unsigned_["prev_content"] = e.prev_content;
  if (!e.redacted_because.is_null()) unsigned_["redacted_because"] = e.redacted_because;
  out["unsigned"] = std::move(unsigned_);
  return out;
}

// Invalid UTF-8 is replaced and not thrown on, which is what dump does by default. One bad string
// therefore cannot make a whole response fail.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// What client_event makes of an event, written from the row as it is stored: the JSON columns
// (content, prev_content, redacted_because) were written as JSON text and go in as they are.
std::string Homeserver::client_event_text(core::Database::Query& row, const Viewer& viewer) const {
  const std::string sender = row.col(3).getString();
  const std::int64_t ts = row.col(7).getInt64();
  std::string out = "{\"content\":";
  out += row.col(6).getString();
  out += ",\"event_id\":" + json_text(row.col(1).getString());
  out += ",\"origin_server_ts\":" + std::to_string(ts);
  if (!row.col(8).isNull()) out += ",\"redacts\":" + json_text(row.col(8).getString());
  out += ",\"sender\":" + json_text(sender);
  if (!row.col(5).isNull()) out += ",\"state_key\":" + json_text(row.col(5).getString());
  out += ",\"type\":" + json_text(row.col(4).getString());
  out += ",\"unsigned\":{\"age\":" + std::to_string(std::max<std::int64_t>(0, now_ms() - ts));
  if (!row.col(11).isNull()) out += ",\"prev_content\":" + row.col(11).getString();
  if (!row.col(12).isNull()) out += ",\"redacted_because\":" + row.col(12).getString();
  if (!row.col(9).isNull() && !row.col(10).isNull() && sender == viewer.user_id &&
      row.col(10).getString() == viewer.device_id) {
    const std::string txn_id = row.col(9).getString();
    if (!txn_id.empty()) out += ",\"transaction_id\":" + json_text(txn_id);
  }
  out += "}}";
  return out;
}

// Hands back the query unbound and unstepped. The caller binds what its tail asks for, and each
// row then has the layout client_event_text expects.
core::Database::Query Homeserver::events_where(const std::string& sql_tail) {
  return db_.query(std::string(event_columns) + sql_tail);
}

std::optional<Event> Homeserver::load_event(const std::string& event_id) {
  auto q = db_.query(std::string(event_columns) + "WHERE event_id = ?");
  q.bind(event_id);
  if (!q.step()) return std::nullopt;
  return read_event(q);
}

// The tail must have exactly four placeholders in this order: room id, two stream bounds, limit.
// What the bounds mean, and the sort order of the result, are up to the tail.
std::vector<Event> Homeserver::load_events(const std::string& sql_tail, const std::string& room_id, std::int64_t a,
                                           std::int64_t b, int limit) {
  auto q = db_.query(std::string(event_columns) + sql_tail);
  q.bind(room_id, a, b, limit);
  std::vector<Event> out;
  while (q.step()) out.push_back(read_event(q));
  return out;
}

// current_state holds just the stream number of the newest event for each (type, state_key), so
// the event itself is fetched through it. With no such state the subquery yields NULL, which
// equals no stream, and the result is nullopt.
std::optional<Event> Homeserver::current_state_event(const std::string& room_id, const std::string& type,
                                                     const std::string& state_key) {
  auto q = db_.query(std::string(event_columns) +
                     "WHERE stream = (SELECT stream FROM current_state WHERE room_id = ? AND type = ? AND state_key = ?)");
  q.bind(room_id, type, state_key);
  if (!q.step()) return std::nullopt;
  return read_event(q);
}

void Homeserver::require_room(const std::string& room_id) {
  auto q = db_.query("SELECT 1 FROM rooms WHERE room_id = ?");
  q.bind(room_id);
  if (!q.step()) throw Error(ErrorKind::not_found, "Unknown room " + room_id);
}

// A room without a power levels event gives an empty object, so the fallbacks at each use apply: 0
// for users, 0 for sending messages, 50 for state and for redacting.
json Homeserver::power_levels(const std::string& room_id) {
  auto e = current_state_event(room_id, "m.room.power_levels", "");
  return e ? e->content : json::object();
}

// Looks for the user's own entry, then users_default, then falls back to 0. The contains checks
// must come first, because reading an absent key with [] on a const json object is undefined
// behaviour.
std::int64_t Homeserver::power_level(const json& levels, const std::string& user_id) const {
  if (levels.contains("users") && levels["users"].contains(user_id) && levels["users"][user_id].is_number())
    return levels["users"][user_id].get<std::int64_t>();
  return levels.value("users_default", std::int64_t{0});
}

// Throws bad_json at the first level that does not fit. Absent keys pass, as their defaults apply
// on reading. authorize calls this before it compares levels, since its comparison reads numbers
// as int64 and would cut a fraction such as 50.9 down to 50.
void require_integer_levels(const json& content) {
  // Room versions from 10 on take only integers, within the range every JSON reader keeps exact:
  // a string, a fraction or a larger number would read differently here and in clients.
  constexpr std::int64_t limit = (std::int64_t{1} << 53) - 1;
  auto require = [](const json& v, const std::string& where) {
    // Unsigned values are compared as unsigned. Read as int64, 18446744073709551615 would wrap to
    // -1 and slip under the limit of 9007199254740991.
    if (!v.is_number_integer() || (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(limit)
                                                           : std::llabs(v.get<std::int64_t>()) > limit))
      throw Error(ErrorKind::bad_json, "Power level '" + where + "' must be an integer");
  };
  if (!content.is_object()) throw Error(ErrorKind::bad_json, "Power levels must be an object");
  for (const char* key : {"ban", "events_default", "invite", "kick", "redact", "state_default", "users_default"})
    if (content.contains(key)) require(content[key], key);
  for (const char* map : {"events", "users", "notifications"}) {
    if (!content.contains(map)) continue;
    if (!content[map].is_object()) throw Error(ErrorKind::bad_json, std::string(map) + " must be an object");
    for (const auto& [k, v] : content[map].items()) require(v, k);
  }
}

// Decides whether the sender may send this event and throws if not; it writes nothing. The order
// is membership, ownership of the state key, the level needed for the type, then the extra rules
// for aliases and power levels. append does no such checks, so callers run this first, or checks
// of their own as redact does.
void Homeserver::authorize(const std::string& room_id, const std::string& sender, const std::string& type,
                           const std::optional<std::string>& state_key, const json& content) {
  if (membership(room_id, sender) != "join")
    throw Error(ErrorKind::forbidden, "User " + sender + " not in room " + room_id);
  // A state key that starts with @ belongs to the user it names, whatever the sender's level: an
  // admin cannot set @bob's entry either. Changing somebody else's membership goes through
  // set_membership, where send_event sends it before reaching this point.
  if (state_key && !state_key->empty() && (*state_key)[0] == '@' && *state_key != sender)
    throw Error(ErrorKind::forbidden, "You are not allowed to set others state");
  if (type == "m.room.power_levels") require_integer_levels(content);
  json levels = power_levels(room_id);
  std::int64_t user_level = power_level(levels, sender);
  // A present but empty state key still makes a state event; the test is on the optional, not on
  // the string. In a room with no levels set, a user at 0 can send m.room.message (needs 0) but
  // not m.room.topic (needs 50). An entry for the type under "events" overrides either default.
  std::int64_t required = state_key ? levels.value("state_default", std::int64_t{50}) : levels.value("events_default", std::int64_t{0});
  if (levels.contains("events") && levels["events"].contains(type) && levels["events"][type].is_number())
    required = levels["events"][type].get<std::int64_t>();
  if (user_level < required)
    throw Error(ErrorKind::forbidden, "You don't have permission to post that to the room. user_level (" +
                                          std::to_string(user_level) + ") < send_level (" + std::to_string(required) + ")");
  if (type == "m.room.canonical_alias" && state_key && state_key->empty()) require_local_aliases(room_id, content);
  if (type != "m.room.power_levels") return;
  // A member may only hand out or take away levels up to their own, and never touch a peer's.
  auto check = [&](const json& before, const json& after, const std::string& what) {
    // An absent level becomes the smallest int64, so adding or removing an entry counts as a
    // change while absent on both sides does not. For a sender at 50, raising ban from 40 to 50
    // passes, setting it to 60 fails on the new value, and removing a kick of 75 fails on the old
    // one.
    std::int64_t b = before.is_number() ? before.get<std::int64_t>() : std::numeric_limits<std::int64_t>::min();
    std::int64_t a = after.is_number() ? after.get<std::int64_t>() : std::numeric_limits<std::int64_t>::min();
    if (a == b) return;
    if ((before.is_number() && b > user_level) || (after.is_number() && a > user_level))
      throw Error(ErrorKind::forbidden, "You don't have permission to change " + what + " beyond your own level (" +
                                            std::to_string(user_level) + ")");
  };
  for (const char* key : {"users_default", "events_default", "state_default", "ban", "kick", "redact", "invite"})
    check(levels.value(key, json()), content.value(key, json()), key);
  for (const char* map : {"events", "users"}) {
    json before = levels.value(map, json::object()), after = content.value(map, json::object());
    if (!after.is_object()) throw Error(ErrorKind::bad_request, std::string(map) + " must be an object");
    // Keys come from both the old and the new map. Walking the new one alone would miss removed
    // entries, and dropping a user's entry changes their level as much as editing it does.
    std::set<std::string> keys;
    for (auto& [k, v] : before.items()) keys.insert(k);
    for (auto& [k, v] : after.items()) keys.insert(k);
    for (const auto& k : keys) {
      json b = before.value(k, json()), a = after.value(k, json());
      // check refuses levels above the sender's own, so an equal level needs this stricter test. A
      // user at 100 cannot demote another at 100, but can lower themselves, because their own key
      // is exempt.
      if (std::string(map) == "users" && k != sender && b.is_number() && b.get<std::int64_t>() >= user_level && a != b)
        throw Error(ErrorKind::forbidden, "You don't have permission to change the level of " + k);
      check(b, a, k);
    }
  }
}

// Stores an event and brings the tables derived from it into line: current state, members and
// unread counts. All of that happens in one transaction, so a reader cannot find an event whose
// state has not taken effect. Waiting syncs are woken after that block. Permission must have been
// settled by the caller.
Event Homeserver::append(const std::string& room_id, const std::string& sender, const std::string& type, json content,
                         const std::optional<std::string>& state_key, std::int64_t ts, const std::string& txn_id,
                         const std::string& txn_device, const std::optional<std::string>& redacts) {
  Event e;
  e.event_id = new_event_id();
  e.room_id = room_id;
  e.sender = sender;
  e.type = type;
  e.state_key = state_key;
  e.content = std::move(content);
  // A timestamp of zero or less means "now"; redact passes 0 for this.
  e.ts = ts > 0 ? ts : now_ms();
  e.redacts = redacts;
  e.txn_id = txn_id;
  e.txn_device = txn_device;
  db_.transaction([&] {
    if (state_key) {
      // Must run before current_state is updated below. Afterwards the lookup would find the new
      // event and record it as its own predecessor.
      if (auto prev = current_state_event(room_id, type, *state_key)) e.prev_content = prev->content;
    }
    e.stream = next_stream();
    auto q = db_.query("INSERT INTO events (stream, event_id, room_id, sender, type, state_key, content, ts, redacts, "
                       "txn_id, txn_device, prev_content) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto& s = q.statement();
    s.bind(1, e.stream);
    s.bind(2, e.event_id);
    s.bind(3, room_id);
    s.bind(4, sender);
    s.bind(5, type);
    // bind with an index alone stores NULL. The difference matters: NULL marks a message event,
    // while an empty string is a real state key, and state_before selects on state_key IS NOT
    // NULL.
    if (state_key) s.bind(6, *state_key); else s.bind(6);
    s.bind(7, e.content.dump());
    s.bind(8, e.ts);
    if (redacts) s.bind(9, *redacts); else s.bind(9);
    if (!txn_id.empty()) { s.bind(10, txn_id); s.bind(11, txn_device); } else { s.bind(10); s.bind(11); }
    if (!e.prev_content.is_null()) s.bind(12, e.prev_content.dump()); else s.bind(12);
    q.exec();
    if (state_key) {
      db_.query("INSERT INTO current_state (room_id, type, state_key, stream) VALUES (?, ?, ?, ?) "
                "ON CONFLICT(room_id, type, state_key) DO UPDATE SET stream = excluded.stream")
          .bind(room_id, type, *state_key, e.stream)
          .exec();
      if (type == "m.room.member") {
        std::string membership_value = e.content.value("membership", "leave");
        // membership reads the members table, so this has to come before the upsert, after which
        // the user would already show as joined. A joined user who changes their display name
        // sends "join" again; that is not a new join and leaves the counts alone.
        bool joins = membership_value == "join" && membership(room_id, *state_key) != "join";
        db_.query("INSERT INTO members (room_id, user_id, membership, stream, forgotten) VALUES (?, ?, ?, ?, 0) "
                  "ON CONFLICT(room_id, user_id) DO UPDATE SET membership = excluded.membership, "
                  "stream = excluded.stream, forgotten = 0")
            .bind(room_id, *state_key, membership_value, e.stream)
            .exec();
        // The recount also creates the user's unread_counts row when there is none. count_unread
        // only updates existing rows, so without this a new member's messages would go uncounted.
        // It runs after the event is inserted because the query takes the join event's stream as a
        // starting point.
        if (joins) recount_unread(room_id, *state_key);
      }
    }
    count_unread(e);
  });
  auto audience = room_audience(room_id);
  if (type == "m.room.member" && state_key) audience.push_back(*state_key);  // the one who left or was kicked
  wake(audience);
  return e;
}

// Entry point for sending: checks the request, answers repeats, passes redactions and most
// membership changes to their own methods, and authorises and appends the rest. Returns the id of
// the stored event.
std::string Homeserver::send_event(const std::string& room_id, const Viewer& sender, const std::string& type,
                                   const json& content, const std::optional<std::string>& state_key,
                                   const std::string& txn_id, std::int64_t ts) {
  require_room(room_id);
  if (type.empty() || type.size() > 255) throw Error(ErrorKind::bad_request, "Invalid event type");
  if (!content.is_object()) throw Error(ErrorKind::bad_json, "Content must be a JSON object.");
  if (content.dump().size() > max_event_content) throw Error(ErrorKind::too_large, "Event too large");
  if (!txn_id.empty()) {
    // A client that got no answer sends again with the same transaction id and receives the first
    // event's id. This comes before authorize, so a repeat still succeeds if the sender has lost
    // the right to send since.
    auto q = db_.query("SELECT event_id FROM transactions WHERE user_id = ? AND device_id = ? AND txn_id = ?");
    q.bind(sender.user_id, sender.device_id, txn_id);
    if (q.step()) return q.col(0).getString();
  }
  if (type == "m.room.create") throw Error(ErrorKind::forbidden, "Cannot send m.room.create");
  // Redactions have their own permission rule and also change the target event. redact records the
  // transaction id itself, so this path must not do it as well.
  if (type == "m.room.redaction" && !state_key) {
    return redact(room_id, sender, content.value("redacts", std::string()), content, txn_id);
  }
  if (type == "m.room.member" && state_key) {
    std::string membership_value = content.value("membership", std::string());
    // The one membership event that goes on to the ordinary path is a joined user's own "join",
    // which is how a display name or avatar is changed. Joining, leaving, inviting, kicking and
    // banning go through set_membership, with the remaining content fields passed along.
    if (*state_key != sender.user_id || membership_value != "join" || membership(room_id, sender.user_id) != "join") {
      json extra = content;
      extra.erase("membership");
      set_membership(room_id, sender.user_id, *state_key, membership_value, extra);
      auto e = current_state_event(room_id, "m.room.member", *state_key);
      return e ? e->event_id : std::string();
    }
  }
  authorize(room_id, sender.user_id, type, state_key, content);
  std::string event_id;
  // Event and transaction record are written together. If the event could be stored without its
  // record, a retry would find nothing and send the message twice.
  db_.transaction([&] {
    event_id = append(room_id, sender.user_id, type, content, state_key, ts, txn_id, sender.device_id).event_id;
    if (!txn_id.empty())
      db_.query("INSERT INTO transactions (user_id, device_id, txn_id, event_id) VALUES (?, ?, ?, ?)")
          .bind(sender.user_id, sender.device_id, txn_id, event_id)
          .exec();
  });
  return event_id;
}

// Appends a redaction event, then strips the target in place. The target keeps its row, stream
// position and sender, so the timeline keeps its order and tokens stay valid. The sender must be
// joined and, unless the target is their own event, have the redact level (50 by default).
std::string Homeserver::redact(const std::string& room_id, const Viewer& sender, const std::string& event_id,
                               const json& content, const std::string& txn_id) {
  require_room(room_id);
  if (!txn_id.empty()) {
    auto q = db_.query("SELECT event_id FROM transactions WHERE user_id = ? AND device_id = ? AND txn_id = ?");
    q.bind(sender.user_id, sender.device_id, txn_id);
    if (q.step()) return q.col(0).getString();
  }
  auto target = load_event(event_id);
  // A target in a different room gets the same answer as one that does not exist, so membership
  // here reveals nothing about events elsewhere.
  if (!target || target->room_id != room_id) throw Error(ErrorKind::not_found, "Event not found.");
  if (membership(room_id, sender.user_id) != "join")
    throw Error(ErrorKind::forbidden, "User " + sender.user_id + " not in room " + room_id);
  json levels = power_levels(room_id);
  std::int64_t user_level = power_level(levels, sender.user_id), required = levels.value("redact", std::int64_t{50});
  if (target->sender != sender.user_id && user_level < required)
    throw Error(ErrorKind::forbidden, "You don't have permission to redact events. user_level (" +
                                          std::to_string(user_level) + ") < redact_level (" + std::to_string(required) + ")");
  // The stored content is built afresh from the reason, if it is a string, and the target's id.
  // Other fields the client sent are dropped.
  json body = json::object();
  if (content.contains("reason") && content["reason"].is_string()) body["reason"] = content["reason"];
  body["redacts"] = event_id;
  std::string redaction_id;
  db_.transaction([&] {
    Event r = append(room_id, sender.user_id, "m.room.redaction", body, std::nullopt, 0, txn_id, sender.device_id, event_id);
    redaction_id = r.event_id;
    json because = client_event(r, Viewer{}, true);
    // This copy is stored and shown to every reader, so the part that depends on the time of
    // reading and on the viewer is removed.
    because.erase("unsigned");
    db_.query("UPDATE events SET content = ?, redacted_because = ? WHERE event_id = ?")
        .bind(redacted_content(target->type, target->content).dump(), because.dump(), event_id)
        .exec();
    // A redacted message no longer counts as unread for anyone.
    for (const auto& member : room_audience(room_id)) recount_unread(room_id, member);
    if (!txn_id.empty())
      db_.query("INSERT INTO transactions (user_id, device_id, txn_id, event_id) VALUES (?, ?, ?, ?)")
          .bind(sender.user_id, sender.device_id, txn_id, redaction_id)
          .exec();
  });
  return redaction_id;
}

// Gives the highest stream position the user may read in the room: the largest int64 while joined,
// the position of their leave or ban if they once joined, nullopt for no access, as with an invite
// not yet accepted. Someone whose leave is at 40 reads events up to and including 40. Callers
// compare with the largest int64 to recognise a joined user.
std::optional<std::int64_t> Homeserver::visible_until(const std::string& room_id, const std::string& user_id) {
  auto q = db_.query("SELECT membership, stream FROM members WHERE room_id = ? AND user_id = ?");
  q.bind(room_id, user_id);
  if (!q.step()) return std::nullopt;
  std::string m = q.col(0).getString();
  if (m == "join") return std::numeric_limits<std::int64_t>::max();
  if (m == "leave" || m == "ban") {
    // Left rooms stay readable up to the leave, unless the user never joined (rejected invite).
    std::int64_t at = q.col(1).getInt64();
    auto joined = db_.query("SELECT 1 FROM events WHERE room_id = ? AND type = 'm.room.member' AND state_key = ? "
                            "AND json_extract(content, '$.membership') = 'join' LIMIT 1");
    joined.bind(room_id, user_id);
    if (joined.step()) return at;
  }
  return std::nullopt;
}

// Returns the text of a JSON array, oldest change first. The `stream` bound is exclusive, so
// callers who want the state including event N pass N + 1.
std::string Homeserver::state_before(const std::string& room_id, std::int64_t stream, const Viewer& viewer,
                                     std::optional<std::int64_t> changed_after, const StateTypeFilter& admitted,
                                     const std::set<std::string>* members) {
  // Latest state event per (type, state_key) strictly before `stream`, of the types admitted, that
  // changed after `changed_after`. With `members`, member events are those users' only, whether
  // they changed or not (a lazy-loading client is sent the members it needs each time), and the
  // viewer's own where it changed.
  auto q = db_.query(std::string(event_columns) +
                     "WHERE stream IN (SELECT MAX(stream) FROM events WHERE room_id = ? AND state_key IS NOT NULL "
                     "AND stream < ? GROUP BY type, state_key) AND stream > ? ORDER BY stream");
  // With `members` the lower bound drops to 0, because needed member events must come back even if
  // unchanged; the loop then applies `changed_after` to the others. With changed_after 10 and both
  // events at 5, the member event of a listed user is sent and the topic is not.
  q.bind(room_id, stream, members ? 0 : changed_after.value_or(0));
  std::string out = "[";
  while (q.step()) {
    const std::string type = q.col(4).getString();
    if (!admitted.admits(type)) continue;
    const bool changed = !changed_after || q.col(0).getInt64() > *changed_after;
    if (members && type == "m.room.member") {
      const std::string user = q.col(5).getString();
      if (!members->count(user) && !(changed && user == viewer.user_id)) continue;
    } else if (!changed) {
      continue;
    }
    // The text starts as "[", so a length above 1 means an event has been written and a comma is
    // due.
    if (out.size() > 1) out += ',';
    out += client_event_text(q, viewer);
  }
  return out + ']';
}

json Homeserver::state_content(const std::string& room_id, const std::string& user_id, const std::string& type,
                               const std::string& state_key) {
  require_room(room_id);
  auto until = visible_until(room_id, user_id);
  if (!until) throw Error(ErrorKind::forbidden, "User " + user_id + " not in room " + room_id);
  std::optional<Event> e;
  // A joined user gets the current value. For one who has left, current_state may already hold
  // later changes, so the newest value up to their leave is searched for in the event history.
  if (*until == std::numeric_limits<std::int64_t>::max()) {
    e = current_state_event(room_id, type, state_key);
  } else {
    auto q = db_.query(std::string(event_columns) +
                       "WHERE room_id = ? AND type = ? AND state_key = ? AND stream <= ? ORDER BY stream DESC LIMIT 1");
    q.bind(room_id, type, state_key, *until);
    if (q.step()) e = read_event(q);
  }
  if (!e) throw Error(ErrorKind::not_found, "Event not found.");
  return e->content;
}

json Homeserver::room_state(const std::string& room_id, const Viewer& viewer) {
  require_room(room_id);
  auto until = visible_until(room_id, viewer.user_id);
  if (!until) throw Error(ErrorKind::forbidden, "User " + viewer.user_id + " not in room " + room_id);
  // state_before excludes its bound, hence the + 1: a leave at 40 gives 41 and includes the leave
  // itself. The joined case uses stream_ because adding 1 to the largest int64 would overflow.
  std::int64_t before = *until == std::numeric_limits<std::int64_t>::max() ? stream_ + 1 : *until + 1;
  json events = json::parse(state_before(room_id, before, viewer, std::nullopt));
  for (auto& e : events) e["room_id"] = room_id;
  return events;
}

json Homeserver::event_for(const std::string& room_id, const Viewer& viewer, const std::string& event_id) {
  require_room(room_id);
  auto until = visible_until(room_id, viewer.user_id);
  auto e = load_event(event_id);
  // No access, no such event, the wrong room and an event after the user left all give the same
  // error, so the answer does not tell a hidden event from a missing one.
  if (!until || !e || e->room_id != room_id || e->stream > *until)
    throw Error(ErrorKind::not_found, "Event not found.");
  return client_event(*e, viewer);
}

json Homeserver::context(const std::string& room_id, const Viewer& viewer, const std::string& event_id, int limit) {
  // Does the access check for the whole method. As it throws when the event is missing or not
  // visible, the two lookups below can be dereferenced without a test.
  json event = event_for(room_id, viewer, event_id);
  auto e = load_event(event_id);
  std::int64_t until = *visible_until(room_id, viewer.user_id);
  limit = std::clamp(limit, 0, 100);
  // An odd limit gives the extra event to the later side: 5 becomes 2 before and 3 after. A limit
  // of 0 leaves both lists empty.
  int before_n = limit / 2, after_n = limit - before_n;
  auto before = load_events("WHERE room_id = ? AND stream < ? AND stream <= ? ORDER BY stream DESC LIMIT ?", room_id,
                            e->stream, until, before_n);
  auto after = load_events("WHERE room_id = ? AND stream > ? AND stream <= ? ORDER BY stream ASC LIMIT ?", room_id,
                           e->stream, until, after_n);
  json out = {{"event", event}, {"events_before", json::array()}, {"events_after", json::array()}};
  for (auto& x : before) out["events_before"].push_back(client_event(x, viewer));
  for (auto& x : after) out["events_after"].push_back(client_event(x, viewer));
  // A token tN stands between event N and the next: paging back takes streams up to N, paging
  // forward those above N. With earlier events at 8 and 6, start is t5, so the event at 6 is not
  // repeated; with later ones up to 12, end is t12. An empty side uses the event itself.
  out["start"] = "t" + std::to_string((before.empty() ? e->stream : before.back().stream) - 1);
  out["end"] = "t" + std::to_string(after.empty() ? e->stream : after.back().stream);
  json state = json::parse(state_before(room_id, e->stream + 1, viewer, std::nullopt));
  for (auto& s : state) s["room_id"] = room_id;
  out["state"] = state;
  return out;
}

// Returns one page of a room's history in the given direction, cut off at what visible_until
// allows. The client passes `end` back as `from` to go on; an empty page has no `end`, which stops
// the paging.
json Homeserver::messages(const std::string& room_id, const Viewer& viewer, const std::optional<std::string>& from,
                          const std::string& dir, int limit, bool lazy_load_members) {
  require_room(room_id);
  if (dir != "b" && dir != "f") throw Error(ErrorKind::bad_request, "Unknown direction: dir must be b or f");
  auto until = visible_until(room_id, viewer.user_id);
  if (!until) throw Error(ErrorKind::forbidden, "User " + viewer.user_id + " not in room " + room_id);
  limit = std::clamp(limit, 1, 1000);
  std::int64_t position;
  if (from) {
    // Tokens beyond the newest stream position are refused here, unlike in a sync, which starts
    // over.
    auto p = parse_token(*from, stream_);
    if (!p) throw Error(ErrorKind::bad_request, "Invalid pagination token");
    position = *p;
  } else {
    position = dir == "b" ? stream_ : 0;
  }
  json out = {{"chunk", json::array()}, {"start", from.value_or("t" + std::to_string(position))}};
  std::vector<Event> events;
  if (dir == "b") {
    // Both bounds are upper limits, so the lower one decides: someone who left at 40 and asks from
    // t50 starts at 40.
    events = load_events("WHERE room_id = ? AND stream <= ? AND stream <= ? ORDER BY stream DESC LIMIT ?", room_id,
                         position, *until, limit);
    for (auto& e : events) out["chunk"].push_back(client_event(e, viewer));
    // No `end` once the room's first event is in the chunk: nothing older exists.
    if (!events.empty() && events.back().type != "m.room.create")
      out["end"] = "t" + std::to_string(events.back().stream - 1);
  } else {
    events = load_events("WHERE room_id = ? AND stream > ? AND stream <= ? ORDER BY stream ASC LIMIT ?", room_id,
                         position, *until, limit);
    for (auto& e : events) out["chunk"].push_back(client_event(e, viewer));
    // No - 1 here, as the forward query takes streams strictly above the token: after a last event
    // at 12, t12 continues with 13.
    if (!events.empty()) out["end"] = "t" + std::to_string(events.back().stream);
  }
  out["state"] = json::array();
  if (lazy_load_members && !events.empty()) {
    // A lazy-loading client holds only some members: the chunk's senders come with it.
    std::set<std::string> senders;
    for (const auto& e : events) senders.insert(e.sender);
    StateTypeFilter members_only{std::vector<std::string>{"m.room.member"}, {}};
    // Member events are taken as they stood at the page's starting position, with the same cut-off
    // as the page. Position 50 with a leave at 40 gives 41, and the exclusive bound then includes
    // 40.
    const std::int64_t at = std::min(position, *until) + 1;
    out["state"] = json::parse(state_before(room_id, at, viewer, std::nullopt, members_only, &senders));
    for (auto& s : out["state"]) s["room_id"] = room_id;
  }
  return out;
}

}  // namespace devstack::homeserver
