// How an /api request is served: the caller's token is verified, then the endpoint runs, both
// as one coroutine on the server's io_context whose answer the session waits for.
#include "backend/internal.hpp"
#include "core/log.hpp"

#include <boost/asio/co_spawn.hpp>

namespace devstack::backend {
namespace {

using core::Error;
using core::ErrorKind;

// Builds the caller's identity from the Authorization header. No header gives missing_token; a
// wrong scheme or a token the verifier rejects gives unknown_token. The scheme is matched exactly,
// including the capital and the space.
Task<core::Principal> authenticate(Context& context, const core::Request& req) {
  const auto header = req.header("Authorization");
  if (header.empty()) throw Error(ErrorKind::missing_token, "Missing access token");
  constexpr std::string_view scheme = "Bearer ";
  if (header.substr(0, scheme.size()) != scheme)
    throw Error(ErrorKind::unknown_token, "Invalid authorization header");
  auto claims = co_await context.tokens().verify(std::string(header.substr(scheme.size())));
  if (!claims) throw Error(ErrorKind::unknown_token, "Invalid or expired token");
  // get() returns a copy, so moving the claims away below leaves the name intact. Username alice
  // on server example.org becomes @alice:example.org.
  const auto& username = (*claims)["preferred_username"].get<std::string>();
  co_return core::Principal{"@" + username + ":" + context.stack.settings().server_name, "", std::move(*claims)};
}

// Owns its copy of the request: the session hands the original on once the handler returned.
Task<core::Response> serve(std::shared_ptr<Context> context, core::Request req, Endpoint endpoint) {
  // Turns failures into answers here, so the endpoints can simply throw. The principal is set
  // before the endpoint runs, as req.user() depends on it.
  try {
    req.principal = co_await authenticate(*context, req);
    co_return co_await endpoint(*context, req);
  } catch (const Error& e) {
    // Other kinds are ordinary refusals of a request and are not logged.
    if (e.kind == ErrorKind::internal)
      spdlog::error("{} {}: {}", std::string(core::http::to_string(req.method)), core::safe_target(req.target),
                    e.what());
    co_return core::to_response(e, core::Family::backend);
  } catch (const std::exception& e) {
    // The details go to the log only; the client gets a general message.
    spdlog::error("{} {}: {}", std::string(core::http::to_string(req.method)), core::safe_target(req.target),
                  e.what());
    co_return core::to_response(Error(ErrorKind::internal, "Internal server error"), core::Family::backend);
  }
}

}  // namespace

void add_endpoint(const std::shared_ptr<Context>& context, core::http::verb method, std::string pattern,
                  core::Body body, Endpoint endpoint) {
  // The router does no authentication of its own, because serve verifies the token and has to wait
  // for the verifier.
  const core::RouteOptions options{.auth = core::Auth::none, .body = body, .family = core::Family::backend};
  context->stack.router().add(method, std::move(pattern), options, [context, endpoint](core::Request& req) -> core::Reply {
    // Shared by the handler, which returns it at once, and the completion callback, which fills it
    // in when the coroutine ends.
    auto answer = std::make_shared<core::Deferred>();
    boost::asio::co_spawn(context->stack.io(), serve(context, req, endpoint),
                          [answer](std::exception_ptr failed, core::Response response) {
                            // Covers an exception that escapes serve; without an answer the
                            // waiting session would never be resolved.
                            if (failed)
                              response = core::to_response(Error(ErrorKind::internal, "Internal server error"),
                                                           core::Family::backend);
                            answer->resolve(std::move(response));
                          });
    return answer;
  });
}

}  // namespace devstack::backend
