// Bad input gets the right 4xx with a Matrix error body, and the server keeps serving.
#include "fixture.hpp"

namespace devstack::homeserver::testing {
namespace {

using BadInput = Homeserver;

TEST_F(BadInput, EachRefusalHasItsStatusAndErrcode) {
  auto alice = user("alice");
  auto room = create_room(alice);
  // Holds the full path, since these rows go straight to the test runner and not through call(),
  // which would add the client prefix. The rows need that to choose their own raw body, token and
  // headers.
  const std::string r = "/_matrix/client/v3/rooms/" + enc(room);
  struct Case {
    const char* what;
    core::testing::Call call;
    int status;
    const char* errcode;
  };
  // 70 * 1024 is 71680 bytes, already above the 65536 of 64 KiB before the rest of the event is
  // added, yet far below the 2 MiB body used for the route limit.
  const std::string big(70 * 1024, 'x');
  // After the method and path, each call gives a JSON body, a raw text body, a token and headers.
  // The raw body carries text that a json value could not hold, such as the cut-off object. The
  // wrong method and the unknown endpoint share an errcode and differ only in status. The 2 MiB of
  // spaces is not valid JSON either, but must be answered with 413, so size takes precedence over
  // parsing. Mallory's account is created while the table is built, before the first request runs.
  const Case cases[] = {
      {"malformed JSON", {http::verb::post, "/_matrix/client/v3/createRoom", std::nullopt, "{\"name\": ", alice.token, {{"Content-Type", "application/json"}}}, 400, "M_NOT_JSON"},
      {"JSON that is not an object", {http::verb::post, "/_matrix/client/v3/createRoom", std::nullopt, "[1,2]", alice.token, {{"Content-Type", "application/json"}}}, 400, "M_BAD_JSON"},
      {"wrong method", {http::verb::delete_, "/_matrix/client/v3/createRoom", std::nullopt, std::nullopt, alice.token, {}}, 405, "M_UNRECOGNIZED"},
      {"unknown endpoint", {http::verb::get, "/_matrix/client/v3/nonsense", std::nullopt, std::nullopt, alice.token, {}}, 404, "M_UNRECOGNIZED"},
      {"no token", {http::verb::get, "/_matrix/client/v3/joined_rooms", std::nullopt, std::nullopt, "", {}}, 401, "M_MISSING_TOKEN"},
      {"bad token", {http::verb::get, "/_matrix/client/v3/joined_rooms", std::nullopt, std::nullopt, "syt_forged", {}}, 401, "M_UNKNOWN_TOKEN"},
      {"unknown room", {http::verb::put, "/_matrix/client/v3/rooms/%21nope%3Avelmora.local/send/m.room.message/1", json{{"body", "x"}}, std::nullopt, alice.token, {}}, 404, "M_NOT_FOUND"},
      {"garbage since", {http::verb::get, "/_matrix/client/v3/sync?since=garbage", std::nullopt, std::nullopt, alice.token, {}}, 400, "M_INVALID_PARAM"},
      {"garbage pagination token", {http::verb::get, r + "/messages?dir=b&from=%00%01", std::nullopt, std::nullopt, alice.token, {}}, 400, "M_INVALID_PARAM"},
      {"bad direction", {http::verb::get, r + "/messages?dir=sideways", std::nullopt, std::nullopt, alice.token, {}}, 400, "M_INVALID_PARAM"},
      {"bad limit", {http::verb::get, r + "/messages?dir=b&limit=ten", std::nullopt, std::nullopt, alice.token, {}}, 400, "M_INVALID_PARAM"},
      {"messages without dir", {http::verb::get, r + "/messages?limit=5", std::nullopt, std::nullopt, alice.token, {}}, 400, "M_MISSING_PARAM"},
      {"event over 64 KiB", {http::verb::put, r + "/send/m.room.message/big", json{{"body", big}}, std::nullopt, alice.token, {}}, 413, "M_TOO_LARGE"},
      {"body over the route limit", {http::verb::post, "/_matrix/client/v3/createRoom", std::nullopt, std::string(2 * 1024 * 1024, ' '), alice.token, {}}, 413, "M_TOO_LARGE"},
      {"missing parameter", {http::verb::post, r + "/invite", json::object(), std::nullopt, alice.token, {}}, 400, "M_MISSING_PARAM"},
      {"unknown filter", {http::verb::get, "/_matrix/client/v3/sync?filter=77", std::nullopt, std::nullopt, alice.token, {}}, 400, "M_INVALID_PARAM"},
      {"another user's account data", {http::verb::get, "/_matrix/client/v3/user/%40bob%3Avelmora.local/account_data/m.direct", std::nullopt, std::nullopt, alice.token, {}}, 403, "M_FORBIDDEN"},
      {"unknown event", {http::verb::get, r + "/event/%24missing", std::nullopt, std::nullopt, alice.token, {}}, 404, "M_NOT_FOUND"},
      {"missing state", {http::verb::get, r + "/state/m.room.avatar/", std::nullopt, std::nullopt, alice.token, {}}, 404, "M_NOT_FOUND"},
      {"joining an uninvited room", {http::verb::post, r + "/join", json::object(), std::nullopt, user("mallory").token, {}}, 403, "M_FORBIDDEN"},
  };
  for (const auto& c : cases) {
    auto res = core::testing::run(*stack_, c.call);
    EXPECT_EQ(res.code(), c.status) << c.what << ": " << res.raw;
    // The default turns a missing errcode into an ordinary mismatch labelled with the row's name.
    EXPECT_EQ(res.body.value("errcode", ""), c.errcode) << c.what;
    EXPECT_TRUE(res.body.contains("error")) << c.what;
  }
  // Still serving, and nothing of the refused requests was stored.
  EXPECT_EQ(send_text(alice, room, "nog steeds hier").empty(), false);
  // Several rows post to /createRoom as alice, so finding just the room from the start of the test
  // shows that none of them made another.
  auto rooms = get("/joined_rooms", alice);
  EXPECT_EQ(rooms.body["joined_rooms"], json::array({room}));
}

TEST_F(BadInput, FieldsOfTheWrongTypeAreRefusedWith400) {
  auto alice = user("alice");
  auto room = create_room(alice);
  auto event = send_text(alice, room, "doel");
  const std::string r = "/rooms/" + enc(room);
  // 2^53 is 9007199254740992, one more than the largest integer allowed in a power level. The
  // shift starts from a 64-bit one because it would overflow a 32-bit int.
  const json two_pow_53 = std::int64_t{1} << 53;
  // Paths here are relative to the client prefix, which call() adds. There is no errcode column
  // because every row expects M_BAD_JSON.
  struct Case { const char* what; http::verb method; std::string path; json body; };
  // Each row has valid JSON with one field of the wrong type or out of range. The value 50.0 is
  // refused although it is whole, so the check looks at the kind of number and not just its value.
  // The rows that test other power-level fields keep alice at 100, so that the bad field is the
  // only thing wrong with them.
  const Case cases[] = {
      {"createRoom preset", http::verb::post, "/createRoom", {{"preset", 7}}},
      {"createRoom is_direct", http::verb::post, "/createRoom", {{"is_direct", "yes"}}},
      {"createRoom visibility", http::verb::post, "/createRoom", {{"visibility", json::array()}}},
      {"createRoom fractional level", http::verb::post, "/createRoom", {{"power_level_content_override", {{"kick", 50.5}}}}},
      {"login type", http::verb::post, "/login", {{"type", 5}}},
      {"redaction target", http::verb::put, r + "/send/m.room.redaction/wrong-type", {{"redacts", 5}}},
      {"directory limit", http::verb::post, "/user_directory/search", {{"search_term", "a"}, {"limit", "10"}}},
      {"typing timeout", http::verb::put, r + "/typing/" + enc(alice.user_id), {{"typing", true}, {"timeout", "30000"}}},
      {"power level as text", http::verb::put, r + "/state/m.room.power_levels/", {{"users", {{alice.user_id, "100"}}}}},
      {"power level as a fraction", http::verb::put, r + "/state/m.room.power_levels/", {{"users", {{alice.user_id, 100}}}, {"ban", 50.0}}},
      {"power level past 2^53 - 1", http::verb::put, r + "/state/m.room.power_levels/", {{"users", {{alice.user_id, 100}}}, {"events_default", two_pow_53}}},
      {"negative power level past -(2^53 - 1)", http::verb::put, r + "/state/m.room.power_levels/",
       {{"users", {{alice.user_id, 100}, {"@x:velmora.local", -two_pow_53.get<std::int64_t>()}}}}},
  };
  for (const auto& c : cases) {
    auto res = call(c.method, c.path, alice, c.body);
    EXPECT_EQ(res.code(), 400) << c.what << ": " << res.raw;
    EXPECT_EQ(res.body.value("errcode", ""), "M_BAD_JSON") << c.what;
  }
  // The lowest exact integer is a valid level, and the room still works.
  const json bottom = -((std::int64_t{1} << 53) - 1);
  // Alice stays at 100 and events_default at 0, so the message sent next must still be allowed
  // under the new levels.
  auto ok = put(r + "/state/m.room.power_levels/", alice,
                {{"users", {{alice.user_id, 100}, {"@x:velmora.local", bottom}}}, {"events_default", 0}});
  EXPECT_EQ(ok.code(), 200) << ok.raw;
  EXPECT_FALSE(send_text(alice, room, "nog steeds").empty());
  EXPECT_EQ(get(r + "/event/" + enc(event), alice).code(), 200);
}

TEST_F(BadInput, ALoggedOutOrExpiredTokenIsUnknown) {
  auto alice = user("alice");
  // A second session for the same account, made directly on the server object. With two tokens,
  // one can expire while the other is logged out, and the two outcomes can be compared.
  auto second = hs_->new_session(alice.user_id, "tweede");
  User other{alice.user_id, second.access_token, second.device_id};

  // This path lies outside the client prefix, so it cannot go through call(). Alice's token
  // authorises the request, but the device ID in the body selects the other session as the one to
  // expire.
  auto expire = core::testing::run(*stack_, {http::verb::post, "/_devstack/test/expire-token", json{{"device_id", other.device_id}},
                                             std::nullopt, alice.token, {}});
  ASSERT_EQ(expire.code(), 200) << expire.raw;
  auto expired = get("/account/whoami", other);
  EXPECT_EQ(expired.code(), 401);
  EXPECT_EQ(expired.body["errcode"], "M_UNKNOWN_TOKEN");
  // An expired token and a logged-out token give the same status and errcode. Only soft_logout
  // tells them apart: true lets a client log in again and keep its local data, false means the
  // session is gone for good.
  EXPECT_EQ(expired.body["soft_logout"], true);

  // Expiry is per device: alice's first token must still work, and the logout that follows depends
  // on it.
  EXPECT_EQ(get("/account/whoami", alice).body["device_id"], alice.device_id);
  ASSERT_EQ(post("/logout", alice).code(), 200);
  auto gone = get("/account/whoami", alice);
  EXPECT_EQ(gone.code(), 401);
  EXPECT_EQ(gone.body["errcode"], "M_UNKNOWN_TOKEN");
  EXPECT_EQ(gone.body["soft_logout"], false);
}

TEST_F(BadInput, PasswordLoginIsLimitedPerAccount) {
  auto alice = user("alice");
  // user() opens sessions without a password, so one has to be set before the login route can be
  // used.
  hs().set_password(alice.user_id, "juist-wachtwoord");
  // Sends no token, as a client logging in would, and returns the whole result so that callers can
  // check the refusals as well.
  auto login = [&](const std::string& password) {
    return core::testing::run(*stack_, {http::verb::post, "/_matrix/client/v3/login",
                                        json{{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                                             {"password", password}},
                                        std::nullopt, "", {}});
  };
  auto ok = login("juist-wachtwoord");
  ASSERT_EQ(ok.code(), 200);
  EXPECT_EQ(ok.body["user_id"], alice.user_id);
  // Five wrong passwords are each still answered with 403. The next attempt gets 429 even though
  // its password is right, so the limit takes precedence over a correct password.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login("fout").code(), 403);
  auto limited = login("juist-wachtwoord");
  EXPECT_EQ(limited.code(), 429);
  EXPECT_EQ(limited.body["errcode"], "M_LIMIT_EXCEEDED");
  EXPECT_GT(limited.body["retry_after_ms"].get<int>(), 0);
  // Moves the clock 61 seconds on, after which the failures no longer block the account and the
  // same password is accepted.
  clock_->advance_ms(61'000);
  EXPECT_EQ(login("juist-wachtwoord").code(), 200);

  // Names without an account are never throttled (nothing is recorded for them), and a name
  // longer than a user id can be is refused before any lookup.
  auto stranger = [&](const std::string& name) {
    return core::testing::run(*stack_, {http::verb::post, "/_matrix/client/v3/login",
                                        json{{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", name}}},
                                             {"password", "x"}},
                                        std::nullopt, "", {}});
  };
  // Eight attempts is more than the five that blocked alice, so a limit applied to unknown names
  // in the same way would show up here as a 429.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(stranger("niemand").code(), 403);
  // The 300,000-character name gets the same 403 as an unknown account, not a separate error about
  // its length.
  EXPECT_EQ(stranger(std::string(300'000, 'n')).code(), 403);
}

}  // namespace
}  // namespace devstack::homeserver::testing
