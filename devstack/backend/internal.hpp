// Shared between the backend's endpoint files; not for other roles.
#pragma once

#include "backend/pairing.hpp"
#include "core/error.hpp"
#include "core/stack.hpp"
#include "homeserver/service.hpp"

#include <memory>

namespace devstack::backend {

struct Context {
  core::Stack& stack;
  homeserver::Service& homeserver;
  PairingSessions pairing;
};

inline const core::RouteOptions kAuthed{.auth = core::Auth::backend, .body = core::Body::none,
                                        .family = core::Family::backend};
inline const core::RouteOptions kAuthedJson{.auth = core::Auth::backend, .body = core::Body::json,
                                            .family = core::Family::backend};

// A required text field of the JSON body (400 when missing, empty or not a string).
std::string required_text(const core::json& body, const char* name);

void add_session_routes(const std::shared_ptr<Context>& context);
void add_catalog_routes(const std::shared_ptr<Context>& context);
void add_call_routes(const std::shared_ptr<Context>& context);
void add_bridge_routes(const std::shared_ptr<Context>& context);

}  // namespace devstack::backend
