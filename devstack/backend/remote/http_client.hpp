// Outgoing HTTP for the backend's adapters to the identity provider and the homeserver: one
// request per connection, as a coroutine on the caller's io_context, with a time-out over the
// whole exchange. https is verified against the system's trust store and the host name; plain
// http only to loopback, where nothing on the way can read tokens.
#pragma once

#include "core/http.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <string>
#include <string_view>

namespace devstack::backend::remote {

struct Url {
  bool https = false;
  std::string host;    // without brackets for IPv6
  std::string port;    // "443" / "80" when the URL has none
  std::string target;  // path and query, "/" at least
};

// Throws std::invalid_argument for anything but http(s)://host[:port][/path], and for plain
// http to a host that is not loopback.
Url parse_url(std::string_view url);
bool is_loopback_host(std::string_view host);

struct HttpResponse {
  int status = 0;
  std::string body;
  // The body as JSON; a discarded value when it is not JSON.
  core::json json() const;
};

class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Throws std::system_error (time-out, refused, TLS) or std::invalid_argument (bad URL).
  boost::asio::awaitable<HttpResponse> send(core::http::verb method, std::string url, core::Headers headers = {},
                                            std::string body = {});
  boost::asio::awaitable<HttpResponse> get(std::string url, std::string bearer = {});
  boost::asio::awaitable<HttpResponse> post_json(std::string url, core::json body, std::string bearer = {});

 private:
  std::chrono::milliseconds timeout_;
  boost::asio::ssl::context tls_;
};

}  // namespace devstack::backend::remote
