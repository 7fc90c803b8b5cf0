/*
 * Turns failures of the servers behind the backend into the backend's own errors: ask passes on an
 * acceptable answer, and otherwise logs the detail and throws, so that the error text names only
 * the server and the kind of failure.
 */
#include "backend/remote/upstream.hpp"

#include "core/log.hpp"

#include <algorithm>
#include <vector>

namespace devstack::backend::remote {

core::Error upstream_error(const std::string& server, const std::string& what) {
  spdlog::error("{}: {}", server, what);
  return core::Error(core::ErrorKind::internal, "The " + server + " gave an unexpected answer")
      .status(core::http::status::bad_gateway);
}

Task<HttpResponse> ask(std::string server, Task<HttpResponse> request, std::vector<int> also) {
  HttpResponse answer;
  try {
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    spdlog::error("{} unreachable: {}", server, e.what());
    throw core::Error(core::ErrorKind::internal, "The " + server + " is unreachable")
        .status(core::http::status::service_unavailable);
  }
  // With also = {404}, a 404 is returned for the adapter to interpret; with the default empty list
  // it throws.
  if ((answer.status < 200 || answer.status > 299) &&
      std::find(also.begin(), also.end(), answer.status) == also.end())
    throw upstream_error(server, "HTTP " + std::to_string(answer.status) + " " + answer.body.substr(0, 200));
  co_return answer;
}

}  // namespace devstack::backend::remote
