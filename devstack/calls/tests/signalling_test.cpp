// The call signalling stand-in: who is admitted, what is recorded, and what an
// admitted client hears over a real socket.
#include "../../backend/tests/fixture.hpp"
#include "backend/livekit_token.hpp"
#include "calls/calls.hpp"
#include "core/server.hpp"
#include "idp/jose.hpp"

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <thread>

namespace devstack::calls {
namespace {

using backend::testing::json;
using backend::testing::verb;

// The base is fully built before the constructor body runs, so `stack` and `hs` exist when the
// call routes are added. The call tables travel into the base as a callback.
class Signalling : public backend::testing::Deployment {
 protected:
  Signalling() : Deployment([](core::Schema& schema) { add_schema(schema); }) { add_routes(*stack, *hs); }

  // A call token from the backend for a room `owner` made, with `members`.
  std::pair<std::string, std::string> call_token(const std::string& who, const std::string& room_id) {
    // The token comes from the backend's own endpoint, so these tests also cover that its tokens
    // are accepted here. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    const auto r = post("/api/livekit/token", {{"roomId", room_id}}, token(who));
    EXPECT_EQ(r.code(), 200) << r.raw;
    return {r.body["token"], r.body["roomName"]};
  }
  // Drives the router without a socket, so the request is split by hand: "/rtc/v1?access_token=x"
  // gives path "/rtc/v1" and one query entry. Without a '?', substr up to npos keeps the whole
  // target as path. The result holds either a handler or a refusing Response.
  core::WebSocketAcceptResult upgrade(const std::string& target) {
    core::Request request;
    request.target = target;
    const auto q = target.find('?');
    request.path = target.substr(0, q);
    if (q != std::string::npos) request.query = core::parse_query(std::string_view(target).substr(q + 1));
    return stack->router().handle_upgrade(request);
  }
  json connections() { return core::testing::get(*stack, "/_devstack/test/calls/connections").body; }
};

// Keeps the close code and reason for the test to inspect and ignores messages. The code starts at
// 0, so a handler that never closes fails the comparison with 1000.
struct RecordingPeer : core::WebSocketPeer {
  void send_text(std::string) override {}
  void send_binary(std::string) override {}
  void close(unsigned short c, std::string r) override {
    code = c;
    reason = std::move(r);
  }
  unsigned short code = 0;
  std::string reason;
};

TEST_F(Signalling, MemberWithAValidTokenIsAdmittedRecordedAndToldThereIsNoMedia) {
  const auto room_id = room("alice", {"bob"});
  const auto [bob_token, room_name] = call_token("bob", room_id);
  // Both paths must admit the same token, and the additional client parameters must not get in the
  // way. The token is used twice, so two records are expected below, the "/rtc/v1" one first.
  for (const std::string path : {"/rtc/v1", "/rtc"}) {
    auto result = upgrade(path + "?access_token=" + bob_token + "&auto_subscribe=1&sdk=js&protocol=16");
    auto* handler = std::get_if<std::shared_ptr<core::WebSocketHandler>>(&result);
    ASSERT_TRUE(handler) << path;
    const auto peer = std::make_shared<RecordingPeer>();
    (*handler)->on_open(peer);
    EXPECT_EQ(peer->code, 1000);
    EXPECT_EQ(peer->reason, kNoMedia);
  }
  const auto seen = connections();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["identity"], "@bob:velmora.local");
  EXPECT_EQ(seen[0]["roomId"], room_id);
  EXPECT_EQ(seen[0]["roomName"], room_name);
  EXPECT_EQ(seen[0]["path"], "/rtc/v1");
  // The validate route must agree with the upgrade: a token that was admitted answers "success"
  // there.
  EXPECT_EQ(core::testing::get(*stack, "/rtc/v1/validate?access_token=" + bob_token).raw, "success");
}

TEST_F(Signalling, RefusesWhatAMediaServerWouldRefuseAndSaysWhy) {
  const auto room_id = room("alice", {"bob"});
  const auto [valid, room_name] = call_token("bob", room_id);
  const auto& s = stack->settings();
  // Signs a token with a chosen secret, room, expiry and subject, so that each forged case below
  // spoils a single property and leaves the others valid.
  const auto forged = [&](const std::string& secret, const std::string& room, std::int64_t exp, const std::string& sub) {
    return idp::sign_hs256(secret, {{"iss", s.livekit_api_key}, {"sub", sub}, {"exp", exp},
                                    {"video", {{"roomJoin", true}, {"room", room}}}});
  };
  // Expiry is relative to the fixture's clock, not the system time: now - 1 has expired by one
  // second, now + 60 is still good.
  const auto now = clock->now_s();
  // A bad signature or expiry gives 401. Only a genuine token gets as far as the room check (404)
  // and then membership (403); carol fails there because the room was made with alice and bob
  // alone.
  const std::vector<std::tuple<std::string, std::string, int, std::string>> cases{
      {"no token", "", 401, "no access token"},
      {"garbage", "abc", 401, "invalid token"},
      {"other secret", forged("guessed", room_name, now + 60, "@bob:velmora.local"), 401, "invalid token"},
      {"expired", forged(s.livekit_api_secret, room_name, now - 1, "@bob:velmora.local"), 401, "invalid token"},
      {"room never issued", forged(s.livekit_api_secret, "velmora-elsewhere", now + 60, "@bob:velmora.local"), 404,
       "requested room does not exist"},
      {"not a member (any more)", forged(s.livekit_api_secret, room_name, now + 60, "@carol:velmora.local"), 403,
       "participant is not a member of this room"},
  };
  for (const auto& [name, bearer, status, text] : cases) {
    const auto query = bearer.empty() ? std::string() : "?access_token=" + bearer;
    auto result = upgrade("/rtc/v1" + query);
    // get_if yields null when the upgrade was admitted, so the ASSERT stops before the refusal is
    // dereferenced.
    auto* refusal = std::get_if<core::Response>(&result);
    ASSERT_TRUE(refusal) << name;
    EXPECT_EQ(static_cast<int>(refusal->status), status) << name;
    // After a refused upgrade the LiveKit client asks here and shows this text.
    const auto validate = core::testing::get(*stack, "/rtc/v1/validate" + query);
    EXPECT_EQ(validate.code(), status) << name;
    EXPECT_EQ(validate.raw, text) << name;
  }
  // Refused attempts must leave no record.
  EXPECT_TRUE(connections().empty());
}

TEST_F(Signalling, AdmittedClientReadsTheCloseReasonOnARealSocket) {
  namespace beast = boost::beast;
  namespace asio = boost::asio;
  const auto [bob_token, room_name] = call_token("bob", room("alice", {"bob"}));
  core::Server server(stack->io(), stack->router());
  // Port 0 lets the system pick a free port, which listen returns.
  const auto port = server.listen(0);
  // An io_context that has stopped or run out of work returns from run() at once until it is
  // restarted.
  stack->io().restart();
  // Use EXPECT rather than ASSERT until the join: an early return would destroy a joinable thread
  // and end the process.
  std::thread loop([&] { stack->io().run(); });

  asio::io_context client_io;
  beast::websocket::stream<asio::ip::tcp::socket> ws(client_io);
  ws.next_layer().connect({asio::ip::address_v4::loopback(), port});
  ws.handshake("127.0.0.1:" + std::to_string(port), "/rtc/v1?access_token=" + bob_token);
  beast::flat_buffer buffer;
  beast::error_code ec;
  // The first read ends with error::closed instead of a message, after which reason() holds the
  // server's code and text.
  ws.read(buffer, ec);
  EXPECT_EQ(ec, beast::websocket::error::closed);
  EXPECT_EQ(ws.reason().code, 1000);
  EXPECT_EQ(std::string(ws.reason().reason.c_str()), kNoMedia);

  // A refused upgrade is a plain HTTP answer the client can read.
  asio::ip::tcp::socket refused(client_io);
  refused.connect({asio::ip::address_v4::loopback(), port});
  // Written as raw HTTP so that the status and body of the refusal can be compared directly.
  beast::http::request<beast::http::empty_body> upgrade{beast::http::verb::get, "/rtc/v1?access_token=forged", 11};
  upgrade.set(beast::http::field::host, "127.0.0.1");
  upgrade.set(beast::http::field::upgrade, "websocket");
  upgrade.set(beast::http::field::connection, "Upgrade");
  upgrade.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
  upgrade.set(beast::http::field::sec_websocket_version, "13");
  beast::http::write(refused, upgrade);
  beast::http::response<beast::http::string_body> answer;
  beast::http::read(refused, buffer, answer);
  EXPECT_EQ(answer.result_int(), 401);
  EXPECT_EQ(answer.body(), "invalid token");

  // Stopping the io_context makes run() return; without it the join could wait forever. The
  // records are read after the join, when no other thread uses the stack, and only the admitted
  // client counts.
  server.stop();
  stack->io().stop();
  loop.join();
  EXPECT_EQ(connections().size(), 1u);
}

}  // namespace
}  // namespace devstack::calls
