// Small stand-ins for Keycloak and Synapse on loopback, built from the local stack's own
// server and router, for the backend's HTTP adapters to talk to. They run on the test's
// io_context, beside the adapters, and keep count of what was asked of them.
#pragma once

#include "backend/ports.hpp"
#include "core/random.hpp"
#include "core/server.hpp"
#include "idp/jose.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace devstack::backend::testing {

using core::json;

// Runs `task` on `io` (driving it) and hands back its result or rethrows its error.
template <class T>
T await(boost::asio::io_context& io, Task<T> task) {
  // Optional because there is no value until the task ends, nor after a failure.
  std::optional<T> result;
  std::exception_ptr failure;
  bool done = false;
  // On failure asio still passes a T, a default-made one, so T must be default constructible and
  // the value is kept only when there is no exception. A Task<void> does not fit this handler.
  boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
    failure = e;
    if (!e) result = std::move(value);
    done = true;
  });
  // Real time, independent of any clock the test sets, so a task that never completes fails the
  // test after ten seconds instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  io.restart();
  // Runs in slices of 5 ms, because the servers' pending accepts can keep the io_context busy long
  // after the task is done. The restart matters when it ran out of work: it is then stopped, and a
  // further run_for would return at once.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    io.run_for(std::chrono::milliseconds(5));
    io.restart();
  }
  if (!done) throw std::runtime_error("task did not finish");
  if (failure) std::rethrow_exception(failure);
  // Reached only without a failure, so the result is set.
  return std::move(*result);
}

class FakeServer {
 public:
  explicit FakeServer(boost::asio::io_context& io) : server_(io, router_) {}
  // Port 0 asks the system for a free port, so that tests can run side by side. The address is
  // known only from here on; url() is empty before.
  void start() { url_ = "http://127.0.0.1:" + std::to_string(server_.listen(0)); }
  void stop() { server_.stop(); }
  const std::string& url() const { return url_; }

 protected:
  // The token after "Bearer ", which is 7 characters: "Bearer abc" gives "abc". A missing header
  // or another scheme gives an empty string, which session() never hands out as a token.
  static std::string bearer(const core::Request& req) {
    const auto header = std::string(req.header("Authorization"));
    return header.starts_with("Bearer ") ? header.substr(7) : "";
  }
  // Declared before server_, which is constructed with it: members are made in this order and
  // destroyed in reverse, so the router outlives the server.
  core::Router router_;

 private:
  core::Server server_;
  std::string url_;
};

// A realm "velmora": discovery, the key set (the keys in `published`) and userinfo, which
// answers 401 for tokens in `ended`.
class FakeRealm : public FakeServer {
 public:
  // The handlers call issuer() per request, not while the routes are set up, because the port in
  // it is unknown until start() at the end.
  explicit FakeRealm(boost::asio::io_context& io) : FakeServer(io) {
    const core::RouteOptions plain{.family = core::Family::oauth};
    router_.get("/realms/velmora/.well-known/openid-configuration", plain, [this](core::Request&) -> core::Reply {
      return core::Response::json({{"issuer", issuer()},
                                   {"jwks_uri", issuer() + "/protocol/openid-connect/certs"},
                                   {"userinfo_endpoint", issuer() + "/protocol/openid-connect/userinfo"}});
    });
    router_.get("/realms/velmora/protocol/openid-connect/certs", plain, [this](core::Request&) -> core::Reply {
      // Lets a test see whether the adapter fetched the keys again or used those it had.
      ++key_fetches;
      auto keys = json::array();
      // Keycloak publishes an encryption key beside the signing keys.
      keys.push_back({{"kid", "enc-1"}, {"kty", "RSA"}, {"use", "enc"}, {"alg", "RSA-OAEP"}, {"n", "AQAB"}, {"e", "AQAB"}});
      // Read anew for each request, so a test can rotate keys by changing `published` while the
      // server runs.
      for (const auto* key : published) keys.push_back(key->public_jwk());
      return core::Response::json({{"keys", keys}});
    });
    router_.get("/realms/velmora/protocol/openid-connect/userinfo", plain, [this](core::Request& req) -> core::Reply {
      ++userinfo_calls;
      const auto token = bearer(req);
      // Looked up before the signature, so that a token which is still correctly signed can be
      // refused, as after a logout.
      if (ended.contains(token))
        return core::Response::json({{"error", "invalid_token"}}, core::http::status::unauthorized);
      // Any published key will do; a token signed with a key that has been withdrawn falls through
      // to the 401.
      for (const auto* key : published)
        if (const auto jwt = idp::verify_rs256(*key, token, std::nullopt))
          return core::Response::json({{"sub", jwt->claims.value("sub", "")}});
      return core::Response::json({{"error", "invalid_token"}}, core::http::status::unauthorized);
    });
    start();
  }
  std::string issuer() const { return url() + "/realms/velmora"; }

  // Not owned: the test keeps the keys alive for as long as the realm may serve requests.
  std::vector<const idp::RsaKey*> published;
  std::set<std::string> ended;
  int key_fetches = 0;
  int userinfo_calls = 0;
};

// Synapse's JWT login, shared-secret registration and the few admin endpoints the backend uses.
class FakeSynapse : public FakeServer {
 public:
  struct User {
    bool admin = false;
    std::string display_name;
  };

  // Accounts come about in two ways, by registration, which can make an admin, or by a first JWT
  // login, which cannot. Both end in session(), whose tokens the other routes check.
  FakeSynapse(boost::asio::io_context& io, std::string jwt_secret) : FakeServer(io), jwt_secret_(std::move(jwt_secret)) {
    const core::RouteOptions plain{.family = core::Family::matrix};
    const core::RouteOptions with_json{.body = core::Body::json, .family = core::Family::matrix};
    // A fixed nonce, so a test can work out the expected mac for itself.
    router_.get("/_synapse/admin/v1/register", plain, [](core::Request&) -> core::Reply {
      return core::Response::json({{"nonce", "nonce-1"}});
    });
    router_.post("/_synapse/admin/v1/register", with_json, [this](core::Request& req) -> core::Reply {
      // Recorded before the name is checked, so attempts refused as taken are counted too.
      registrations.push_back(req.json_body);
      const auto id = user_id(req.json_body["username"]);
      if (users.contains(id)) throw core::matrix_error(core::ErrorKind::bad_request, "M_USER_IN_USE", "taken");
      users[id] = User{req.json_body.value("admin", false), req.json_body["username"]};
      return core::Response::json(session(id));
    });
    router_.post("/_matrix/client/v3/login", with_json, [this](core::Request& req) -> core::Reply {
      // Recorded before the token is verified, so refused logins are in the list as well.
      logins.push_back(req.json_body);
      // Uses the system's time, so the adapter's clock has to agree with it for a short-lived
      // login token to pass.
      const auto jwt = idp::verify_hs256(jwt_secret_, req.json_body.value("token", ""), std::time(nullptr));
      if (req.json_body.value("type", "") != "org.matrix.login.jwt" || !jwt)
        throw core::matrix_error(core::ErrorKind::forbidden, "M_FORBIDDEN", "Invalid JWT");
      const auto id = user_id(jwt->claims["sub"]);
      // Only an unknown user is added. An existing one keeps its admin flag, which is how the
      // registered admin account can come back through JWT login.
      if (!users.contains(id)) users[id] = User{false, jwt->claims["sub"]};
      return core::Response::json(session(id));
    });
    router_.get("/_synapse/admin/v2/users/{userId}", plain, [this](core::Request& req) -> core::Reply {
      admin_or_401(req);
      const auto it = users.find(req.param("userId"));
      if (it == users.end()) throw core::matrix_error(core::ErrorKind::not_found, "M_NOT_FOUND", "User not found");
      return core::Response::json({{"name", it->first}, {"admin", it->second.admin}});
    });
    router_.put("/_matrix/client/v3/profile/{userId}/displayname", with_json, [this](core::Request& req) -> core::Reply {
      // Only the user's own token will do; even an admin's is refused for someone else's profile.
      const auto owner = tokens.find(bearer(req));
      if (owner == tokens.end() || owner->second != req.param("userId"))
        throw core::matrix_error(core::ErrorKind::forbidden, "M_FORBIDDEN", "not yours");
      users[owner->second].display_name = req.json_body["displayname"];
      ++display_name_changes;
      return core::Response::json(json::object());
    });
    router_.get("/_synapse/admin/v1/rooms/{roomId}/members", plain, [this](core::Request& req) -> core::Reply {
      admin_or_401(req);
      const auto it = rooms.find(req.param("roomId"));
      if (it == rooms.end()) throw core::matrix_error(core::ErrorKind::not_found, "M_NOT_FOUND", "Room not found");
      return core::Response::json({{"members", it->second}, {"total", it->second.size()}});
    });
    start();
  }

  // Ends every session of the server admins, as an operator's logout would.
  void end_admin_sessions() {
    // Drops the tokens but keeps the accounts, so the next admin call meets an unknown token and a
    // new login puts it right.
    std::erase_if(tokens, [this](const auto& entry) { return users[entry.second].admin; });
  }

  // Keyed by the full id, such as "@alice:velmora.local", not by the localpart.
  std::map<std::string, User> users;
  std::map<std::string, std::string> tokens;  // access token -> user id
  // Room id to the ids of its members, filled by the test; a room not listed here answers 404.
  std::map<std::string, std::vector<std::string>> rooms;
  std::vector<json> registrations, logins;
  int display_name_changes = 0;

 private:
  static std::string user_id(const std::string& localpart) { return "@" + localpart + ":velmora.local"; }
  // Adds a token with a new device on each call and leaves earlier ones valid, so one user can
  // hold several sessions.
  json session(const std::string& id) {
    const auto token = "syt_" + core::random_token(20);
    tokens[token] = id;
    return {{"user_id", id}, {"access_token", token}, {"device_id", core::random_token(10)}};
  }
  // Tells two refusals apart: M_UNKNOWN_TOKEN means a new login may help, M_FORBIDDEN that the
  // account itself is no admin.
  void admin_or_401(const core::Request& req) {
    const auto it = tokens.find(bearer(req));
    if (it == tokens.end()) throw core::matrix_error(core::ErrorKind::unknown_token, "M_UNKNOWN_TOKEN", "Unknown token");
    if (!users[it->second].admin) throw core::matrix_error(core::ErrorKind::forbidden, "M_FORBIDDEN", "Not an admin");
  }
  std::string jwt_secret_;
};

}  // namespace devstack::backend::testing
