// velmora-backend: the backend's /api on its own, in front of a Keycloak realm and a Synapse
// homeserver, with its own records in a SQLite file. Listens on loopback: a deployment puts
// its TLS front (e.g. nginx) before it.
#include "backend/backend.hpp"
#include "backend/remote/http_client.hpp"
#include "backend/remote/realm.hpp"
#include "backend/remote/synapse.hpp"
#include "core/server.hpp"
#include "core/stack.hpp"

#include <CLI/CLI.hpp>
#include <boost/asio/signal_set.hpp>
#include <spdlog/spdlog.h>

#include <fstream>
#include <iostream>
#include <sstream>

using namespace devstack;

namespace {

struct Options {
  core::Settings settings;
  std::string issuer, client_id = "velmora-web", homeserver_url;
  std::string jwt_secret_file, registration_secret_file, livekit_secret_file;
  bool test_controls = false;
};

// A secret from a file of its own, so that it appears in no command line or environment.
std::string read_secret(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  auto secret = text.str();
  while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.back()))) secret.pop_back();
  if (secret.empty()) throw std::runtime_error(path + " is empty");
  return secret;
}

Options parse(int argc, char** argv) {
  Options o;
  auto& s = o.settings;
  CLI::App app{"velmora-backend: the Velmora backend in front of Keycloak and Synapse"};
  app.add_option("--port", s.port, "Port on 127.0.0.1")->required();
  app.add_option("--data", s.data_file, "SQLite file of the backend's records")->required();
  app.add_option("--allow-origin", s.allowed_origins, "Allowed browser origin (repeatable)");
  app.add_option("--issuer", o.issuer, "Realm issuer URL, exactly as in the tokens' iss")->required();
  app.add_option("--client-id", o.client_id, "Client the access tokens are issued to")->capture_default_str();
  app.add_option("--homeserver-url", o.homeserver_url, "Synapse's client and admin API base URL")->required();
  app.add_option("--server-name", s.server_name, "Matrix server name")->capture_default_str();
  app.add_option("--matrix-jwt-secret-file", o.jwt_secret_file, "File with Synapse's jwt_config secret (HS256)")
      ->required();
  app.add_option("--registration-shared-secret-file", o.registration_secret_file,
                 "File with Synapse's registration_shared_secret")
      ->required();
  app.add_option("--livekit-api-key", s.livekit_api_key, "Media server API key")->required();
  app.add_option("--livekit-api-secret-file", o.livekit_secret_file, "File with the media server API secret")
      ->required();
  app.add_flag("--enable-test-controls", o.test_controls, "Routes that let tests decide the simulated bridge");
  std::int64_t pairing = s.bridge_pairing_delay.count();
  app.add_option("--bridge-pairing-delay", pairing, "Simulated bridge pairing delay, milliseconds")
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::exit(app.exit(e));
  }
  s.bridge_pairing_delay = std::chrono::milliseconds(pairing);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  try {
    // Refuse at start what every request would refuse later (plain http to another host).
    backend::remote::parse_url(options.issuer);
    backend::remote::parse_url(options.homeserver_url);
    // The adapters append API paths to the base ("https://matrix.example.org/" works as well).
    while (options.homeserver_url.ends_with('/')) options.homeserver_url.pop_back();
    options.settings.livekit_api_secret = read_secret(options.livekit_secret_file);

    // Before the stack: requests still pending when the io_context goes use its TLS context.
    backend::remote::HttpClient http;
    core::Stack stack(options.settings);
    backend::add_schema(stack.schema());
    stack.db().migrate(stack.schema());

    auto tokens = std::make_shared<backend::remote::RealmTokenVerifier>(
        http, backend::remote::RealmConfig{.issuer = options.issuer, .client_id = options.client_id}, stack.clock());
    auto homeserver = std::make_shared<backend::remote::SynapseHomeserver>(
        http,
        backend::remote::SynapseConfig{.base_url = options.homeserver_url,
                                       .server_name = options.settings.server_name,
                                       .jwt_secret = read_secret(options.jwt_secret_file),
                                       .registration_secret = read_secret(options.registration_secret_file)},
        stack.clock());
    backend::add_routes(stack, {tokens, homeserver, options.test_controls});
    backend::seed_bridges(stack);

    core::Server server(stack.io(), stack.router());
    stack.settings().port = server.listen(options.settings.port);
    boost::asio::signal_set signals(stack.io(), SIGINT, SIGTERM);
    signals.async_wait([&](auto, int) {
      server.stop();
      stack.io().stop();
    });
    spdlog::info("velmora-backend listening on {} (realm {}, homeserver {}{})", stack.settings().base_url(),
                 options.issuer, options.homeserver_url, options.test_controls ? ", test controls on" : "");
    stack.io().run();
  } catch (const std::exception& e) {
    spdlog::critical("velmora-backend: {}", e.what());
    return 1;
  }
  return 0;
}
