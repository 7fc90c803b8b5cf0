// Accounts: login, logout, whoami, profile, user directory, account data, filters, presence,
// and the test control that expires a device's token.
#include "common.hpp"

namespace devstack::homeserver::api {

// Registers the account side of the API on the stack's router: each handler checks its request,
// calls one or more Homeserver methods and wraps the result as JSON, while failures leave as
// thrown Errors. State lives in the Homeserver, which the handlers capture by reference, so it
// must outlive them. Writes to profile, account data, filters and presence go through self_only,
// so a caller changes only their own records; profile reads need no token and presence reads take
// any user id. The route that expires tokens is registered last, behind a settings switch.
void register_account(Homeserver& hs) {
  auto& router = hs.stack().router();

  /// GET /_matrix/client/v3/login
  router.get("/_matrix/client/v3/login", open_route, [](Request&) -> Reply {
    // The brace depth matters: the innermost pair is a key and value, the next level makes it an
    // object, and the outer one makes the list. Dropping a level would turn "flows" from a list of
    // one object into a bare object.
    return Response::json({{"flows", {{{"type", "m.login.password"}}}}});
  });

  /// POST /_matrix/client/v3/login
  router.post("/_matrix/client/v3/login", open_json, [&hs](Request& r) -> Reply {
    const auto& body = r.json_body;
    if (body.value("type", "") != "m.login.password")
      throw Error(ErrorKind::bad_request, "Unknown login type", "M_UNKNOWN");
    std::string user;
    // Two request shapes are accepted: {"identifier": {"type": "m.id.user", "user": "ann"}} and
    // the flat {"user": "ann"}. An identifier that is not an object is ignored and the flat form
    // is tried. The body is const, and operator[] on a const json must not be given a missing key,
    // so contains() comes first.
    if (body.contains("identifier") && body["identifier"].is_object()) {
      if (body["identifier"].value("type", "") != "m.id.user")
        throw Error(ErrorKind::bad_request, "Unknown identifier type", "M_UNKNOWN");
      user = required_string(body["identifier"], "user");
    } else {
      user = required_string(body, "user");
    }
    std::string password = required_string(body, "password");
    // A missing or non-string device_id is passed on as an empty string, whereas user and password
    // are refused with an error.
    std::string device = body.contains("device_id") && body["device_id"].is_string() ? body["device_id"].get<std::string>() : "";
    std::string name = body.value("initial_device_display_name", "");
    Session s = hs.login_password(user, password, device, name);
    // The device id is taken from the session, not from the request, so the client learns the id
    // that goes with its token even when it sent none.
    return Response::json({{"user_id", s.user_id}, {"access_token", s.access_token}, {"device_id", s.device_id},
                           {"home_server", hs.server_name()}});
  });

  /// POST /_matrix/client/v3/logout
  router.post("/_matrix/client/v3/logout", authed_json, [&hs](Request& r) -> Reply {
    hs.logout(r.user());
    return Response::json(core::json::object());
  });

  /// POST /_matrix/client/v3/logout/all
  router.post("/_matrix/client/v3/logout/all", authed_json, [&hs](Request& r) -> Reply {
    // Takes only the user id, as the caller's device makes no difference here; the plain logout
    // above passes the whole authenticated user.
    hs.logout_all(r.user().user_id);
    return Response::json(core::json::object());
  });

  /// GET /_matrix/client/v3/account/whoami
  router.get("/_matrix/client/v3/account/whoami", authed, [](Request& r) -> Reply {
    // The answer comes wholly from what authentication put on the request, so no Homeserver call
    // is needed.
    return Response::json({{"user_id", r.user().user_id}, {"device_id", r.user().device_id}, {"is_guest", false}});
  });

  /// GET /_matrix/client/v3/profile/{userId}
  router.get("/_matrix/client/v3/profile/{userId}", open_route, [&hs](Request& r) -> Reply {
    return Response::json(hs.profile(r.param("userId")));
  });
  for (const char* field : {"displayname", "avatar_url"}) {
    // The std::string copy lets the path be built with +, which two char pointers do not allow,
    // and each handler captures its own copy because it runs long after the loop has ended.
    std::string f = field;
    /// GET /_matrix/client/v3/profile/{userId}/displayname (and avatar_url)
    router.get("/_matrix/client/v3/profile/{userId}/" + f, open_route, [&hs, f](Request& r) -> Reply {
      core::json p = hs.profile(r.param("userId"));
      // An unset field is a 404, not a null value, so clients can tell it from one that is set.
      if (!p.contains(f)) throw Error(ErrorKind::not_found, "Profile field not set");
      return Response::json({{f, p[f]}});
    });
    /// PUT /_matrix/client/v3/profile/{userId}/displayname (and avatar_url)
    router.put("/_matrix/client/v3/profile/{userId}/" + f, authed_json, [&hs, f](Request& r) -> Reply {
      const std::string& uid = self_only(r);
      // Only presence is tested here: {"displayname": null} passes and reaches set_profile_field
      // as a JSON null.
      if (!r.json_body.contains(f)) throw Error(ErrorKind::bad_request, "Missing '" + f + "'", "M_MISSING_PARAM");
      hs.set_profile_field(uid, f, r.json_body[f]);
      return Response::json(core::json::object());
    });
  }

  /// POST /_matrix/client/v3/user_directory/search
  router.post("/_matrix/client/v3/user_directory/search", authed_json, [&hs](Request& r) -> Reply {
    std::string term = required_string(r.json_body, "search_term");
    // An absent limit gives 10, 0 becomes 1 and 500 becomes 50, while "5" as a string is refused
    // by optional_integer. Clamping before the cast keeps the narrowing to int from losing digits.
    const auto limit = std::clamp<std::int64_t>(optional_integer(r.json_body, "limit", 10), 1, 50);
    return Response::json(hs.search_directory(term, static_cast<int>(limit)));
  });

  /// GET /_matrix/client/v3/user/{userId}/account_data/{type}
  router.get("/_matrix/client/v3/user/{userId}/account_data/{type}", authed, [&hs](Request& r) -> Reply {
    // The empty second argument stands where the room route below passes a roomId, so one pair of
    // Homeserver methods serves both account-wide and per-room data. Keep the read and the write
    // in step, or stored data will not be found again.
    auto data = hs.account_data(self_only(r), "", r.param("type"));
    if (!data) throw Error(ErrorKind::not_found, "Account data not found");
    return Response::json(*data);
  });
  /// PUT /_matrix/client/v3/user/{userId}/account_data/{type}
  router.put("/_matrix/client/v3/user/{userId}/account_data/{type}", authed_json, [&hs](Request& r) -> Reply {
    hs.set_account_data(self_only(r), "", r.param("type"), r.json_body);
    return Response::json(core::json::object());
  });
  /// GET /_matrix/client/v3/user/{userId}/rooms/{roomId}/account_data/{type}
  router.get("/_matrix/client/v3/user/{userId}/rooms/{roomId}/account_data/{type}", authed, [&hs](Request& r) -> Reply {
    auto data = hs.account_data(self_only(r), r.param("roomId"), r.param("type"));
    if (!data) throw Error(ErrorKind::not_found, "Account data not found");
    return Response::json(*data);
  });
  /// PUT /_matrix/client/v3/user/{userId}/rooms/{roomId}/account_data/{type}
  router.put("/_matrix/client/v3/user/{userId}/rooms/{roomId}/account_data/{type}", authed_json, [&hs](Request& r) -> Reply {
    hs.set_account_data(self_only(r), r.param("roomId"), r.param("type"), r.json_body);
    return Response::json(core::json::object());
  });

  /// POST /_matrix/client/v3/user/{userId}/filter
  router.post("/_matrix/client/v3/user/{userId}/filter", authed_json, [&hs](Request& r) -> Reply {
    return Response::json({{"filter_id", hs.save_filter(self_only(r), r.json_body)}});
  });
  /// GET /_matrix/client/v3/user/{userId}/filter/{filterId}
  router.get("/_matrix/client/v3/user/{userId}/filter/{filterId}", authed, [&hs](Request& r) -> Reply {
    // The lookup takes the caller's own id along with the filter id, so a filter is asked for
    // under the user who saved it.
    auto f = hs.filter(self_only(r), r.param("filterId"));
    if (!f) throw Error(ErrorKind::not_found, "No such filter");
    return Response::json(*f);
  });

  /// GET /_matrix/client/v3/presence/{userId}/status
  router.get("/_matrix/client/v3/presence/{userId}/status", authed, [&hs](Request& r) -> Reply {
    return Response::json(hs.presence(r.param("userId")));
  });
  /// PUT /_matrix/client/v3/presence/{userId}/status
  router.put("/_matrix/client/v3/presence/{userId}/status", authed_json, [&hs](Request& r) -> Reply {
    // An absent or non-string status_msg stays nullopt, which set_presence can tell from an empty
    // string sent on purpose.
    std::optional<std::string> status;
    if (r.json_body.contains("status_msg") && r.json_body["status_msg"].is_string()) status = r.json_body["status_msg"];
    // Both helpers run while the arguments are being built, so a foreign user id or a missing
    // presence throws before anything is changed.
    hs.set_presence(self_only(r), required_string(r.json_body, "presence"), status);
    return Response::json(core::json::object());
  });

  /// POST /_devstack/test/expire-token — test control: the tokens of a device stop working with
  /// M_UNKNOWN_TOKEN (soft logout), as when a deployment's tokens run out, so the client's renewal
  /// path can be exercised. Body: {"device_id": D} for one device of the caller's account,
  /// {"all_other_devices": true} for every device but the caller's, {} for the caller's own.
  if (!hs.stack().settings().test_controls) return;
  // Reached only when test_controls is on, because the line above returns otherwise; a route added
  // below this point would vanish with the switch off. The options are spelled out because this
  // one also sets the family, which the shared constants leave at its default.
  router.post("/_devstack/test/expire-token", {.auth = Auth::matrix, .body = Body::json, .family = core::Family::matrix},
              [&hs](Request& r) -> Reply {
                int n = 0;
                // This flag wins over a device_id in the same body. Expiring no devices is a
                // normal result here and gives {"expired": 0}.
                if (r.json_body.value("all_other_devices", false)) {
                  n = hs.expire_other_devices(r.user().user_id, r.user().device_id);
                } else {
                  // Without a string device_id the target is the caller's own device, so the token
                  // used for this very request is among those expired.
                  std::string device = r.json_body.contains("device_id") && r.json_body["device_id"].is_string()
                                           ? r.json_body["device_id"].get<std::string>()
                                           : r.user().device_id;
                  n = hs.expire_device_tokens(r.user().user_id, device);
                  // Unlike the branch above, zero means that the named device had no tokens to
                  // expire, and is reported as 404.
                  if (n == 0) throw Error(ErrorKind::not_found, "Unknown device");
                }
                return Response::json({{"expired", n}});
              });
}

}  // namespace devstack::homeserver::api
