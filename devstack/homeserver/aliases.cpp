// The room alias directory: `#localpart:server` -> room id, and the rule that a room's canonical
// alias may name only aliases that point to that room (what Synapse enforces with M_BAD_ALIAS).
#include "server.hpp"

namespace devstack::homeserver {

using core::Error;
using core::ErrorKind;

namespace {

constexpr std::size_t max_alias_length = 255;

Error bad_alias(const std::string& alias) {
  return Error(ErrorKind::bad_request, "Room alias " + alias + " does not point to the room", "M_BAD_ALIAS");
}

}  // namespace

std::string Homeserver::alias_for(const std::string& localpart) const {
  if (localpart.empty()) throw Error(ErrorKind::bad_request, "Invalid characters in room alias");
  for (unsigned char c : localpart)
    if (c == ':' || c <= 0x20 || c == 0x7f) throw Error(ErrorKind::bad_request, "Invalid characters in room alias");
  std::string alias = "#" + localpart + ":" + server_name_;
  if (alias.size() > max_alias_length)
    throw Error(ErrorKind::bad_request, "Can't create aliases longer than 255 characters");
  return alias;
}

void Homeserver::create_alias(const std::string& alias, const std::string& room_id, const std::string& creator) {
  if (resolve_alias(alias)) throw Error(ErrorKind::bad_request, "Room alias already taken", "M_ROOM_IN_USE");
  db_.query("INSERT INTO room_aliases (alias, room_id, creator, created_ts) VALUES (?, ?, ?, ?)")
      .bind(alias, room_id, creator, now_ms())
      .exec();
}

std::optional<std::string> Homeserver::resolve_alias(const std::string& alias) {
  auto q = db_.query("SELECT room_id FROM room_aliases WHERE alias = ?");
  q.bind(alias);
  if (!q.step()) return std::nullopt;
  return q.col(0).getString();
}

void Homeserver::require_local_aliases(const std::string& room_id, const json& content) {
  auto require = [&](const json& alias) {
    if (!alias.is_string() || alias.get<std::string>().empty() || alias.get<std::string>()[0] != '#')
      throw Error(ErrorKind::bad_request, "Invalid alias");
    if (resolve_alias(alias) != room_id) throw bad_alias(alias);
  };
  // An absent or empty `alias` removes the canonical alias; that needs no directory entry.
  if (content.contains("alias") && !(content["alias"].is_string() && content["alias"].get<std::string>().empty()))
    require(content["alias"]);
  if (content.contains("alt_aliases")) {
    if (!content["alt_aliases"].is_array()) throw Error(ErrorKind::bad_request, "alt_aliases must be a list");
    for (const auto& alias : content["alt_aliases"]) require(alias);
  }
}

}  // namespace devstack::homeserver
