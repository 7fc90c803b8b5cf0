/*
 * Sets up the storage and sign-in side of a Matrix homeserver: the SQL schema steps, the counter
 * that orders stored changes, and users, devices and access tokens. A new session returns its
 * token in plain form and stores the digest; a later request is matched by hashing its token the
 * same way. Logging out deletes token rows while expiring keeps them marked, and that difference
 * decides whether a client is told of a hard or a soft logout. The constructor reads several
 * tables, so the schema has to be in place before install creates the object.
 */
#include "homeserver.hpp"

#include "../core/log.hpp"
#include "../core/random.hpp"
#include "server.hpp"

#include <algorithm>

namespace devstack::homeserver {

// Steps build on one another: step 2 fills its counts from members, events and receipts, and step
// 3 reads current_state and events, so they need the tables of step 1 first. A change to the
// tables goes into a new step with the next number, as steps 2 to 4 do.
void add_schema(core::Schema& schema) {
  // In events, a NULL state_key marks an ordinary event while an empty string is a real key, which
  // is why the partial index tests IS NOT NULL. current_state.stream points at the events row that
  // holds the state now in force, and as the primary key of events a position can belong to one
  // event only.
  schema.add("homeserver", 1, R"SQL(
CREATE TABLE users (
  user_id TEXT PRIMARY KEY,
  displayname TEXT,
  avatar_url TEXT,
  password_hash TEXT,
  created_ts INTEGER NOT NULL
);
CREATE TABLE devices (
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  display_name TEXT,
  PRIMARY KEY (user_id, device_id)
);
-- Tokens are kept as SHA-256 digests: a copy of the data file gives no usable token.
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  expired INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX access_tokens_device ON access_tokens (user_id, device_id);
CREATE TABLE rooms (
  room_id TEXT PRIMARY KEY,
  creator TEXT NOT NULL,
  created_ts INTEGER NOT NULL
);
CREATE TABLE events (
  stream INTEGER PRIMARY KEY,
  event_id TEXT NOT NULL UNIQUE,
  room_id TEXT NOT NULL,
  sender TEXT NOT NULL,
  type TEXT NOT NULL,
  state_key TEXT,
  content TEXT NOT NULL,
  ts INTEGER NOT NULL,
  redacts TEXT,
  txn_id TEXT,
  txn_device TEXT,
  prev_content TEXT,
  redacted_because TEXT
);
CREATE INDEX events_room ON events (room_id, stream);
CREATE INDEX events_room_state ON events (room_id, type, state_key, stream) WHERE state_key IS NOT NULL;
CREATE TABLE transactions (
  user_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  txn_id TEXT NOT NULL,
  event_id TEXT NOT NULL,
  PRIMARY KEY (user_id, device_id, txn_id)
);
CREATE TABLE current_state (
  room_id TEXT NOT NULL,
  type TEXT NOT NULL,
  state_key TEXT NOT NULL,
  stream INTEGER NOT NULL,
  PRIMARY KEY (room_id, type, state_key)
);
CREATE TABLE members (
  room_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  membership TEXT NOT NULL,
  stream INTEGER NOT NULL,
  forgotten INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (room_id, user_id)
);
CREATE INDEX members_user ON members (user_id, stream);
CREATE TABLE account_data (
  user_id TEXT NOT NULL,
  room_id TEXT NOT NULL,
  type TEXT NOT NULL,
  content TEXT NOT NULL,
  stream INTEGER NOT NULL,
  PRIMARY KEY (user_id, room_id, type)
);
CREATE TABLE receipts (
  room_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  type TEXT NOT NULL,
  event_id TEXT NOT NULL,
  event_stream INTEGER NOT NULL,
  ts INTEGER NOT NULL,
  stream INTEGER NOT NULL,
  PRIMARY KEY (room_id, user_id, type)
);
CREATE INDEX receipts_stream ON receipts (room_id, stream);
CREATE TABLE presence (
  user_id TEXT PRIMARY KEY,
  presence TEXT NOT NULL,
  status_msg TEXT,
  last_active_ts INTEGER NOT NULL,
  stream INTEGER NOT NULL
);
CREATE TABLE filters (
  user_id TEXT NOT NULL,
  filter_id INTEGER NOT NULL,
  filter TEXT NOT NULL,
  PRIMARY KEY (user_id, filter_id)
);
)SQL");
  // The backfill counts from whichever is later, the newest receipt or the first join: with a
  // receipt at 40 and a join at 25, events from 41 on count. The conditions on e sit in the LEFT
  // JOIN, not in WHERE, so that a member with nothing unread still gets a row with zeros.
  schema.add("homeserver", 2, R"SQL(
CREATE TABLE unread_counts (
  room_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  notifications INTEGER NOT NULL,
  highlights INTEGER NOT NULL,
  PRIMARY KEY (room_id, user_id)
);
-- Counts for members of data files written before this table existed.
INSERT INTO unread_counts (room_id, user_id, notifications, highlights)
SELECT m.room_id, m.user_id, COUNT(e.stream),
       COALESCE(SUM(EXISTS (SELECT 1 FROM json_each(e.content, '$."m.mentions".user_ids') WHERE value = m.user_id)), 0)
FROM members m
LEFT JOIN events e ON e.room_id = m.room_id AND e.sender != m.user_id AND e.redacted_because IS NULL
  AND e.type IN ('m.room.message', 'm.room.encrypted', 'm.sticker')
  AND e.stream > MAX(
    (SELECT COALESCE(MAX(event_stream), 0) FROM receipts r WHERE r.room_id = m.room_id AND r.user_id = m.user_id),
    (SELECT COALESCE(MIN(j.stream), 0) FROM events j WHERE j.room_id = m.room_id AND j.type = 'm.room.member'
       AND j.state_key = m.user_id AND json_extract(j.content, '$.membership') = 'join'))
WHERE m.membership = 'join'
GROUP BY m.room_id, m.user_id;
)SQL");
  // OR IGNORE skips an alias that is already in the table, so the ascending sort by stream is what
  // makes the earliest claim win. The typeof test drops missing and non-text aliases, and the
  // pattern wants at least one character on both sides of a colon: "#a:b" passes, "#:b" does not.
  schema.add("homeserver", 3, R"SQL(
CREATE TABLE room_aliases (
  alias TEXT PRIMARY KEY,
  room_id TEXT NOT NULL,
  creator TEXT NOT NULL,
  created_ts INTEGER NOT NULL
);
CREATE INDEX room_aliases_room ON room_aliases (room_id);
-- Data files written before the directory existed took canonical aliases as given: record them, so
-- those rooms keep resolving and can send their alias state again. The earliest claim wins.
INSERT OR IGNORE INTO room_aliases (alias, room_id, creator, created_ts)
SELECT alias, room_id, sender, ts FROM (
  SELECT json_extract(e.content, '$.alias') AS alias, e.room_id, e.sender, e.ts, e.stream
  FROM current_state c JOIN events e ON e.stream = c.stream
  WHERE c.type = 'm.room.canonical_alias' AND c.state_key = ''
  UNION ALL
  SELECT a.value, e.room_id, e.sender, e.ts, e.stream
  FROM current_state c JOIN events e ON e.stream = c.stream, json_each(e.content, '$.alt_aliases') a
  WHERE c.type = 'm.room.canonical_alias' AND c.state_key = '')
WHERE typeof(alias) = 'text' AND alias LIKE '#_%:_%'
ORDER BY stream;
)SQL");
  // A sync wake-up asks which receipts and room account data are newer than its position: by the
  // stream position alone, not through every receipt of the server or every room of the user.
  schema.add("homeserver", 4, R"SQL(
CREATE INDEX IF NOT EXISTS receipts_by_stream ON receipts (stream);
CREATE INDEX IF NOT EXISTS account_data_by_stream ON account_data (user_id, stream);
)SQL");
}

namespace {

// Gives 64 lowercase hex digits for the 32 bytes of a SHA-256 hash. Stored digests are compared as
// text, so a change of case or format here would make existing tokens unknown.
std::string token_digest(std::string_view token) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps the shift from giving a negative index for bytes of 0x80 and above.
  // The high half comes first: 0xa7 becomes "a7".
  for (unsigned char c : core::sha256(token)) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The header wins over the query parameter, and an empty result means that no token was sent. A
// header of just "Bearer " fails the size test and falls through to the query.
std::string bearer_token(const core::Request& req) {
  std::string_view auth = req.header("Authorization");
  if (auth.size() > 7 && (auth.substr(0, 7) == "Bearer " || auth.substr(0, 7) == "bearer ")) return std::string(auth.substr(7));
  if (auto q = req.query_param("access_token")) return *q;
  return {};
}

}  // namespace

Homeserver::Homeserver(core::Stack& stack)
    : stack_(stack), db_(stack.db()), server_name_(stack.settings().server_name) {
  // The stream position continues where the data file left off; typing positions are not
  // stored, so the last handed-out position is kept in meta as well.
  std::int64_t highest = std::stoll(db_.meta("homeserver.stream").value_or("0"));
  // COALESCE makes an empty table count as 0, and the highest of the meta value and the four
  // tables wins. With meta at 120, events at 118 and receipts at 125, the next position handed out
  // is 126.
  for (const char* sql : {"SELECT COALESCE(MAX(stream), 0) FROM events", "SELECT COALESCE(MAX(stream), 0) FROM account_data",
                          "SELECT COALESCE(MAX(stream), 0) FROM receipts", "SELECT COALESCE(MAX(stream), 0) FROM presence"}) {
    auto q = db_.query(sql);
    if (q.step()) highest = std::max<std::int64_t>(highest, q.col(0).getInt64());
  }
  stream_ = highest;
}

Homeserver::~Homeserver() = default;

// Several calls in one transaction register one hook for each call, holding 10, 11 and 12 for
// example; taking the minimum brings the counter back to 10 in whatever order the hooks run.
std::int64_t Homeserver::next_stream() {
  // A position taken by a write that is then rolled back was never stored: take it back, or
  // clients get a next_batch that a restart (which recomputes it from the tables) never reaches.
  db_.on_rollback([this, before = stream_] { stream_ = std::min(stream_, before); });
  // stream_ holds the last position handed out, not the next free one, hence the increment before
  // the return.
  return ++stream_;
}

// Nothing checks for a clash here; the UNIQUE constraint on events.event_id would make the insert
// fail.
std::string Homeserver::new_event_id() { return "$" + core::random_token(43); }

// Empty, unknown and expired tokens all give nullopt. A caller that has to tell expired from
// unknown must look at the row itself, as the authenticator in install does.
std::optional<core::Principal> Homeserver::authenticate(std::string_view access_token) {
  if (access_token.empty()) return std::nullopt;
  auto q = db_.query("SELECT user_id, device_id, expired FROM access_tokens WHERE token_hash = ?");
  q.bind(token_digest(access_token));
  if (!q.step() || q.col(2).getInt() != 0) return std::nullopt;
  return core::Principal{q.col(0).getString(), q.col(1).getString(), json::object()};
}

// Finds or creates the user and returns the full id. The display name matters on creation only: an
// existing user keeps the stored one, and an empty name falls back to the localpart.
std::string Homeserver::ensure_user(const std::string& localpart, const std::string& display_name) {
  // Uppercase is refused rather than folded: "bob.1" passes, "Bob" throws M_INVALID_USERNAME. The
  // limit of 200 applies to the localpart alone, before "@" and the server name are added.
  bool valid = !localpart.empty() && localpart.size() <= 200 &&
               std::all_of(localpart.begin(), localpart.end(), [](char c) {
                 return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '=' ||
                        c == '-' || c == '/' || c == '+';
               });
  if (!valid) throw core::Error(core::ErrorKind::bad_request, "Invalid user localpart", "M_INVALID_USERNAME");
  std::string user_id = "@" + localpart + ":" + server_name_;
  if (!user_exists(user_id)) {
    db_.query("INSERT INTO users (user_id, displayname, created_ts) VALUES (?, ?, ?)")
        .bind(user_id, display_name.empty() ? localpart : display_name, now_ms())
        .exec();
  }
  return user_id;
}

bool Homeserver::user_exists(const std::string& user_id) {
  auto q = db_.query("SELECT 1 FROM users WHERE user_id = ?");
  q.bind(user_id);
  return q.step();
}

// The returned Session is the caller's one chance to get the token, since the table keeps just its
// digest.
Session Homeserver::new_session(const std::string& user_id, const std::string& device_display_name) {
  if (!user_exists(user_id)) throw core::Error(core::ErrorKind::not_found, "Unknown user");
  Session s{user_id, core::random_token(10), "syt_" + core::random_token(40)};
  // Has to run before the inserts, so that both rows and the returned session carry the same
  // spelling of the device id.
  std::transform(s.device_id.begin(), s.device_id.end(), s.device_id.begin(), ::toupper);
  db_.transaction([&] {
    db_.query("INSERT OR REPLACE INTO devices (user_id, device_id, display_name) VALUES (?, ?, ?)")
        .bind(user_id, s.device_id, device_display_name)
        .exec();
    db_.query("INSERT INTO access_tokens (token_hash, user_id, device_id) VALUES (?, ?, ?)")
        .bind(token_digest(s.access_token), user_id, s.device_id)
        .exec();
  });
  return s;
}

// Deletes the token rows instead of marking them, so a later request with such a token is answered
// as unknown, with soft_logout false. The wake follows the transaction so that a sync it rouses
// finds the rows gone.
void Homeserver::logout(const core::Principal& who) {
  db_.transaction([&] {
    db_.query("DELETE FROM access_tokens WHERE user_id = ? AND device_id = ?").bind(who.user_id, who.device_id).exec();
    db_.query("DELETE FROM devices WHERE user_id = ? AND device_id = ?").bind(who.user_id, who.device_id).exec();
  });
  wake(who.user_id);  // a pending /sync of that device answers M_UNKNOWN_TOKEN
}

void Homeserver::logout_all(const std::string& user_id) {
  db_.transaction([&] {
    db_.query("DELETE FROM access_tokens WHERE user_id = ?").bind(user_id).exec();
    db_.query("DELETE FROM devices WHERE user_id = ?").bind(user_id).exec();
  });
  wake(user_id);
}

// Keeps the rows with expired set, which lets a later lookup still recognise the token and answer
// with a soft logout. Tokens that had already expired match the WHERE too and are part of the
// returned count.
int Homeserver::expire_device_tokens(const std::string& user_id, const std::string& device_id) {
  int changed = db_.query("UPDATE access_tokens SET expired = 1 WHERE user_id = ? AND device_id = ?")
                    .bind(user_id, device_id)
                    .exec();
  wake(user_id);
  return changed;
}

// Unlike expire_device_tokens, this skips rows that are already expired, so the result counts
// newly expired tokens.
int Homeserver::expire_other_devices(const std::string& user_id, const std::string& keep_device_id) {
  int changed = db_.query("UPDATE access_tokens SET expired = 1 WHERE user_id = ? AND device_id != ? AND expired = 0")
                    .bind(user_id, keep_device_id)
                    .exec();
  wake(user_id);
  return changed;
}

std::optional<core::Error> Homeserver::device_refusal(const Viewer& viewer) {
  // MIN without GROUP BY yields one row even when nothing matches. One live token among expired
  // ones gives 0 and no refusal, expired tokens alone give 1 and a soft logout, and no tokens give
  // NULL and a hard logout.
  auto q = db_.query("SELECT MIN(expired) FROM access_tokens WHERE user_id = ? AND device_id = ?");
  q.bind(viewer.user_id, viewer.device_id);
  if (q.step() && !q.col(0).isNull() && q.col(0).getInt() == 0) return std::nullopt;
  // Same answers as the authenticator: expired is a soft logout, logged out is not.
  bool expired = !q.col(0).isNull();
  return core::Error(core::ErrorKind::unknown_token, expired ? "Access token has expired" : "Invalid access token passed.")
      .with("soft_logout", expired);
}

// The authenticator captures a raw pointer, so the returned service must outlive the requests the
// router handles. Returning the unique_ptr moves ownership but not the object, and the pointer
// stays valid.
std::unique_ptr<Service> install(core::Stack& stack) {
  auto hs = std::make_unique<Homeserver>(stack);
  Homeserver* self = hs.get();
  stack.router().set_authenticator(core::Auth::matrix, [self](const core::Request& req) -> std::optional<core::Principal> {
    std::string token = bearer_token(req);
    // A request without a token is not an error here; a token that was sent but does not work
    // throws further down.
    if (token.empty()) return std::nullopt;
    auto who = self->authenticate(token);
    if (who) return who;
    // Expired tokens are a soft logout (the device may come back with a new token); unknown
    // ones are not.
    auto q = self->stack().db().query("SELECT expired FROM access_tokens WHERE token_hash = ?");
    // authenticate has dropped the reason for its refusal, so the row is looked up again by the
    // same digest. No row means unknown, a marked row means expired.
    q.bind(token_digest(token));
    bool expired = q.step() && q.col(0).getInt() != 0;
    throw core::Error(core::ErrorKind::unknown_token, expired ? "Access token has expired" : "Invalid access token passed.")
        .with("soft_logout", expired);
  });
  register_routes(*hs);
  return hs;
}

}  // namespace devstack::homeserver
