// GET /_matrix/client/v3/sync
#include "common.hpp"

#include <limits>

namespace devstack::homeserver::api {

namespace {

constexpr std::int64_t max_timeout_ms = 60'000;

// A filter's list of event types; entries that are not strings are left out.
std::vector<std::string> type_list(const core::json& list) {
  std::vector<std::string> types;
  for (const auto& t : list)
    if (t.is_string()) types.push_back(t.get<std::string>());
  return types;
}

// Reads the filter parts the sync honours: the timeline limit, whether left rooms are wanted and
// which types of room state, and whether members are lazy-loaded.
void apply_filter(const core::json& filter, SyncParams& p) {
  if (!filter.is_object()) throw Error(ErrorKind::bad_request, "Invalid filter");
  const auto room = filter.value("room", core::json::object());
  if (!room.is_object()) return;
  const auto timeline = room.value("timeline", core::json::object());
  if (timeline.is_object() && timeline.contains("limit") && timeline["limit"].is_number_integer())
    p.timeline_limit = std::clamp(timeline["limit"].get<int>(), 1, 500);
  if (room.contains("include_leave") && room["include_leave"].is_boolean()) p.include_leave = room["include_leave"];
  const auto state = room.value("state", core::json::object());
  if (!state.is_object()) return;
  if (state.contains("types") && state["types"].is_array()) p.state.types = type_list(state["types"]);
  if (state.contains("not_types") && state["not_types"].is_array()) p.state.not_types = type_list(state["not_types"]);
  if (state.contains("lazy_load_members") && state["lazy_load_members"].is_boolean())
    p.lazy_load_members = state["lazy_load_members"];
}

}  // namespace

void register_sync(Homeserver& hs) {
  /// GET /_matrix/client/v3/sync
  hs.stack().router().get("/_matrix/client/v3/sync", authed, [&hs](Request& r) -> Reply {
    SyncParams p;
    if (auto since = r.query_param("since")) {
      p.since = parse_stream_token(*since, std::numeric_limits<std::int64_t>::max());
      if (!p.since) throw Error(ErrorKind::bad_request, "Invalid since token");
      // A position this server has not reached (its data file was replaced or rolled back):
      // the client's view cannot be continued, so it gets everything again.
      if (*p.since > hs.current_stream()) p.since.reset();
    }
    if (auto filter = r.query_param("filter")) {
      if (!filter->empty() && (*filter)[0] == '{') {
        apply_filter(core::parse_json_body(*filter), p);
      } else {
        auto stored = hs.filter(r.user().user_id, *filter);
        if (!stored) throw Error(ErrorKind::bad_request, "No such filter", "M_INVALID_PARAM");
        apply_filter(*stored, p);
      }
    }
    p.full_state = r.query_param("full_state").value_or("false") == "true";
    p.timeout_ms = std::clamp<std::int64_t>(int_param(r, "timeout", 0), 0, max_timeout_ms);
    p.set_presence = r.query_param("set_presence").value_or("online");
    if (p.set_presence != "online" && p.set_presence != "offline" && p.set_presence != "unavailable")
      throw Error(ErrorKind::bad_request, "Invalid set_presence");
    return hs.sync(viewer(r), p);
  });
}

}  // namespace devstack::homeserver::api
