// Settings of one run, filled from the command line (see main.cpp) or by tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace devstack::core {

struct Settings {
  std::uint16_t port = 8008;              // 0 = any free port (tests)
  std::string data_file;                  // SQLite file; empty together with memory=true
  bool memory = false;                    // keep everything in memory
  std::vector<std::string> allowed_origins;  // browser origins (CORS, IdP redirect allow-list)
  std::string seed;                       // "" or "demo"
  std::string seed_password;              // development password of the seed users
  std::string server_name = "velmora.local";
  // The /_devstack/test/ routes (create users, expire tokens, decide pairings). They need no
  // sign-in, so they exist only when asked for: the test helpers pass the flag, the demo does not.
  bool test_controls = false;

  // Identity provider.
  std::chrono::seconds access_token_lifetime{300};
  std::chrono::seconds refresh_token_lifetime{1800};
  std::chrono::seconds sso_session_lifetime{36000};

  // Backend.
  std::chrono::milliseconds bridge_pairing_delay{6000};
  std::string livekit_api_key;            // generated at start when empty
  std::string livekit_api_secret;         // generated at start when empty

  // "http://127.0.0.1:<port>", the public base of every role (issuer, homeserver, backend).
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

}  // namespace devstack::core
