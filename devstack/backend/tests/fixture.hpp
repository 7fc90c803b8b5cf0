// The identity provider, homeserver and backend on one in-memory stack, driven
// through the router without a network. Also used by the call signalling tests.
#pragma once

#include "backend/backend.hpp"
#include "core/testing.hpp"
#include "homeserver/homeserver.hpp"
#include "idp/idp.hpp"
#include "idp/testing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace devstack::backend::testing {

using core::json;
using core::testing::Result;
using core::http::verb;

class Deployment : public ::testing::Test {
 protected:
  // `more_schema` adds the tables of further roles under test.
  explicit Deployment(const std::function<void(core::Schema&)>& more_schema = {}) {
    core::Settings settings;
    settings.memory = true;
    settings.test_controls = true;
    settings.allowed_origins = {"velmora://app", "http://127.0.0.1:5173"};
    settings.livekit_api_key = "APIdevstack";
    settings.livekit_api_secret = "livekit-test-secret";
    settings.bridge_pairing_delay = std::chrono::milliseconds(6000);
    stack = std::make_unique<core::Stack>(settings, clock);
    homeserver::add_schema(stack->schema());
    idp::add_schema(stack->schema());
    add_schema(stack->schema());
    if (more_schema) more_schema(stack->schema());
    stack->db().migrate(stack->schema());
    hs = homeserver::install(*stack);
    idp::add_routes(*stack);
    add_routes(*stack, *hs);
    for (const auto* name : {"alice", "bob"}) idp::put_user(*stack, name, "pw-" + std::string(name), name, "Test");
  }

  // A realm access token, signed in through the real code flow (cached per test).
  const std::string& token(const std::string& name) {
    auto& t = tokens[name];
    if (t.empty()) t = idp::testing::sign_in(*stack, name, "pw-" + name)["access_token"];
    return t;
  }
  std::string matrix_id(const std::string& name) { return "@" + name + ":velmora.local"; }
  // A room `owner` created, with `members` joined.
  std::string room(const std::string& owner, const std::vector<std::string>& members = {}) {
    const auto owner_id = hs->ensure_user(owner);
    const auto id = hs->create_room(owner_id, {{"preset", "private_chat"}, {"name", "Overleg"}});
    for (const auto& m : members) {
      const auto member = hs->ensure_user(m);
      hs->send(id, owner_id, "m.room.member", {{"membership", "invite"}}, member);
      hs->join(id, member);
    }
    return id;
  }

  Result get(const std::string& target, const std::string& bearer) { return core::testing::get(*stack, target, bearer); }
  Result post(const std::string& target, const json& body, const std::string& bearer) {
    return core::testing::post(*stack, target, body, bearer);
  }

  std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
  std::unique_ptr<core::Stack> stack;
  std::unique_ptr<homeserver::Service> hs;
  std::map<std::string, std::string> tokens;
};

}  // namespace devstack::backend::testing
