// Server discovery: versions, capabilities, push rules, VoIP servers.
#include "common.hpp"

namespace devstack::homeserver::api {

namespace {

// Answers the questions a client asks while starting up, with fixed JSON that depends on neither
// the user nor stored state; the Homeserver is needed only to reach the router. The version list
// is open to callers without a token, while the other routes require one. Push rules are built
// afresh for each request and are the same for everyone.
core::json default_push_rules() {
  using core::json;
  // Fills in the parts the enabled default rules share. The master rule is written out by hand
  // below because it must start disabled.
  auto rule = [](const char* id, json conditions, json actions) {
    return json{{"rule_id", id}, {"default", true}, {"enabled", true}, {"conditions", conditions}, {"actions", actions}};
  };
  json notify_sound = json::array({"notify", {{"set_tweak", "sound"}, {"value", "default"}}});
  // Clients try the kinds in the order override, content, room, sender, underride, and the first
  // matching rule decides. So an m.notice message meets the suppressing rule, with its empty
  // action list, before the general message rule in underride can notify. Kinds without rules are
  // still sent as empty lists.
  json global = {
      {"override",
       json::array({json{{"rule_id", ".m.rule.master"}, {"default", true}, {"enabled", false}, {"conditions", json::array()},
                         {"actions", json::array()}},
                    rule(".m.rule.suppress_notices",
                         json::array({{{"kind", "event_match"}, {"key", "content.msgtype"}, {"pattern", "m.notice"}}}),
                         json::array()),
                    rule(".m.rule.is_user_mention",
                         json::array({{{"kind", "event_property_contains"}, {"key", "content.m\\.mentions.user_ids"},
                                       {"value", nullptr}}}),
                         json::array({"notify", {{"set_tweak", "highlight"}}}))})},
      {"content", json::array()},
      {"room", json::array()},
      {"sender", json::array()},
      {"underride",
       json::array({rule(".m.rule.message", json::array({{{"kind", "event_match"}, {"key", "type"}, {"pattern", "m.room.message"}}}),
                         json::array({"notify"}))})}};
  return {{"global", global}};
}

}  // namespace

void register_discovery(Homeserver& hs) {
  auto& router = hs.stack().router();

  /// GET /_matrix/client/versions
  router.get("/_matrix/client/versions", open_route, [](Request&) -> Reply {
    // Clients choose features from this list, so add a version only when the routes it implies are
    // served.
    return Response::json({{"versions", {"r0.6.1", "v1.1", "v1.2", "v1.3", "v1.4", "v1.5", "v1.6", "v1.7", "v1.8",
                                         "v1.9", "v1.10", "v1.11"}},
                           {"unstable_features", core::json::object()}});
  });

  /// GET /_matrix/client/v3/capabilities
  router.get("/_matrix/client/v3/capabilities", authed, [](Request&) -> Reply {
    // The two enabled profile flags correspond to the PUT profile routes in account.cpp, and
    // should change together with them. The default room version must also be a key of
    // "available", which is an object from version to stability, not a list.
    return Response::json({{"capabilities",
                            {{"m.change_password", {{"enabled", false}}},
                             {"m.room_versions", {{"default", "10"}, {"available", {{"10", "stable"}}}}},
                             {"m.set_displayname", {{"enabled", true}}},
                             {"m.set_avatar_url", {{"enabled", true}}},
                             {"m.3pid_changes", {{"enabled", false}}}}}});
  });

  /// GET /_matrix/client/v3/pushrules/
  router.get("/_matrix/client/v3/pushrules/", authed, [](Request&) -> Reply { return Response::json(default_push_rules()); });
  // The same answer without the trailing slash, so that both spellings of the path work.
  router.get("/_matrix/client/v3/pushrules", authed, [](Request&) -> Reply { return Response::json(default_push_rules()); });

  /// GET /_matrix/client/v3/voip/turnServer — no TURN server on loopback.
  router.get("/_matrix/client/v3/voip/turnServer", authed, [](Request&) -> Reply { return Response::json(core::json::object()); });
}

}  // namespace devstack::homeserver::api
