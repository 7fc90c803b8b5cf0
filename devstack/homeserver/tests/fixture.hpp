// A homeserver on an in-memory (or file) stack, driven through the router without a network.
#pragma once

#include "core/testing.hpp"
#include "homeserver/homeserver.hpp"
#include "homeserver/server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace devstack::homeserver::testing {

using core::json;
using core::testing::Result;
namespace http = core::http;

// One logged-in session, not one person: an account with two devices is held as two values with
// the same user_id. Values are built by position, so the order of the fields matters.
struct User {
  std::string user_id;
  std::string token;
  std::string device_id;
};

// Shares its name with the server class, which is therefore written as homeserver::Homeserver in
// here. The test files alias this fixture so that each suite gets a name of its own.
class Homeserver : public ::testing::Test {
 protected:
  explicit Homeserver(std::string data_file = {}) { open(std::move(data_file)); }

  // Can be called again to replace the whole stack. The service is dropped first because it was
  // installed on the old stack, which must outlive it. The clock is replaced too, so earlier time
  // advances do not carry over.
  void open(std::string data_file) {
    hs_.reset();
    core::Settings settings;
    // Has to be read before data_file is moved from below. An empty path selects the in-memory
    // database.
    settings.memory = data_file.empty();
    settings.test_controls = true;
    settings.data_file = std::move(data_file);
    clock_ = std::make_shared<core::ManualClock>();
    stack_ = std::make_unique<core::Stack>(settings, clock_);
    // The order matters: the schema is registered, then migrated, and only then is the service
    // installed, so it starts with its tables in place.
    homeserver::add_schema(stack_->schema());
    stack_->db().migrate(stack_->schema());
    hs_ = homeserver::install(*stack_);
  }

  // Gives tests the members that the Service interface does not offer, such as typing_users. The
  // cast is unchecked and relies on install() returning this type.
  homeserver::Homeserver& hs() { return static_cast<homeserver::Homeserver&>(*hs_); }

  // Skips the login route and opens a new session on each call.
  User user(const std::string& localpart) {
    auto id = hs_->ensure_user(localpart);
    auto s = hs_->new_session(id, "test");
    return {s.user_id, s.access_token, s.device_id};
  }

  static std::string enc(const std::string& s) { return core::percent_encode(s); }

  Result call(http::verb method, const std::string& path, const User& who, std::optional<json> body = std::nullopt) {
    return core::testing::run(*stack_, {method, "/_matrix/client/v3" + path, std::move(body), std::nullopt, who.token, {}});
  }
  Result get(const std::string& path, const User& who) { return call(http::verb::get, path, who); }
  Result post(const std::string& path, const User& who, json body = json::object()) {
    return call(http::verb::post, path, who, std::move(body));
  }
  Result put(const std::string& path, const User& who, json body = json::object()) {
    return call(http::verb::put, path, who, std::move(body));
  }

  std::string create_room(const User& creator, json body = json::object()) {
    // Checked with EXPECT because gtest's ASSERT macros only work in functions that return void.
    auto r = post("/createRoom", creator, std::move(body));
    EXPECT_EQ(r.code(), 200) << r.raw;
    return r.body["room_id"];
  }
  // A room of `owner` that `member` has joined.
  std::string shared_room(const User& owner, const User& member) {
    auto room = create_room(owner, {{"name", "Gedeeld"}, {"invite", {member.user_id}}});
    EXPECT_EQ(post("/rooms/" + enc(room) + "/join", member).code(), 200);
    return room;
  }
  std::string send_text(const User& who, const std::string& room, const std::string& body) {
    // The counter gives each message its own transaction ID (t1, t2 and so on). A repeated ID
    // would count as a resend of the earlier message and not as a new one.
    auto r = put("/rooms/" + enc(room) + "/send/m.room.message/t" + std::to_string(++txn_), who,
                 {{"msgtype", "m.text"}, {"body", body}});
    EXPECT_EQ(r.code(), 200) << r.raw;
    return r.body.value("event_id", "");
  }
  Result sync(const User& who, const std::string& query = "") { return get("/sync" + query, who); }

  // Members are destroyed in reverse order, so the service goes before the stack it runs on. Keep
  // hs_ declared after stack_.
  std::shared_ptr<core::ManualClock> clock_;
  std::unique_ptr<core::Stack> stack_;
  std::unique_ptr<Service> hs_;
  int txn_ = 0;
};

}  // namespace devstack::homeserver::testing
