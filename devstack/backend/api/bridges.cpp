// Bridges to outside messengers: the bridges, their rooms, pairing and connections.
#include "backend/catalog.hpp"
#include "backend/internal.hpp"
#include "core/random.hpp"

#include <algorithm>
#include <cctype>

namespace devstack::backend {
namespace {

using core::Error;
using core::ErrorKind;
using core::json;
using core::Request;
using core::Response;

// The members follow the column order id, type, name, status that the SELECT statements for
// find_bridge use.
struct Bridge {
  std::string id, type, name, status;
};

// Binds key to the single placeholder of sql and returns the first row, or nothing when no row
// matches. The statement must select the four columns in the order of Bridge, since they are read
// by index.
std::optional<Bridge> find_bridge(core::Database& db, const std::string& sql, const std::string& key) {
  auto q = db.query(sql);
  q.bind(key);
  if (!q.step()) return std::nullopt;
  return Bridge{q.col(0).getString(), q.col(1).getString(), q.col(2).getString(), q.col(3).getString()};
}

// For routes that name a bridge in their path: an unknown id ends the request with a not_found
// error, so callers can use the result without a check.
Bridge bridge_or_404(core::Database& db, const std::string& id) {
  auto bridge = find_bridge(db, "SELECT id, type, name, status FROM backend_bridges WHERE id = ?", id);
  if (!bridge) throw Error(ErrorKind::not_found, "Bridge not found");
  return *bridge;
}

// Compares without regard to case, so "depv" matches DEPV. The locale passed to the catalogue does
// not matter here, because the codes are the same in both languages.
bool known_classification(const std::string& code) {
  const auto lower = [](std::string s) {
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
    // which a plain char above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (const auto& level : catalog_levels("nl"))
    if (lower(level["code"].get<std::string>()) == lower(code)) return true;
  return false;
}

// The simulated phone number of a paired account: stable per user and platform.
std::string simulated_phone(const std::string& user_id, const std::string& platform) {
  // The user and the platform both go into the hash, so one user gets separate numbers per
  // platform, and the same pair gives the same number after a restart without anything being
  // stored.
  const auto digest = core::sha256(user_id + "|" + platform);
  std::string phone = "+316";
  // Each of the first eight bytes gives one digit: 137 gives 7. The cast keeps the remainder from
  // going negative; a byte of 251 gives 1, but read as a signed -5 it would give a character below
  // '0'.
  for (int i = 0; i < 8; ++i) phone += static_cast<char>('0' + static_cast<unsigned char>(digest[i]) % 10);
  return phone;
}

// Turns an empty status into a not_found error. The status is looked up with the caller's user id,
// so callers pass the result straight in before they dereference it.
void own_session_or_404(const std::optional<PairingSessions::Status>& status) {
  if (!status) throw Error(ErrorKind::not_found, "Pairing session not found");
}

}  // namespace

// Handlers that need the homeserver or the pairing sessions capture context by value, which keeps
// it alive as long as the router holds them.
void add_bridge_routes(const std::shared_ptr<Context>& context) {
  auto& router = context->stack.router();
  auto& db = context->stack.db();

  /// GET /api/bridges
  router.get("/api/bridges", kAuthed, [&db](Request&) -> core::Reply {
    auto list = json::array();
    auto q = db.query("SELECT id, type, name, status FROM backend_bridges ORDER BY position");
    while (q.step())
      list.push_back({{"id", q.col(0).getString()}, {"type", q.col(1).getString()}, {"name", q.col(2).getString()},
                      {"status", q.col(3).getString()}});
    return Response::json(list);
  });

  /// GET /api/bridges/{bridgeId}/rooms
  router.get("/api/bridges/{bridgeId}/rooms", kAuthed, [context, &db](Request& req) -> core::Reply {
    // Checked first so that an unknown bridge answers 404, while a known bridge without rooms for
    // this caller answers an empty list.
    const auto bridge = bridge_or_404(db, req.param("bridgeId"));
    auto list = json::array();
    auto q = db.query(
        "SELECT room_id, external_contact_id, external_display_name FROM backend_bridge_rooms "
        "WHERE bridge_id = ? ORDER BY position");
    q.bind(bridge.id);
    while (q.step()) {
      const auto room_id = q.col(0).getString();
      // Contacts of other people's conversations are theirs: list only the caller's rooms.
      if (!context->homeserver.is_joined(room_id, req.user().user_id)) continue;
      list.push_back({{"roomId", room_id},
                      {"bridgeId", bridge.id},
                      {"externalPlatform", bridge.type},
                      {"externalContactId", q.col(1).getString()},
                      {"externalDisplayName", q.col(2).isNull() ? json(nullptr) : json(q.col(2).getString())}});
    }
    return Response::json(list);
  });

  /// POST /api/bridges/{bridgeId}/rooms
  router.post("/api/bridges/{bridgeId}/rooms", kAuthedJson, [context, &db](Request& req) -> core::Reply {
    const auto bridge = bridge_or_404(db, req.param("bridgeId"));
    const auto& body = req.json_body;
    const auto contact = required_text(body, "externalContactId");
    const auto room_id = required_text(body, "roomId");
    const auto code = required_text(body, "defaultClassificationCode");
    std::optional<std::string> display;
    // A missing, null or empty name all leave display unset, which is stored as NULL and answered
    // as null. Any other type is an error.
    if (const auto it = body.find("externalDisplayName"); it != body.end() && !it->is_null()) {
      if (!it->is_string()) throw Error(ErrorKind::bad_request, "Missing or invalid field: externalDisplayName");
      if (!it->get<std::string>().empty()) display = it->get<std::string>();
    }
    // Checked before value() below, which would throw a JSON type error on a wrong type. Unlike
    // the display name, an explicit null is refused here.
    if (body.contains("archivingEnabled") && !body["archivingEnabled"].is_boolean())
      throw Error(ErrorKind::bad_request, "Missing or invalid field: archivingEnabled");
    // Archiving is on unless the caller turns it off.
    const auto archiving = body.value("archivingEnabled", true);
    if (!known_classification(code)) throw Error(ErrorKind::bad_request, "Unknown classification code");
    if (bridge.status != "Active") throw Error(ErrorKind::conflict, "Bridge is not active");
    // Membership comes before the lookup of existing links, so someone outside the room gets the
    // same answer whether or not it is bridged.
    if (!context->homeserver.is_joined(room_id, req.user().user_id))
      throw Error(ErrorKind::forbidden, "Not a member of this room");
    // room_id is the table's primary key, so a room belongs to one bridge at most. Looking first
    // gives a clear conflict answer instead of a failed insert.
    auto exists = db.query("SELECT 1 FROM backend_bridge_rooms WHERE room_id = ?");
    if (exists.bind(room_id).step()) throw Error(ErrorKind::conflict, "Room is already bridged");
    // The new row goes last: position is the highest one plus 1 over the rooms of all bridges
    // together. With a highest position of 4 it becomes 5, and in an empty table COALESCE makes it
    // 1.
    auto insert = db.query(
        "INSERT INTO backend_bridge_rooms (room_id, bridge_id, external_contact_id, external_display_name, "
        "classification_code, archiving_enabled, created_by, position) "
        "VALUES (?,?,?,?,?,?,?, (SELECT COALESCE(MAX(position), 0) + 1 FROM backend_bridge_rooms))");
    // Fills parameters 1 to 3; the rest are bound by number because the fourth may be NULL, which
    // is what binding an index without a value does. The numbers must follow the column list
    // above.
    insert.bind(room_id, bridge.id, contact);
    if (display)
      insert.statement().bind(4, *display);
    else
      insert.statement().bind(4);
    insert.statement().bind(5, code);
    insert.statement().bind(6, archiving ? 1 : 0);
    insert.statement().bind(7, req.user().user_id);
    insert.exec();
    return Response::json({{"roomId", room_id},
                           {"bridgeId", bridge.id},
                           {"externalPlatform", bridge.type},
                           {"externalContactId", contact},
                           {"externalDisplayName", display ? json(*display) : json(nullptr)},
                           {"defaultClassificationCode", code},
                           {"archivingEnabled", archiving}},
                          core::http::status::created);
  });

  /// POST /api/bridges/pairing/start
  router.post("/api/bridges/pairing/start", kAuthedJson, [context, &db](Request& req) -> core::Reply {
    const auto platform = required_text(req.json_body, "platform");
    // The field is optional and only cross-checked: when present it must equal the caller's own
    // id. The session below is started with the id from the token either way.
    if (const auto it = req.json_body.find("matrixUserId"); it != req.json_body.end())
      if (!it->is_string() || it->get<std::string>() != req.user().user_id)
        throw Error(ErrorKind::forbidden, "matrixUserId does not belong to the signed-in user");
    // The platform a client names is a bridge's type, not its id, and must match it exactly.
    const auto bridge = find_bridge(db, "SELECT id, type, name, status FROM backend_bridges WHERE type = ?", platform);
    // An unknown platform, an inactive bridge and a platform that cannot pair get the same answer.
    // The null test must come first, as the status is read through the optional.
    if (!bridge || bridge->status != "Active" || !PairingSessions::can_pair(platform))
      throw Error(ErrorKind::bad_request, "Pairing is not available for " + platform);
    const auto started = context->pairing.start(req.user().user_id, platform);
    return Response::json({{"sessionId", started.session_id}, {"qrData", started.qr_data}});
  });

  /// GET /api/bridges/pairing/{sessionId}/status
  router.get("/api/bridges/pairing/{sessionId}/status", kAuthed, [context, &db](Request& req) -> core::Reply {
    const auto& user = req.user();
    const auto status = context->pairing.status(user.user_id, req.param("sessionId"));
    own_session_or_404(status);
    // The connection is stored by the status request that sees the success, not by the pairing
    // itself. The key is user and platform, so pairing the same platform again replaces the
    // earlier row. A token without a name claim gives an empty display name, as the column does
    // not accept NULL.
    if (status->just_finished && status->outcome == PairingOutcome::success)
      db.query(
            "INSERT OR REPLACE INTO backend_bridge_connections (user_id, platform, display_name, phone) "
            "VALUES (?,?,?,?)")
          .bind(user.user_id, status->platform, user.claims.value("name", ""),
                simulated_phone(user.user_id, status->platform))
          .exec();
    return Response::json({{"status", to_string(status->outcome)}});
  });

  /// POST /api/bridges/pairing/{sessionId}/refresh
  router.post("/api/bridges/pairing/{sessionId}/refresh", kAuthed, [context](Request& req) -> core::Reply {
    const auto& user_id = req.user().user_id;
    const auto& id = req.param("sessionId");
    const auto code = context->pairing.refresh(user_id, id);
    // No code can mean two things. The status lookup separates them: no session for this user
    // throws 404, and a session that exists but gives no new code falls through to the conflict.
    if (!code) {
      own_session_or_404(context->pairing.status(user_id, id));
      throw Error(ErrorKind::conflict, "Pairing session has ended");
    }
    return Response::json({{"qrData", *code}});
  });

  /// GET /api/bridges/connections
  router.get("/api/bridges/connections", kAuthed, [&db](Request& req) -> core::Reply {
    auto list = json::array();
    // The user id is tested in the join condition, not in a WHERE clause, so bridges the caller
    // has not connected still yield a row, with NULL in the connection columns.
    auto q = db.query(
        "SELECT b.type, c.display_name, c.phone FROM backend_bridges b "
        "LEFT JOIN backend_bridge_connections c ON c.platform = b.type AND c.user_id = ? ORDER BY b.position");
    q.bind(req.user().user_id);
    while (q.step()) {
      // The phone column is declared NOT NULL, so NULL here can only come from the join finding no
      // connection. An empty display name therefore still counts as connected.
      const bool connected = !q.col(2).isNull();
      list.push_back({{"platform", q.col(0).getString()},
                      {"connected", connected},
                      {"displayName", connected ? q.col(1).getString() : ""},
                      {"phone", connected ? q.col(2).getString() : ""}});
    }
    return Response::json(list);
  });

  /// POST /_devstack/test/bridges/pairing/{sessionId}  { "status": "Failed" | "Timeout" | "Success" }
  // Test control: decides how the simulated phone answers a waiting pairing session.
  if (!context->stack.settings().test_controls) return;
  // Must stay the last registration: the return above skips everything after it when test controls
  // are off.
  router.post("/_devstack/test/bridges/pairing/{sessionId}",
              {.auth = core::Auth::none, .body = core::Body::json, .family = core::Family::backend},
              [context](Request& req) -> core::Reply {
                const auto outcome = parse_outcome(req.json_body.value("status", ""));
                // Waiting is the state before an answer, so it is refused like an unknown word.
                if (!outcome || *outcome == PairingOutcome::waiting)
                  throw Error(ErrorKind::bad_request, "status must be Success, Failed or Timeout");
                if (!context->pairing.decide(req.param("sessionId"), *outcome))
                  throw Error(ErrorKind::not_found, "No waiting pairing session with this id");
                return Response::json({{"status", to_string(*outcome)}});
              });
}

}  // namespace devstack::backend
