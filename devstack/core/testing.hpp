// In-process client for handler tests: builds a Request, runs it through the Router (auth,
// limits, parsing, error mapping, CORS) and, for deferred replies, runs the io_context until the
// answer is there. No sockets involved.
#pragma once

#include "stack.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace devstack::core::testing {

struct Call {
  http::verb method = http::verb::get;
  std::string target;
  std::optional<json> body;          // sent as JSON
  std::optional<std::string> raw;    // sent as is (takes precedence over body)
  std::string token;                 // "Authorization: Bearer <token>" when not empty
  Headers headers;
};

struct Result {
  http::status status;
  json body;           // parsed when the answer is JSON, null otherwise
  std::string raw;
  Response response;
  int code() const { return static_cast<int>(status); }
};

// Runs `call` and waits (driving stack.io()) up to `limit` for a deferred reply.
Result run(Stack& stack, const Call& call, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Shorthands.
Result get(Stack& stack, const std::string& target, const std::string& token = {});
Result post(Stack& stack, const std::string& target, const json& body, const std::string& token = {});
Result put(Stack& stack, const std::string& target, const json& body, const std::string& token = {});

}  // namespace devstack::core::testing
