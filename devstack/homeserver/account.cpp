// Accounts: password login, profiles, user directory, account data, filters, presence.
#include "../idp/password.hpp"
#include "server.hpp"

#include <algorithm>
#include <cctype>

namespace devstack::homeserver {

using core::Error;
using core::ErrorKind;

namespace {
constexpr std::size_t max_user_id_length = 255;  // the Matrix limit for a user id

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values that
  // bytes above 127 can have as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

void Homeserver::set_password(const std::string& user_id, const std::string& password) {
  db_.query("UPDATE users SET password_hash = ? WHERE user_id = ?").bind(idp::hash_password(password), user_id).exec();
}

// Checks run from cheap to costly: the shape of the name, the stored hash, the throttle and only
// then the password. A wrong password and an unknown user get the same error text.
Session Homeserver::login_password(const std::string& user, const std::string& password, const std::string& device_id,
                                   const std::string& device_display_name) {
  std::string user_id = user;
  if (user_id.empty()) throw Error(ErrorKind::bad_request, "Missing identifier", "M_MISSING_PARAM");
  // A bare name is lowercased and completed, so "Alice" becomes "@alice:" plus the server name. A
  // full id, starting with @, is used exactly as given.
  if (user_id[0] != '@') user_id = "@" + lower(user_id) + ":" + server_name_;
  if (user_id.size() > max_user_id_length) throw Error(ErrorKind::forbidden, "Invalid username or password");
  std::optional<std::string> hash;
  {
    auto q = db_.query("SELECT password_hash FROM users WHERE user_id = ?");
    q.bind(user_id);
    if (q.step() && !q.col(0).isNull()) hash = q.col(0).getString();
  }
  // Unknown users and users without a password stop here, before the throttle is touched, so
  // made-up names leave no record in it.
  if (!hash) throw Error(ErrorKind::forbidden, "Invalid username or password");
  std::int64_t now = now_ms();
  // Asked before the password is verified: while an account is blocked, even the right password is
  // refused and no hash is computed.
  if (auto wait = failed_logins_.wait_ms(user_id, now))
    throw Error(ErrorKind::limit_exceeded, "Too Many Requests").with("retry_after_ms", wait);
  if (!idp::verify_password(password, *hash)) {
    failed_logins_.failed(user_id, now);
    throw Error(ErrorKind::forbidden, "Invalid username or password");
  }
  failed_logins_.succeeded(user_id);
  Session s = new_session(user_id, device_display_name);
  if (!device_id.empty()) {
    // The client asked to keep its device id: move the new token onto it.
    db_.transaction([&] {
      // new_session() has already stored a device of its own. That row is dropped, the requested
      // id takes its place and the tokens move over, all in one transaction, so a failure cannot
      // leave a token on a device that is gone.
      db_.query("DELETE FROM devices WHERE user_id = ? AND device_id = ?").bind(user_id, s.device_id).exec();
      db_.query("INSERT OR REPLACE INTO devices (user_id, device_id, display_name) VALUES (?, ?, ?)")
          .bind(user_id, device_id, device_display_name)
          .exec();
      db_.query("UPDATE access_tokens SET device_id = ? WHERE user_id = ? AND device_id = ?")
          .bind(device_id, user_id, s.device_id)
          .exec();
    });
    s.device_id = device_id;
  }
  return s;
}

json Homeserver::profile(const std::string& user_id) {
  auto q = db_.query("SELECT displayname, avatar_url FROM users WHERE user_id = ?");
  q.bind(user_id);
  if (!q.step()) throw Error(ErrorKind::not_found, "Profile was not found");
  json out = json::object();
  if (!q.col(0).isNull()) out["displayname"] = q.col(0).getString();
  if (!q.col(1).isNull()) out["avatar_url"] = q.col(1).getString();
  return out;
}

// Accepts text of up to 256 bytes, or null to clear the field. A field name other than displayname
// ends up in avatar_url, so callers must pass only those two names.
void Homeserver::set_profile_field(const std::string& user_id, const std::string& field, const json& value) {
  if (!value.is_string() && !value.is_null()) throw Error(ErrorKind::bad_request, field + " must be text");
  if (value.is_string() && value.get<std::string>().size() > 256) throw Error(ErrorKind::bad_request, field + " too long");
  const char* sql = field == "displayname" ? "UPDATE users SET displayname = ? WHERE user_id = ?"
                                           : "UPDATE users SET avatar_url = ? WHERE user_id = ?";
  auto q = db_.query(sql);
  // bind() with an index alone stores NULL, which profile() later leaves out of its answer.
  if (value.is_string()) q.statement().bind(1, value.get<std::string>()); else q.statement().bind(1);
  q.statement().bind(2, user_id);
  q.exec();
  // Member events follow the profile, so other members see the new name or picture.
  for (const auto& room_id : joined_rooms(user_id)) {
    auto current = current_state_event(room_id, "m.room.member", user_id);
    // The current content is the starting point, so its other fields survive the update; a bare
    // join serves when no member event is found.
    json content = current ? current->content : json{{"membership", "join"}};
    if (value.is_null()) content.erase(field); else content[field] = value;
    // Setting the same name again changes nothing in the room, so no new event is appended for it.
    if (current && content == current->content) continue;
    append(room_id, user_id, "m.room.member", content, user_id);
  }
}

// Matches the term anywhere in the local part or the display name, ignoring ASCII case; an empty
// term matches everyone. The limit is forced into 1 to 50.
json Homeserver::search_directory(const std::string& term, int limit) {
  limit = std::clamp(limit, 1, 50);
  std::string needle = lower(term);
  json results = json::array();
  bool limited = false;
  auto q = db_.query("SELECT user_id, displayname, avatar_url FROM users ORDER BY user_id");
  while (q.step()) {
    std::string uid = q.col(0).getString();
    std::string name = q.col(1).isNull() ? std::string() : q.col(1).getString();
    // For "@alice:velmora.local" the colon is at 6, so this takes 5 characters from index 1:
    // "alice". The server name is left out, or a term like "local" would match everyone.
    std::string localpart = uid.substr(1, uid.find(':') - 1);
    if (!needle.empty() && lower(localpart).find(needle) == std::string::npos && lower(name).find(needle) == std::string::npos)
      continue;
    // Tested only after a further match was found, so `limited` means that results were really
    // cut: exactly `limit` matches leave it false.
    if (static_cast<int>(results.size()) == limit) {
      limited = true;
      break;
    }
    json hit = {{"user_id", uid}};
    hit["display_name"] = q.col(1).isNull() ? json() : json(name);
    hit["avatar_url"] = q.col(2).isNull() ? json() : json(q.col(2).getString());
    results.push_back(hit);
  }
  return {{"results", results}, {"limited", limited}};
}

std::optional<json> Homeserver::account_data(const std::string& user_id, const std::string& room_id,
                                             const std::string& type) {
  auto q = db_.query("SELECT content FROM account_data WHERE user_id = ? AND room_id = ? AND type = ?");
  q.bind(user_id, room_id, type);
  if (!q.step()) return std::nullopt;
  return json::parse(q.col(0).getString());
}

void Homeserver::set_account_data(const std::string& user_id, const std::string& room_id, const std::string& type,
                                  const json& content) {
  if (!content.is_object()) throw Error(ErrorKind::bad_json, "Content must be a JSON object.");
  if (type.empty()) throw Error(ErrorKind::bad_request, "Missing account data type");
  // An empty room_id marks data that belongs to the user as a whole, so there is no room to check.
  if (!room_id.empty()) require_room(room_id);
  // In a transaction, so a failed write gives its stream position back (see next_stream).
  db_.transaction([&] {
    db_.query("INSERT INTO account_data (user_id, room_id, type, content, stream) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(user_id, room_id, type) DO UPDATE SET content = excluded.content, stream = excluded.stream")
        .bind(user_id, room_id, type, content.dump(), next_stream())
        .exec();
  });
  // Woken only after the transaction has ended, so a waiting sync finds the new row when it looks.
  wake(user_id);
}

std::string Homeserver::save_filter(const std::string& user_id, const json& filter) {
  int id = 0;
  // Ids count up from 0 for each user: with no rows, MAX is NULL, COALESCE gives -1 and the first
  // id is 0.
  auto q = db_.query("SELECT COALESCE(MAX(filter_id), -1) + 1 FROM filters WHERE user_id = ?");
  q.bind(user_id);
  if (q.step()) id = q.col(0).getInt();
  db_.query("INSERT INTO filters (user_id, filter_id, filter) VALUES (?, ?, ?)").bind(user_id, id, filter.dump()).exec();
  return std::to_string(id);
}

std::optional<json> Homeserver::filter(const std::string& user_id, const std::string& filter_id) {
  // Nine digits at most keep the number within an int (999,999,999 is below 2,147,483,647), so
  // stoi below cannot overflow. Anything else is treated as an unknown filter, not as an error.
  if (filter_id.empty() || filter_id.size() > 9 || !std::all_of(filter_id.begin(), filter_id.end(), ::isdigit))
    return std::nullopt;
  auto q = db_.query("SELECT filter FROM filters WHERE user_id = ? AND filter_id = ?");
  q.bind(user_id, std::stoi(filter_id));
  if (!q.step()) return std::nullopt;
  return json::parse(q.col(0).getString());
}

void Homeserver::set_presence(const std::string& user_id, const std::string& presence,
                              const std::optional<std::string>& status) {
  if (presence != "online" && presence != "offline" && presence != "unavailable")
    throw Error(ErrorKind::bad_request, "Invalid presence state");
  auto q = db_.query("SELECT presence, status_msg FROM presence WHERE user_id = ?");
  q.bind(user_id);
  std::optional<std::string> old_status;
  std::string old_presence;
  if (q.step()) {
    old_presence = q.col(0).getString();
    if (!q.col(1).isNull()) old_status = q.col(1).getString();
  }
  // A call without a status keeps the old one; it does not clear it.
  std::optional<std::string> new_status = status ? status : old_status;
  // A repeated state only refreshes the activity time. It takes no stream position and wakes
  // nobody, so clients that keep reporting "online" cause no traffic for others. A user without a
  // row has an empty old_presence, which equals no valid state, so the first call always stores
  // one.
  if (old_presence == presence && old_status == new_status) {
    db_.query("UPDATE presence SET last_active_ts = ? WHERE user_id = ?").bind(now_ms(), user_id).exec();
    return;
  }
  db_.transaction([&] {
    auto w = db_.query("INSERT INTO presence (user_id, presence, status_msg, last_active_ts, stream) VALUES (?, ?, ?, ?, ?) "
                       "ON CONFLICT(user_id) DO UPDATE SET presence = excluded.presence, status_msg = excluded.status_msg, "
                       "last_active_ts = excluded.last_active_ts, stream = excluded.stream");
    auto& s = w.statement();
    s.bind(1, user_id);
    s.bind(2, presence);
    if (new_status) s.bind(3, *new_status); else s.bind(3);
    s.bind(4, now_ms());
    // Taken inside the transaction, like the position in set_account_data, so a failed write does
    // not use one up.
    s.bind(5, next_stream());
    w.exec();
  });
  wake(users_sharing_rooms(user_id));
  wake(user_id);
}

json Homeserver::presence(const std::string& user_id) {
  if (!user_exists(user_id)) throw Error(ErrorKind::not_found, "Unknown user");
  auto q = db_.query("SELECT presence, status_msg, last_active_ts FROM presence WHERE user_id = ?");
  q.bind(user_id);
  // A known user who has not reported presence yet counts as offline, without an activity time.
  if (!q.step()) return {{"presence", "offline"}};
  // The age is held at 0 or more, in case the clock has gone back since the time was stored.
  json out = {{"presence", q.col(0).getString()},
              {"last_active_ago", std::max<std::int64_t>(0, now_ms() - q.col(2).getInt64())},
              {"currently_active", q.col(0).getString() == "online"}};
  if (!q.col(1).isNull()) out["status_msg"] = q.col(1).getString();
  return out;
}

}  // namespace devstack::homeserver
