// velmora-devstack: one loopback server standing in for the whole deployment (identity
// provider, backend, Matrix homeserver, media and call signalling). Development use only.
#include "core/random.hpp"
#include "core/server.hpp"
#include "roles.hpp"

#include <CLI/CLI.hpp>
#include <boost/asio/signal_set.hpp>
#include <spdlog/spdlog.h>

#include <iostream>

using namespace devstack;

namespace {

// CLI11 keeps references to the bound variables and fills them only when app.parse runs, so values
// are validated and derived after that call. Bad usage ends the process here instead of returning,
// so main always gets settings with a storage choice, a media key and a media secret.
core::Settings parse(int argc, char** argv) {
  core::Settings s;
  CLI::App app{"velmora-devstack: local development stand-in for the Velmora deployment"};
  app.add_option("--port", s.port, "Port on 127.0.0.1")->capture_default_str();
  auto* data = app.add_option("--data", s.data_file, "SQLite data file (kept across runs)");
  auto* memory = app.add_flag("--memory", s.memory, "Keep all data in memory");
  data->excludes(memory);
  app.add_option("--allow-origin", s.allowed_origins, "Allowed browser origin (repeatable)");
  app.add_option("--seed", s.seed, "Seed data set")->check(CLI::IsMember({"demo"}));
  app.add_option("--seed-password", s.seed_password,
                 "Development password of the seed users (generated and printed when absent)");
  app.add_option("--server-name", s.server_name, "Matrix server name")->capture_default_str();
  app.add_flag("--test-controls", s.test_controls,
               "Serve the unauthenticated /_devstack/test/ routes (end-to-end tests only)");
  // The lifetimes are chrono durations, so the options bind to plain integers that start at the
  // defaults and are copied back after parsing. A new duration option needs both halves, or its
  // value is silently dropped.
  std::int64_t access = s.access_token_lifetime.count(), refresh = s.refresh_token_lifetime.count(),
               sso = s.sso_session_lifetime.count(), pairing = s.bridge_pairing_delay.count();
  app.add_option("--access-token-lifetime", access, "IdP access token lifetime, seconds")->capture_default_str();
  app.add_option("--refresh-token-lifetime", refresh, "IdP refresh token lifetime, seconds")->capture_default_str();
  app.add_option("--sso-session-lifetime", sso, "IdP SSO session lifetime, seconds")->capture_default_str();
  app.add_option("--bridge-pairing-delay", pairing, "Simulated bridge pairing delay, milliseconds")
      ->capture_default_str();
  app.add_option("--livekit-api-key", s.livekit_api_key, "Media server API key (generated when absent)");
  app.add_option("--livekit-api-secret", s.livekit_api_secret, "Media server API secret (generated when absent)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for --help also arrives as a ParseError; app.exit prints the matching text and
    // returns 0 for help, nonzero for a real mistake.
    std::exit(app.exit(e));
  }
  // The excludes rule above rejects giving both storage options; this check rejects giving
  // neither.
  if (!s.memory && s.data_file.empty()) {
    std::cerr << "velmora-devstack: give --data FILE or --memory\n";
    std::exit(2);
  }
  s.access_token_lifetime = std::chrono::seconds(access);
  s.refresh_token_lifetime = std::chrono::seconds(refresh);
  s.sso_session_lifetime = std::chrono::seconds(sso);
  s.bridge_pairing_delay = std::chrono::milliseconds(pairing);
  if (s.livekit_api_key.empty()) s.livekit_api_key = "API" + core::random_token(12);
  if (s.livekit_api_secret.empty()) s.livekit_api_secret = core::random_token(43);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  core::Settings settings = parse(argc, argv);
  bool generated_password = false;
  // Once filled, the setting no longer shows where it came from, so the flag records it. A
  // password given on the command line is not echoed below.
  if (settings.seed_password.empty()) {
    settings.seed_password = core::random_token(16);
    generated_password = true;
  }

  try {
    core::Stack stack(settings);

    auto hs = install_roles(stack);
    // Seeding completes before the server listens, so no client can connect to a half-filled
    // stack.
    if (settings.seed == "demo") seed_roles(stack, *hs);

    core::Server server(stack.io(), stack.router());
    // The port that listen returns is stored before base_url() is read for the log line.
    stack.settings().port = server.listen(settings.port);
    boost::asio::signal_set signals(stack.io(), SIGINT, SIGTERM);
    // The handler runs inside run() below and makes it return, which leads to exit code 0. It
    // captures server and stack by reference, so both must outlive that call.
    signals.async_wait([&](auto, int) { server.stop(); stack.io().stop(); });

    spdlog::info("velmora-devstack listening on {} (development stand-in, not for production)",
                 stack.settings().base_url());
    if (settings.seed == "demo" && generated_password) {
      // Printed on purpose: the demo users need it to sign in; it is never logged elsewhere.
      std::cout << "Demo users alice, bob, carol: development password " << settings.seed_password << std::endl;
    }
    stack.io().run();
  } catch (const std::exception& e) {
    spdlog::critical("velmora-devstack: {}", e.what());
    return 1;
  }
  return 0;
}
