// The backend's identity provider and homeserver on the local stack: the in-process realm's
// keys and the in-process homeserver, answered without waiting.
#pragma once

#include "backend/ports.hpp"
#include "core/stack.hpp"

namespace devstack::backend {

class LocalTokenVerifier : public TokenVerifier {
 public:
  explicit LocalTokenVerifier(core::Stack& stack) : stack_(stack) {}
  Task<std::optional<core::json>> verify(std::string token) override;

 private:
  core::Stack& stack_;
};

class LocalHomeserver : public Homeserver {
 public:
  explicit LocalHomeserver(homeserver::Service& service) : service_(service) {}
  Task<homeserver::Session> provision_session(std::string localpart, std::string display_name) override;
  Task<bool> is_joined(std::string room_id, std::string user_id) override;

 private:
  homeserver::Service& service_;
};

}  // namespace devstack::backend
