// Room creation and membership: createRoom presets, join, invite, leave, kick, forget, members.
#include "../core/random.hpp"
#include "server.hpp"

namespace devstack::homeserver {

using core::Error;
using core::ErrorKind;

// Returns an empty string for a user who has no row in the room, which differs from "leave" for
// one who was there before.
std::string Homeserver::membership(const std::string& room_id, const std::string& user_id) {
  auto q = db_.query("SELECT membership FROM members WHERE room_id = ? AND user_id = ?");
  q.bind(room_id, user_id);
  return q.step() ? q.col(0).getString() : std::string();
}

bool Homeserver::is_joined(const std::string& room_id, const std::string& user_id) {
  return membership(room_id, user_id) == "join";
}

// Invited users count as audience although is_joined is false for them; those who left or were
// banned do not.
std::vector<std::string> Homeserver::room_audience(const std::string& room_id) {
  std::vector<std::string> out;
  auto q = db_.query("SELECT user_id FROM members WHERE room_id = ? AND membership IN ('join', 'invite')");
  q.bind(room_id);
  while (q.step()) out.push_back(q.col(0).getString());
  return out;
}

std::vector<std::string> Homeserver::joined_rooms(const std::string& user_id) {
  std::vector<std::string> out;
  auto q = db_.query("SELECT room_id FROM members WHERE user_id = ? AND membership = 'join' ORDER BY stream");
  q.bind(user_id);
  while (q.step()) out.push_back(q.col(0).getString());
  return out;
}

// The self-join takes the user's joined rooms as a and their joined members as b. DISTINCT is
// needed because two people may share several rooms. The user is in the result too, once joined to
// a room, so callers that want only others must filter.
std::vector<std::string> Homeserver::users_sharing_rooms(const std::string& user_id) {
  std::vector<std::string> out;
  auto q = db_.query("SELECT DISTINCT b.user_id FROM members a JOIN members b ON a.room_id = b.room_id "
                     "WHERE a.user_id = ? AND a.membership = 'join' AND b.membership = 'join'");
  q.bind(user_id);
  while (q.step()) out.push_back(q.col(0).getString());
  return out;
}

// Common gate for join, invite, leave and kick. A branch throws when the change is not allowed,
// returns without an event when the target is already joined or invited, or falls through to the
// append at the end. Other values, "ban" among them, are refused as unsupported.
void Homeserver::set_membership(const std::string& room_id, const std::string& sender, const std::string& target,
                                const std::string& membership_value, json extra) {
  require_room(room_id);
  std::string current = membership(room_id, target);
  json content = extra.is_object() ? extra : json::object();
  // Set after the copy of extra, so a caller's extra fields can add to the content but not change
  // the membership that gets checked below.
  content["membership"] = membership_value;
  auto forbid = [](const std::string& message) { throw Error(ErrorKind::forbidden, message); };
  json levels = power_levels(room_id);

  if (membership_value == "join") {
    if (sender != target) forbid("Cannot force another user to join.");
    if (current == "ban") forbid("You are banned from this room");
    if (current == "join") return;  // already there: no new event
    // A room without a join rules event counts as not public, so joining it takes an invite. A
    // pending invite is enough whatever the rule says.
    auto rules = current_state_event(room_id, "m.room.join_rules", "");
    bool is_public = rules && rules->content.value("join_rule", "") == "public";
    if (current != "invite" && !is_public) forbid("You are not invited to this room.");
    // The name and avatar are copied into the member event, which is where joined_members later
    // reads them from.
    json p = profile(target);
    if (p.contains("displayname")) content["displayname"] = p["displayname"];
    if (p.contains("avatar_url")) content["avatar_url"] = p["avatar_url"];
  } else if (membership_value == "invite") {
    if (this->membership(room_id, sender) != "join") forbid("User " + sender + " not in room " + room_id);
    // A missing invite level counts as 0 here, whereas a missing kick level counts as 50 further
    // down.
    std::int64_t required = levels.value("invite", std::int64_t{0});
    std::int64_t level = power_level(levels, sender);
    if (level < required)
      forbid("You don't have permission to invite users. user_level (" + std::to_string(level) + ") < invite_level (" +
             std::to_string(required) + ")");
    if (!user_exists(target)) throw Error(ErrorKind::not_found, "Unknown user " + target);
    if (current == "join") forbid(target + " is already in the room.");
    if (current == "ban") forbid(target + " is banned from the room");
    // Repeating an invite succeeds without a new event, so the content of the first one, including
    // its extra fields, stays in force.
    if (current == "invite") return;
    json p = profile(target);
    if (p.contains("displayname")) content["displayname"] = p["displayname"];
    if (p.contains("avatar_url")) content["avatar_url"] = p["avatar_url"];
  } else if (membership_value == "leave") {
    // Leaving from "invite" is how an invite is declined or withdrawn. A banned user is refused
    // here as well, so "leave" cannot be used to lift a ban.
    if (current != "join" && current != "invite") {
      if (sender == target) throw Error(ErrorKind::forbidden, "You are not a member of this room.");
      forbid(target + " is not in the room.");
    }
    if (sender != target) {
      if (this->membership(room_id, sender) != "join") forbid("User " + sender + " not in room " + room_id);
      std::int64_t level = power_level(levels, sender), required = levels.value("kick", std::int64_t{50});
      // A kick needs the required level and also a level strictly above the target's: with a kick
      // level of 50, a user at 50 can remove one at 0 but not another at 50.
      if (level < required || level <= power_level(levels, target))
        forbid("You don't have permission to kick this user. user_level (" + std::to_string(level) + ") < kick_level (" +
               std::to_string(required) + ")");
    }
  } else {
    throw Error(ErrorKind::bad_request, "Unsupported membership: " + membership_value);
  }
  // The target is the state key and the sender the author, so a kick is stored as the target's own
  // member state, sent by someone else.
  append(room_id, sender, "m.room.member", content, target);
}

void Homeserver::join(const std::string& room_id, const std::string& user_id) {
  set_membership(room_id, user_id, user_id, "join", json::object());
}

void Homeserver::invite(const std::string& room_id, const std::string& sender, const std::string& target,
                        const json& extra) {
  set_membership(room_id, sender, target, "invite", extra);
}

void Homeserver::leave(const std::string& room_id, const std::string& user_id) {
  set_membership(room_id, user_id, user_id, "leave", json::object());
}

// Uses the same "leave" value as a voluntary departure; it is the differing sender and target that
// make set_membership check levels. With both the same, it acts as a plain leave.
void Homeserver::kick(const std::string& room_id, const std::string& sender, const std::string& target,
                      const std::string& reason) {
  json extra = json::object();
  if (!reason.empty()) extra["reason"] = reason;
  set_membership(room_id, sender, target, "leave", extra);
}

// Marks the row and keeps the membership as it is. A user who left or was banned may forget the
// room; for one without a row the update matches nothing and the call still succeeds.
void Homeserver::forget(const std::string& room_id, const std::string& user_id) {
  require_room(room_id);
  std::string current = membership(room_id, user_id);
  if (current == "join" || current == "invite")
    throw Error(ErrorKind::bad_request, "User " + user_id + " is in room " + room_id, "M_UNKNOWN");
  db_.query("UPDATE members SET forgotten = 1 WHERE room_id = ? AND user_id = ?").bind(room_id, user_id).exec();
}

// Filters the state that room_state gives this viewer instead of reading the members table. The
// parameter named membership hides the method of that name inside this body.
json Homeserver::members(const std::string& room_id, const Viewer& viewer, const std::string& membership,
                         const std::string& not_membership) {
  json state = room_state(room_id, viewer);
  json chunk = json::array();
  for (auto& e : state) {
    if (e["type"] != "m.room.member") continue;
    const std::string m = e["content"].value("membership", "");
    // An empty filter means no filter, and both may apply at once. Excluding "leave", for example,
    // keeps join, invite and ban.
    if ((!membership.empty() && m != membership) || (!not_membership.empty() && m == not_membership)) continue;
    chunk.push_back(e);
  }
  return {{"chunk", chunk}};
}

// The members table decides who is listed, while names and avatars come from the current member
// events. The caller must be joined; an invite is not enough.
json Homeserver::joined_members(const std::string& room_id, const std::string& user_id) {
  require_room(room_id);
  if (!is_joined(room_id, user_id)) throw Error(ErrorKind::forbidden, "User " + user_id + " not in room " + room_id);
  json joined = json::object();
  auto q = db_.query("SELECT user_id FROM members WHERE room_id = ? AND membership = 'join'");
  q.bind(room_id);
  while (q.step()) {
    std::string uid = q.col(0).getString();
    auto e = current_state_event(room_id, "m.room.member", uid);
    json entry = json::object();
    if (e) {
      // The null default keeps the key in the answer when the event has no name. Note the
      // spelling: "display_name" in the answer, "displayname" in the event.
      entry["display_name"] = e->content.value("displayname", json());
      entry["avatar_url"] = e->content.value("avatar_url", json());
    }
    joined[uid] = entry;
  }
  return {{"joined", joined}};
}

// Levels needed to send these event types in a new room. A user at 50 may rename the room but not
// alter its power levels, which takes 100.
json default_event_levels() {
  return {{"m.room.name", 50},          {"m.room.power_levels", 100}, {"m.room.history_visibility", 100},
          {"m.room.canonical_alias", 50}, {"m.room.avatar", 50},        {"m.room.tombstone", 100},
          {"m.room.server_acl", 100},   {"m.room.encryption", 100}};
}

// Checks much of the request before touching the database, then writes the room, its alias and its
// events in one transaction, so an error in a late step leaves no half-made room. The order of the
// events matters: the creator must be joined and the power levels stored before the invites,
// because set_membership checks both.
std::string Homeserver::create_room(const std::string& user_id, const json& request) {
  if (!request.is_object()) throw Error(ErrorKind::bad_json, "Content must be a JSON object.");
  if (!user_exists(user_id)) throw Error(ErrorKind::not_found, "Unknown user " + user_id);
  std::string visibility = request.value("visibility", "private");
  // visibility only picks the default preset, and an explicit preset wins: "public" with
  // "private_chat" still gives an invite-only room.
  std::string preset = request.value("preset", visibility == "public" ? "public_chat" : "private_chat");
  if (preset != "private_chat" && preset != "trusted_private_chat" && preset != "public_chat")
    throw Error(ErrorKind::bad_request, "Unknown preset " + preset);
  std::vector<std::string> invites;
  if (request.contains("invite")) {
    if (!request["invite"].is_array()) throw Error(ErrorKind::bad_request, "invite must be a list of user ids");
    for (auto& i : request["invite"]) {
      if (!i.is_string()) throw Error(ErrorKind::bad_request, "invite must be a list of user ids");
      // Unknown users are caught before anything is written. The creator's own id passes here but
      // makes the creation fail later, since set_membership refuses to invite someone who is
      // already joined.
      if (!user_exists(i.get<std::string>())) throw Error(ErrorKind::not_found, "Unknown user " + i.get<std::string>());
      invites.push_back(i.get<std::string>());
    }
  }
  for (const char* key : {"name", "topic"})
    if (request.contains(key) && !request[key].is_string()) throw Error(ErrorKind::bad_request, std::string(key) + " must be text");
  bool is_direct = request.value("is_direct", false);
  std::optional<std::string> alias;
  if (request.contains("room_alias_name")) {
    if (!request["room_alias_name"].is_string()) throw Error(ErrorKind::bad_request, "room_alias_name must be text");
    alias = alias_for(request["room_alias_name"]);
  }

  std::string room_id = "!" + core::random_token(18) + ":" + server_name_;
  Viewer creator{user_id, ""};
  db_.transaction([&] {
    db_.query("INSERT INTO rooms (room_id, creator, created_ts) VALUES (?, ?, ?)").bind(room_id, user_id, now_ms()).exec();
    // The alias exists before any state, so initial_state may name it as the canonical alias.
    if (alias) create_alias(*alias, room_id, user_id);
    json create = request.value("creation_content", json::object());
    if (!create.is_object()) throw Error(ErrorKind::bad_request, "creation_content must be an object");
    // Written after the caller's creation_content is copied, so neither the creator nor the room
    // version can be chosen through it.
    create["creator"] = user_id;
    create["room_version"] = "10";
    append(room_id, user_id, "m.room.create", create, "");
    json member = {{"membership", "join"}};
    json p = profile(user_id);
    if (p.contains("displayname")) member["displayname"] = p["displayname"];
    if (p.contains("avatar_url")) member["avatar_url"] = p["avatar_url"];
    // Appended directly because set_membership would refuse: the room has no join rules yet and
    // the creator holds no invite.
    append(room_id, user_id, "m.room.member", member, user_id);

    // The creator starts at 100, and the trusted preset gives invitees the same level, which means
    // that creator and invitees cannot kick one another.
    json users = {{user_id, 100}};
    if (preset == "trusted_private_chat")
      for (auto& i : invites) users[i] = 100;
    json levels = {{"users", users},
                   {"users_default", 0},
                   {"events", default_event_levels()},
                   {"events_default", 0},
                   {"state_default", 50},
                   {"ban", 50},
                   {"kick", 50},
                   {"redact", 50},
                   {"invite", 0},
                   {"historical", 100},
                   {"notifications", {{"room", 50}}}};
    // A `users` map in the override also replaces the default one as a whole, so the creator's 100
    // is lost unless the map names it. The invites below are checked against the merged levels: an
    // invite level of 150 makes any invite by a creator at 100 fail.
    if (request.contains("power_level_content_override")) {
      if (!request["power_level_content_override"].is_object())
        throw Error(ErrorKind::bad_request, "power_level_content_override must be an object");
      // Key by key at the top level, as Synapse applies it: an `events` map replaces the default one.
      for (const auto& [key, value] : request["power_level_content_override"].items()) levels[key] = value;
      require_integer_levels(levels);
    }
    append(room_id, user_id, "m.room.power_levels", levels, "");
    // Looks ahead so that a canonical alias given in initial_state is not preceded by a default
    // one. The json defaults let entries of the wrong type compare as unequal instead of throwing;
    // the loop further down reports them.
    bool initial_canonical_alias = false;
    if (request.contains("initial_state") && request["initial_state"].is_array())
      for (auto& ev : request["initial_state"])
        if (ev.is_object() && ev.value("type", json()) == "m.room.canonical_alias" && ev.value("state_key", json("")) == "")
          initial_canonical_alias = true;
    if (alias && !initial_canonical_alias) append(room_id, user_id, "m.room.canonical_alias", {{"alias", *alias}}, "");
    // The preset's defaults go in before initial_state, so that an entry of the same type with an
    // empty key, such as other join rules, replaces them.
    append(room_id, user_id, "m.room.join_rules", {{"join_rule", preset == "public_chat" ? "public" : "invite"}}, "");
    append(room_id, user_id, "m.room.history_visibility", {{"history_visibility", "shared"}}, "");
    append(room_id, user_id, "m.room.guest_access",
           {{"guest_access", preset == "public_chat" ? "forbidden" : "can_join"}}, "");
    if (request.contains("initial_state")) {
      if (!request["initial_state"].is_array()) throw Error(ErrorKind::bad_request, "initial_state must be a list");
      for (auto& ev : request["initial_state"]) {
        if (!ev.is_object() || !ev.contains("type") || !ev["type"].is_string())
          throw Error(ErrorKind::bad_request, "initial_state events need a type");
        std::string key = ev.value("state_key", "");
        json content = ev.value("content", json::object());
        // Caller-supplied state is authorized as the creator against the room built so far, while
        // the preset's own events above go straight to append.
        authorize(room_id, user_id, ev["type"], key, content);
        append(room_id, user_id, ev["type"], content, key);
      }
    }
    // name and topic follow initial_state, so they win over an m.room.name or m.room.topic given
    // there.
    if (request.contains("name")) append(room_id, user_id, "m.room.name", {{"name", request["name"]}}, "");
    if (request.contains("topic")) append(room_id, user_id, "m.room.topic", {{"topic", request["topic"]}}, "");
    for (auto& target : invites) {
      json extra = json::object();
      // The flag travels in extra and ends up in the content of the invitee's member event.
      if (is_direct) extra["is_direct"] = true;
      set_membership(room_id, user_id, target, "invite", extra);
    }
  });
  return room_id;
}

// For callers that act for a user without a device, hence the empty device id. An absent state_key
// means an ordinary event, while an empty one is still a key and makes it state.
std::string Homeserver::send(const std::string& room_id, const std::string& user_id, const std::string& type,
                             const json& content, const std::optional<std::string>& state_key,
                             std::int64_t origin_server_ts) {
  return send_event(room_id, Viewer{user_id, ""}, type, content, state_key, {}, origin_server_ts);
}

}  // namespace devstack::homeserver
