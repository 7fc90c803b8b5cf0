// Rooms: creation, membership, sending, state, redaction, reading, typing, receipts.
#include "common.hpp"

namespace devstack::homeserver::api {

namespace {

// Maps the room routes onto Homeserver calls: a handler takes ids from the path, checks the body
// or query fields it needs, and passes on the caller's identity from the token. Membership and
// permission rules are not decided here, so a handler that drops the caller's id would take away
// what those calls have to judge by. Messages and state changes both end in send_event, told apart
// by whether a state key is given. Small lambdas are shared where several paths mean the same
// operation.
std::string optional_reason(const core::json& body) {
  return body.contains("reason") && body["reason"].is_string() ? body["reason"].get<std::string>() : std::string();
}

}  // namespace

void register_rooms(Homeserver& hs) {
  auto& router = hs.stack().router();

  /// POST /_matrix/client/v3/createRoom
  router.post("/_matrix/client/v3/createRoom", authed_json, [&hs](Request& r) -> Reply {
    return Response::json({{"room_id", hs.create_room(r.user().user_id, r.json_body)}});
  });

  /// GET /_matrix/client/v3/directory/room/{roomAlias}
  router.get("/_matrix/client/v3/directory/room/{roomAlias}", open_route, [&hs](Request& r) -> Reply {
    const std::string& alias = r.param("roomAlias");
    // A cheap shape test, so that malformed input gets a 400 and only a well-formed but unknown
    // alias gets the 404 below. "#a:b" passes, "#a" fails for want of a colon.
    if (alias.size() < 2 || alias[0] != '#' || alias.find(':') == std::string::npos)
      throw Error(ErrorKind::bad_request, "Room alias invalid");
    auto room_id = hs.resolve_alias(alias);
    if (!room_id) throw Error(ErrorKind::not_found, "Room alias " + alias + " not found");
    return Response::json({{"room_id", *room_id}, {"servers", {hs.server_name()}}});
  });

  // Shared by both join paths, which is why the second route also names its parameter roomId. Only
  // ids starting with '!' go on to hs.join; an alias such as "#lobby:host" is answered with 404,
  // so a client resolves it through the directory route first and joins by the id it gets.
  auto join = [&hs](Request& r) -> Reply {
    const std::string& room_id = r.param("roomId");
    if (room_id.empty() || room_id[0] != '!') throw Error(ErrorKind::not_found, "No known room with that alias");
    hs.join(room_id, r.user().user_id);
    return Response::json({{"room_id", room_id}});
  };
  /// POST /_matrix/client/v3/rooms/{roomId}/join
  router.post("/_matrix/client/v3/rooms/{roomId}/join", authed_json, join);
  /// POST /_matrix/client/v3/join/{roomIdOrAlias}
  router.post("/_matrix/client/v3/join/{roomId}", authed_json, join);

  /// POST /_matrix/client/v3/rooms/{roomId}/invite
  router.post("/_matrix/client/v3/rooms/{roomId}/invite", authed_json, [&hs](Request& r) -> Reply {
    core::json extra = core::json::object();
    // The key is added only for a non-empty reason, so an invite without one carries no blank
    // "reason" field.
    if (auto reason = optional_reason(r.json_body); !reason.empty()) extra["reason"] = reason;
    hs.invite(r.param("roomId"), r.user().user_id, required_string(r.json_body, "user_id"), extra);
    return Response::json(core::json::object());
  });

  /// POST /_matrix/client/v3/rooms/{roomId}/leave
  router.post("/_matrix/client/v3/rooms/{roomId}/leave", authed_json, [&hs](Request& r) -> Reply {
    hs.leave(r.param("roomId"), r.user().user_id);
    return Response::json(core::json::object());
  });

  /// POST /_matrix/client/v3/rooms/{roomId}/forget
  router.post("/_matrix/client/v3/rooms/{roomId}/forget", authed_json, [&hs](Request& r) -> Reply {
    hs.forget(r.param("roomId"), r.user().user_id);
    return Response::json(core::json::object());
  });

  /// POST /_matrix/client/v3/rooms/{roomId}/kick
  router.post("/_matrix/client/v3/rooms/{roomId}/kick", authed_json, [&hs](Request& r) -> Reply {
    // The order is room, acting user, target, reason. All four are strings, so the compiler will
    // not notice a swap. An absent reason arrives as an empty string, unlike in invite, where the
    // key is left out.
    hs.kick(r.param("roomId"), r.user().user_id, required_string(r.json_body, "user_id"), optional_reason(r.json_body));
    return Response::json(core::json::object());
  });

  /// GET /_matrix/client/v3/joined_rooms
  router.get("/_matrix/client/v3/joined_rooms", authed, [&hs](Request& r) -> Reply {
    return Response::json({{"joined_rooms", hs.joined_rooms(r.user().user_id)}});
  });

  /// PUT /_matrix/client/v3/rooms/{roomId}/send/{eventType}/{txnId}
  router.put("/_matrix/client/v3/rooms/{roomId}/send/{eventType}/{txnId}", authed_json, [&hs](Request& r) -> Reply {
    // nullopt means that there is no state key at all, which makes this an ordinary event; an
    // empty string would make it state, as in put_state below. The transaction id goes along so
    // that a resend by the client can be recognised as the same request.
    std::string id = hs.send_event(r.param("roomId"), viewer(r), r.param("eventType"), r.json_body, std::nullopt,
                                   r.param("txnId"));
    return Response::json({{"event_id", id}});
  });

  // Serves three path shapes. Those without a stateKey parameter use the empty key:
  // state/m.room.name gives "", while state/m.room.member/@ann:host gives "@ann:host". The key is
  // passed even when empty, since its presence is what marks a state event. These paths have no
  // transaction id to hand on.
  auto put_state = [&hs](Request& r) -> Reply {
    std::string key = r.params.count("stateKey") ? r.param("stateKey") : std::string();
    std::string id = hs.send_event(r.param("roomId"), viewer(r), r.param("eventType"), r.json_body, key);
    return Response::json({{"event_id", id}});
  };
  // Derives the key by the same rule as put_state; if the two differed, a value written through
  // one path shape could not be read back through it.
  auto get_state = [&hs](Request& r) -> Reply {
    std::string key = r.params.count("stateKey") ? r.param("stateKey") : std::string();
    return Response::json(hs.state_content(r.param("roomId"), r.user().user_id, r.param("eventType"), key));
  };
  /// PUT /_matrix/client/v3/rooms/{roomId}/state/{eventType}/{stateKey}
  router.put("/_matrix/client/v3/rooms/{roomId}/state/{eventType}/{stateKey}", authed_json, put_state);
  router.put("/_matrix/client/v3/rooms/{roomId}/state/{eventType}", authed_json, put_state);
  // With an empty state key some clients keep the slash before it and others drop it, so both
  // forms are registered, here and for GET.
  router.put("/_matrix/client/v3/rooms/{roomId}/state/{eventType}/", authed_json, put_state);
  /// GET /_matrix/client/v3/rooms/{roomId}/state/{eventType}/{stateKey}
  router.get("/_matrix/client/v3/rooms/{roomId}/state/{eventType}/{stateKey}", authed, get_state);
  router.get("/_matrix/client/v3/rooms/{roomId}/state/{eventType}", authed, get_state);
  router.get("/_matrix/client/v3/rooms/{roomId}/state/{eventType}/", authed, get_state);
  /// GET /_matrix/client/v3/rooms/{roomId}/state
  router.get("/_matrix/client/v3/rooms/{roomId}/state", authed, [&hs](Request& r) -> Reply {
    return Response::json(hs.room_state(r.param("roomId"), viewer(r)));
  });

  /// PUT /_matrix/client/v3/rooms/{roomId}/redact/{eventId}/{txnId}
  router.put("/_matrix/client/v3/rooms/{roomId}/redact/{eventId}/{txnId}", authed_json, [&hs](Request& r) -> Reply {
    // The body is passed whole, and the transaction id plays the same part as in the send route.
    return Response::json(
        {{"event_id", hs.redact(r.param("roomId"), viewer(r), r.param("eventId"), r.json_body, r.param("txnId"))}});
  });

  /// GET /_matrix/client/v3/rooms/{roomId}/messages
  router.get("/_matrix/client/v3/rooms/{roomId}/messages", authed, [&hs](Request& r) -> Reply {
    // Only the presence of dir is tested here; its value goes to hs.messages as it came.
    auto dir = r.query_param("dir");
    if (!dir) throw Error(ErrorKind::bad_request, "Missing dir parameter", "M_MISSING_PARAM");
    bool lazy_members = false;
    // The filter is JSON text inside the query string, for example {"lazy_load_members": true}. An
    // empty parameter counts as absent, JSON that is not an object is refused, and members other
    // than lazy_load_members have no effect on this route.
    if (auto filter = r.query_param("filter"); filter && !filter->empty()) {
      auto parsed = core::parse_json_body(*filter);
      if (!parsed.is_object()) throw Error(ErrorKind::bad_request, "Invalid filter");
      lazy_members = parsed.value("lazy_load_members", false) == true;
    }
    // "from" is handed over as an optional, so hs.messages can tell a request without a starting
    // point from one with a token. A limit that is not a whole number is refused by int_param
    // before the call.
    return Response::json(hs.messages(r.param("roomId"), viewer(r), r.query_param("from"), *dir,
                                      int_param(r, "limit", 10), lazy_members));
  });

  /// GET /_matrix/client/v3/rooms/{roomId}/event/{eventId}
  router.get("/_matrix/client/v3/rooms/{roomId}/event/{eventId}", authed, [&hs](Request& r) -> Reply {
    return Response::json(hs.event_for(r.param("roomId"), viewer(r), r.param("eventId")));
  });

  /// GET /_matrix/client/v3/rooms/{roomId}/context/{eventId}
  router.get("/_matrix/client/v3/rooms/{roomId}/context/{eventId}", authed, [&hs](Request& r) -> Reply {
    return Response::json(hs.context(r.param("roomId"), viewer(r), r.param("eventId"), int_param(r, "limit", 10)));
  });

  /// GET /_matrix/client/v3/rooms/{roomId}/members
  router.get("/_matrix/client/v3/rooms/{roomId}/members", authed, [&hs](Request& r) -> Reply {
    // A filter that is not given is passed as an empty string, so hs.members sees no difference
    // between an absent parameter and an empty one.
    return Response::json(hs.members(r.param("roomId"), viewer(r), r.query_param("membership").value_or(""),
                                     r.query_param("not_membership").value_or("")));
  });

  /// GET /_matrix/client/v3/rooms/{roomId}/joined_members
  router.get("/_matrix/client/v3/rooms/{roomId}/joined_members", authed, [&hs](Request& r) -> Reply {
    return Response::json(hs.joined_members(r.param("roomId"), r.user().user_id));
  });

  /// PUT /_matrix/client/v3/rooms/{roomId}/typing/{userId}
  router.put("/_matrix/client/v3/rooms/{roomId}/typing/{userId}", authed_json, [&hs](Request& r) -> Reply {
    const std::string& uid = self_only(r);
    // The flag must be a real boolean: a missing value, 1 or "true" is refused, so the conversion
    // below cannot fail on its type.
    if (!r.json_body.contains("typing") || !r.json_body["typing"].is_boolean())
      throw Error(ErrorKind::bad_request, "Missing 'typing'", "M_MISSING_PARAM");
    bool typing = r.json_body["typing"];
    // Milliseconds, 30 seconds by default. The type is checked even when typing is false, so
    // {"typing": false, "timeout": "x"} is still an error.
    std::int64_t timeout = optional_integer(r.json_body, "timeout", 30'000);
    hs.set_typing(r.param("roomId"), uid, typing, timeout);
    return Response::json(core::json::object());
  });

  /// POST /_matrix/client/v3/rooms/{roomId}/receipt/{receiptType}/{eventId}
  router.post("/_matrix/client/v3/rooms/{roomId}/receipt/{receiptType}/{eventId}", authed_json, [&hs](Request& r) -> Reply {
    const std::string& type = r.param("receiptType");
    // The fully-read marker is the user's own bookmark and not a receipt shown to others, so it is
    // kept as room account data. The room account_data routes in account.cpp use the same store
    // and can read it back.
    if (type == "m.fully_read") {
      hs.set_account_data(r.user().user_id, r.param("roomId"), "m.fully_read", {{"event_id", r.param("eventId")}});
    } else {
      hs.set_receipt(r.param("roomId"), r.user().user_id, type, r.param("eventId"));
    }
    return Response::json(core::json::object());
  });

  /// POST /_matrix/client/v3/rooms/{roomId}/read_markers
  router.post("/_matrix/client/v3/rooms/{roomId}/read_markers", authed_json, [&hs](Request& r) -> Reply {
    const auto& b = r.json_body;
    const std::string& room_id = r.param("roomId");
    if (b.contains("m.fully_read") && b["m.fully_read"].is_string()) {
      // Checked before anything is written: an unknown event id throws here, so neither the marker
      // nor the receipts below are changed.
      if (!hs.load_event(b["m.fully_read"])) throw Error(ErrorKind::not_found, "Event not found.");
      hs.set_account_data(r.user().user_id, room_id, "m.fully_read", {{"event_id", b["m.fully_read"]}});
    }
    // The two receipt types are independent, and a request may carry either, both or neither.
    // Fields that are absent or not strings are skipped, so an empty body succeeds and changes
    // nothing.
    for (const char* type : {"m.read", "m.read.private"})
      if (b.contains(type) && b[type].is_string()) hs.set_receipt(room_id, r.user().user_id, type, b[type]);
    return Response::json(core::json::object());
  });
}

}  // namespace devstack::homeserver::api
