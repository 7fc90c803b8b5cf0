// Shared between the backend's endpoint files; not for other roles.
#pragma once

#include "backend/backend.hpp"
#include "backend/pairing.hpp"
#include "core/error.hpp"
#include "core/stack.hpp"

#include <memory>

namespace devstack::backend {

struct Context {
  core::Stack& stack;
  Services services;
  PairingSessions pairing;

  TokenVerifier& tokens() { return *services.tokens; }
  Homeserver& homeserver() { return *services.homeserver; }
};

// An /api endpoint. It runs once the caller's realm token is verified: `req.user()` is the
// caller. Errors it throws become the backend's error answers.
using Endpoint = Task<core::Response> (*)(Context& context, core::Request& req);

// Registers `endpoint` at `pattern`; `body` says whether a JSON body is parsed first.
void add_endpoint(const std::shared_ptr<Context>& context, core::http::verb method, std::string pattern,
                  core::Body body, Endpoint endpoint);

// A required text field of the JSON body (400 when missing, empty or not a string).
std::string required_text(const core::json& body, const char* name);

void add_session_routes(const std::shared_ptr<Context>& context);
void add_catalog_routes(const std::shared_ptr<Context>& context);
void add_call_routes(const std::shared_ptr<Context>& context);
void add_bridge_routes(const std::shared_ptr<Context>& context);

}  // namespace devstack::backend
