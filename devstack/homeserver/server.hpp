// The homeserver's service: accounts, rooms, events, ephemeral data and sync, over SQLite.
// Handlers in api/ translate HTTP to these calls; everything runs on the stack's one thread.
#pragma once

#include "../core/error.hpp"
#include "../core/stack.hpp"
#include "../core/throttle.hpp"
#include "service.hpp"

#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devstack::homeserver {

using core::json;

struct Event {
  std::int64_t stream = 0;
  std::string event_id, room_id, sender, type;
  std::optional<std::string> state_key;
  json content = json::object();
  std::int64_t ts = 0;
  std::optional<std::string> redacts;
  std::string txn_id, txn_device;  // set when sent with a transaction id
  json prev_content;               // null when none
  json redacted_because;           // null unless redacted
};

// Who asks: events carry `unsigned.transaction_id` only for the device that sent them.
struct Viewer {
  std::string user_id;
  std::string device_id;
};

// Which state event types a filter lets through: `types` (nullopt = all) minus `not_types`,
// each entry a type or a pattern with `*` standing for any run of characters.
struct StateTypeFilter {
  std::optional<std::vector<std::string>> types;
  std::vector<std::string> not_types;
  bool admits(std::string_view type) const;
};

struct SyncParams {
  std::optional<std::int64_t> since;  // nullopt = initial sync
  int timeline_limit = 10;
  bool include_leave = false;
  StateTypeFilter state;
  // Lazy-loaded members: a room's section carries only the member events the client needs to show
  // its timeline (the senders'), its own, and those of the heroes that name an unnamed room.
  bool lazy_load_members = false;
  bool full_state = false;
  std::int64_t timeout_ms = 0;
  std::string set_presence = "online";
};

// JSON text as Response::json writes it (invalid UTF-8 replaced rather than thrown on).
std::string json_text(const json& value);

// A room's sync summary: up to five other joined or invited members, in the order they came, and the counts.
struct RoomSummaryCounts {
  std::vector<std::string> heroes;
  std::int64_t joined = 0, invited = 0;
};

// One of the viewer's rooms as /sync walks them: the membership and where it last changed.
struct SyncMemberRow {
  std::string room_id, membership;
  std::int64_t stream;
};

// A room's section of a sync answer. Its events are kept as JSON text written straight from the
// stored rows (see Homeserver::client_event_text), so that a first sync of thousands of rooms
// neither parses nor copies their content.
struct SyncRoomSection {
  std::string timeline = "[]", state = "[]";  // JSON arrays of client events
  bool limited = false;
  std::string prev_batch;
  json account_data = json::array();
  json fields = json::object();  // the other members (ephemeral, summary, unread counts)
  bool has_content = false;
  std::string text() const;
};

class SyncRooms {
 public:
  void add(const std::string& room_id, const std::string& room_text);
  bool empty() const { return pieces_.empty(); }
  std::size_t size() const { return size_ + 2; }
  // Appends the object's text ("{}" when empty) and leaves this empty.
  void append_to(std::string& out);

 private:
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
};

class SyncWaiter;

class Homeserver final : public Service {
 public:
  explicit Homeserver(core::Stack& stack);
  ~Homeserver() override;

  // Service (see service.hpp).
  std::string ensure_user(const std::string& localpart, const std::string& display_name = {}) override;
  Session new_session(const std::string& user_id, const std::string& device_display_name) override;
  bool is_joined(const std::string& room_id, const std::string& user_id) override;
  std::optional<core::Principal> authenticate(std::string_view access_token) override;
  std::string create_room(const std::string& user_id, const json& request) override;
  void join(const std::string& room_id, const std::string& user_id) override;
  std::string send(const std::string& room_id, const std::string& user_id, const std::string& type,
                   const json& content, const std::optional<std::string>& state_key = {},
                   std::int64_t origin_server_ts = 0) override;

  core::Stack& stack() { return stack_; }
  const std::string& server_name() const { return server_name_; }
  std::int64_t now_ms() const { return time_override_ ? time_override_ : stack_.clock().now_ms(); }
  // Seeding writes history as if it happened earlier: everything written meanwhile gets this
  // time. 0 = the clock again.
  void set_time_override(std::int64_t ms) { time_override_ = ms; }

  // Accounts (api/account.cpp).
  bool user_exists(const std::string& user_id);
  void set_password(const std::string& user_id, const std::string& password);
  Session login_password(const std::string& user, const std::string& password, const std::string& device_id,
                         const std::string& device_display_name);
  void logout(const core::Principal& who);
  void logout_all(const std::string& user_id);
  int expire_device_tokens(const std::string& user_id, const std::string& device_id);
  int expire_other_devices(const std::string& user_id, const std::string& keep_device_id);
  // Why the viewer's device no longer has a session (logged out or expired), or nullopt.
  std::optional<core::Error> device_refusal(const Viewer& viewer);
  json profile(const std::string& user_id);
  void set_profile_field(const std::string& user_id, const std::string& field, const json& value);
  json search_directory(const std::string& term, int limit);
  std::optional<json> account_data(const std::string& user_id, const std::string& room_id, const std::string& type);
  void set_account_data(const std::string& user_id, const std::string& room_id, const std::string& type,
                        const json& content);
  std::string save_filter(const std::string& user_id, const json& filter);
  std::optional<json> filter(const std::string& user_id, const std::string& filter_id);
  void set_presence(const std::string& user_id, const std::string& presence, const std::optional<std::string>& status);
  json presence(const std::string& user_id);

  // Rooms (rooms.cpp, membership.cpp, events.cpp).
  std::string membership(const std::string& room_id, const std::string& user_id);  // "" = none
  void require_room(const std::string& room_id);
  void invite(const std::string& room_id, const std::string& sender, const std::string& target, const json& extra);
  void leave(const std::string& room_id, const std::string& user_id);
  void kick(const std::string& room_id, const std::string& sender, const std::string& target, const std::string& reason);
  void forget(const std::string& room_id, const std::string& user_id);
  // Full send path: authorisation, size limit, transaction idempotency.
  std::string send_event(const std::string& room_id, const Viewer& sender, const std::string& type,
                         const json& content, const std::optional<std::string>& state_key,
                         const std::string& txn_id = {}, std::int64_t ts = 0);
  std::string redact(const std::string& room_id, const Viewer& sender, const std::string& event_id,
                     const json& content, const std::string& txn_id);
  json state_content(const std::string& room_id, const std::string& user_id, const std::string& type,
                     const std::string& state_key);
  json room_state(const std::string& room_id, const Viewer& viewer);
  json members(const std::string& room_id, const Viewer& viewer, const std::string& membership,
               const std::string& not_membership);
  json joined_members(const std::string& room_id, const std::string& user_id);
  json event_for(const std::string& room_id, const Viewer& viewer, const std::string& event_id);
  json context(const std::string& room_id, const Viewer& viewer, const std::string& event_id, int limit);
  json messages(const std::string& room_id, const Viewer& viewer, const std::optional<std::string>& from,
                const std::string& dir, int limit, bool lazy_load_members = false);
  std::vector<std::string> joined_rooms(const std::string& user_id);

  // Alias directory (aliases.cpp).
  // "#localpart:server" for a createRoom `room_alias_name`; 400 M_INVALID_PARAM when it cannot be one.
  std::string alias_for(const std::string& localpart) const;
  // 400 M_ROOM_IN_USE when the alias exists already.
  void create_alias(const std::string& alias, const std::string& room_id, const std::string& creator);
  std::optional<std::string> resolve_alias(const std::string& alias);
  // Refuses (400 M_BAD_ALIAS) canonical alias content naming an alias that does not point to the room.
  void require_local_aliases(const std::string& room_id, const json& content);

  // Ephemeral (ephemeral.cpp).
  void set_typing(const std::string& room_id, const std::string& user_id, bool typing, std::int64_t timeout_ms);
  std::vector<std::string> typing_users(const std::string& room_id);
  void set_receipt(const std::string& room_id, const std::string& user_id, const std::string& type,
                   const std::string& event_id);

  // Sync (sync.cpp).
  std::shared_ptr<core::Deferred> sync(const Viewer& viewer, const SyncParams& params);
  // The /sync answer as JSON text.
  std::string build_sync(const Viewer& viewer, const SyncParams& params, bool* empty);
  std::int64_t current_stream() const { return stream_; }

  // Events as clients see them.
  json client_event(const Event& e, const Viewer& viewer, bool with_room_id = true) const;
  // The same, without the room id, as JSON text from a row of `events_where` (events.cpp).
  std::string client_event_text(core::Database::Query& row, const Viewer& viewer) const;
  // A query of the stored events' columns, `sql_tail` being its WHERE clause and order.
  core::Database::Query events_where(const std::string& sql_tail);
  std::optional<Event> load_event(const std::string& event_id);
  std::vector<Event> load_events(const std::string& sql_tail, const std::string& room_id, std::int64_t a,
                                 std::int64_t b, int limit);

 private:
  friend class SyncWaiter;
  friend struct RoomCreator;

  // The one insertion point of events: assigns the stream position, updates current state and
  // membership, and wakes the members' watchers.
  Event append(const std::string& room_id, const std::string& sender, const std::string& type, json content,
               const std::optional<std::string>& state_key, std::int64_t ts = 0, const std::string& txn_id = {},
               const std::string& txn_device = {}, const std::optional<std::string>& redacts = {});
  // Event authorisation against the room's current state (simplified auth rules).
  void authorize(const std::string& room_id, const std::string& sender, const std::string& type,
                 const std::optional<std::string>& state_key, const json& content);
  std::int64_t power_level(const json& levels, const std::string& user_id) const;
  json power_levels(const std::string& room_id);
  std::optional<Event> current_state_event(const std::string& room_id, const std::string& type,
                                           const std::string& state_key);
  void set_membership(const std::string& room_id, const std::string& sender, const std::string& target,
                      const std::string& membership, json extra);
  std::vector<std::string> room_audience(const std::string& room_id);
  std::vector<std::string> users_sharing_rooms(const std::string& user_id);
  std::int64_t next_stream();
  void typing_changed(const std::string& room_id);  // new typing position, watchers woken
  void wake(const std::vector<std::string>& user_ids);
  void wake(const std::string& user_id) { wake(std::vector<std::string>{user_id}); }
  std::string new_event_id();
  // Highest stream the viewer may see in a room (their leave event when they left), or nullopt.
  std::optional<std::int64_t> visible_until(const std::string& room_id, const std::string& user_id);

  // Sync pieces (sync.cpp).
  SyncRoomSection sync_room(const std::string& room_id, const Viewer& viewer, const SyncParams& params, bool newly,
                            std::int64_t upto);
  // JSON array text of the state events at `stream` (see events.cpp).
  std::string state_before(const std::string& room_id, std::int64_t stream, const Viewer& viewer,
                           std::optional<std::int64_t> changed_after, const StateTypeFilter& admitted = {},
                           const std::set<std::string>* members = nullptr);
  RoomSummaryCounts room_summary(const std::string& room_id, const std::string& viewer_id);
  bool has_own_name(const std::string& room_id);
  bool room_changed(const std::string& room_id, const std::string& user_id, std::int64_t since);
  std::vector<SyncMemberRow> sync_member_rows(const std::string& user_id, std::optional<std::int64_t> since);
  bool shares_joined_room(const std::string& viewer_id, const std::string& other);
  json ephemeral(const std::string& room_id, const std::string& user_id, std::optional<std::int64_t> since);
  std::int64_t notification_count(const std::string& room_id, const std::string& user_id, bool highlights);
  void recount_unread(const std::string& room_id, const std::string& user_id);
  void count_unread(const Event& e);

  core::Stack& stack_;
  core::Database& db_;
  std::string server_name_;
  std::int64_t stream_ = 0;
  std::int64_t time_override_ = 0;

  struct Typing {
    std::map<std::string, std::int64_t> until_ms;  // user -> expiry (clock ms)
    std::int64_t stream = 0;
    std::unique_ptr<boost::asio::steady_timer> timer;
  };
  std::map<std::string, Typing> typing_;

  std::map<std::string, std::set<std::shared_ptr<SyncWaiter>>> waiters_;
  std::set<std::string> pending_wake_;
  bool wake_posted_ = false;

  core::LoginThrottle failed_logins_;
};

void register_routes(Homeserver& hs);

// The `events` map of a new room's power levels: the state that only moderators (50) or admins (100)
// may change. A createRoom override of `events` replaces the map as a whole.
json default_event_levels();

// Refuses (400 M_BAD_JSON) power levels that are not integers within ±(2^53 - 1).
void require_integer_levels(const json& content);

// "s<N>" (sync) or "t<N>" (pagination) -> N, when N is a position this server has handed out.
std::optional<std::int64_t> parse_stream_token(const std::string& token, std::int64_t current);

}  // namespace devstack::homeserver
