// How the adapters treat the servers behind them: an unreachable or misbehaving server is an
// error of the backend's own (502/503 with a short reason), never a refusal of the caller.
#pragma once

#include "backend/ports.hpp"
#include "backend/remote/http_client.hpp"
#include "core/error.hpp"

#include <vector>
#include <string>

namespace devstack::backend::remote {

// 502: `server` ("identity provider", "homeserver") answered, but not as agreed.
core::Error upstream_error(const std::string& server, const std::string& what);

// Awaits `request`; an answer outside 2xx and `also` becomes upstream_error, and no answer at
// all (refused, time-out, TLS) a 503.
Task<HttpResponse> ask(std::string server, Task<HttpResponse> request, std::vector<int> also = {});

}  // namespace devstack::backend::remote
