// Fuzz target: one client's raw bytes through the local stack's HTTP path in memory: Beast's
// request parser, the session (body limits), the router (auth, JSON bodies, query parsing) and
// the handlers of every role, on a stack with the demo data. No sockets.
//
// "$T" in the input stands for a valid access token of alice, so the authenticated routes are
// reached too (a fuzzer cannot guess one).
#include "core/session.hpp"
#include "roles.hpp"

#include <boost/asio/write.hpp>
#include <boost/beast/_experimental/test/stream.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace devstack;

struct World {
  core::Stack stack{[] {
    core::Settings s;
    s.memory = true;
    s.seed = "demo";
    s.seed_password = "fuzz-password";
    s.test_controls = true;
    s.allowed_origins = {"velmora://app"};
    s.livekit_api_key = "APIfuzz";
    s.livekit_api_secret = "fuzz-secret";
    return s;
  }()};
  std::unique_ptr<homeserver::Service> hs;
  std::string token;

  World() {
    spdlog::set_level(spdlog::level::off);
    hs = install_roles(stack);
    seed_roles(stack, *hs);
    token = hs->new_session(hs->ensure_user("alice"), "fuzz").access_token;
  }
};

World& world() {
  static World w;
  return w;
}

}  // namespace

int fuzz_http(const std::uint8_t* data, std::size_t size) {
  namespace beast = boost::beast;
  auto& w = world();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (auto at = bytes.find("$T"); at != std::string::npos; at = bytes.find("$T", at + w.token.size()))
    bytes.replace(at, 2, w.token);

  beast::test::stream server(w.stack.io()), client(w.stack.io());
  server.connect(client);
  std::make_shared<core::HttpSession<beast::test::stream>>(std::move(server), w.stack.router())->start();
  boost::asio::write(client, boost::asio::buffer(bytes));
  w.stack.io().restart();
  w.stack.io().poll();
  client.close();
  w.stack.io().restart();
  w.stack.io().poll();
  return 0;
}

#ifndef VELMORA_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzz_http(data, size); }
#endif
