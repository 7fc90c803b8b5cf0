/*
 * Turns a Call into a Request, passes it straight to the router and returns the answer as a
 * Result. A deferred answer is awaited on the calling thread, by running the io_context in short
 * slices until the answer or the deadline comes. The get, post and put shorthands only fill in a
 * Call for run().
 */
#include "testing.hpp"

namespace devstack::core::testing {

Result run(Stack& stack, const Call& call, std::chrono::milliseconds limit) {
  Request request;
  request.method = call.method;
  request.target = call.target;
  auto q = call.target.find('?');
  request.path = call.target.substr(0, q);
  if (q != std::string::npos) request.query = parse_query(std::string_view(call.target).substr(q + 1));
  request.headers = call.headers;
  if (!call.token.empty()) request.headers["Authorization"] = "Bearer " + call.token;
  if (call.raw) {
    request.body = *call.raw;
  } else if (call.body) {
    request.body = call.body->dump();
    // emplace keeps a Content-Type the caller has set, whereas a token overwrites the
    // Authorization header.
    request.headers.emplace("Content-Type", "application/json");
  }

  Reply reply = stack.router().handle(request);
  std::optional<Response> response;
  if (reply.immediate()) {
    response = std::move(reply.response());
  } else {
    auto deferred = reply.deferred();
    deferred->on_resolve([&](Response r) {
      // A deferred answer arrives after handle() has returned, so its CORS headers are added here.
      stack.router().apply_cors(request, r);
      response = std::move(r);
    });
    auto deadline = std::chrono::steady_clock::now() + limit;
    // A context that ran out of work stays stopped and runs nothing until restart().
    stack.io().restart();
    while (!response && std::chrono::steady_clock::now() < deadline) {
      stack.io().run_for(std::chrono::milliseconds(5));
      stack.io().restart();
    }
    if (!response) {
      deferred->abandon();
      throw std::runtime_error("deferred reply did not arrive in time for " + call.target);
    }
  }
  Result result{response->status, nullptr, response->body, *response};
  // Exceptions are off in this parse: malformed JSON yields a discarded value instead of throwing.
  if (response->content_type.starts_with("application/json") && !response->body.empty())
    result.body = json::parse(response->body, nullptr, false);
  return result;
}

Result get(Stack& stack, const std::string& target, const std::string& token) {
  return run(stack, Call{http::verb::get, target, std::nullopt, std::nullopt, token, {}});
}

Result post(Stack& stack, const std::string& target, const json& body, const std::string& token) {
  return run(stack, Call{http::verb::post, target, body, std::nullopt, token, {}});
}

Result put(Stack& stack, const std::string& target, const json& body, const std::string& token) {
  return run(stack, Call{http::verb::put, target, body, std::nullopt, token, {}});
}

}  // namespace devstack::core::testing
