/*
 * Sends one HTTP request per call over a fresh connection and returns status and body. send first
 * lets parse_url refuse unusable URLs, then resolves, connects, adds TLS for https and hands the
 * stream to exchange, which does the writing and reading for both kinds. get and post_json only
 * prepare headers and body for send. Redirects are not followed, and network errors leave as
 * exceptions.
 */
#include "backend/remote/http_client.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <openssl/err.h>

#include <stdexcept>

namespace devstack::backend::remote {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

constexpr std::size_t kMaxResponseBody = 8 * 1024 * 1024;

template <class Stream>
asio::awaitable<HttpResponse> exchange(Stream& stream, http::request<http::string_body>& request) {
  co_await http::async_write(stream, request, use_awaitable);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A body over the limit fails the read with an exception, so a huge answer cannot fill memory.
  parser.body_limit(kMaxResponseBody);
  co_await http::async_read(stream, buffer, parser, use_awaitable);
  auto& response = parser.get();
  co_return HttpResponse{static_cast<int>(response.result_int()), std::move(response.body())};
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(std::string(host), ec);
  return !ec && address.is_loopback();
}

Url parse_url(std::string_view url) {
  Url out;
  std::string_view rest;
  if (url.starts_with("https://")) {
    out.https = true;
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    throw std::invalid_argument("only http and https URLs are supported");
  }
  // The query stays in the target: localhost:8008/a?b=1 gives host localhost, port 8008 and target
  // /a?b=1.
  const auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    throw std::invalid_argument("URL needs a host and no user information");
  std::string_view port;
  if (authority.front() == '[') {
    // Brackets keep the colons of an IPv6 address apart from the port: [::1]:8008 gives host ::1
    // and port 8008.
    const auto close = authority.find(']');
    if (close == std::string_view::npos) throw std::invalid_argument("unterminated IPv6 address");
    out.host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') throw std::invalid_argument("bad port");
      port = authority.substr(close + 2);
    }
  } else {
    const auto colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (out.host.empty()) throw std::invalid_argument("URL needs a host");
  if (!port.empty() && (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos))
    throw std::invalid_argument("bad port");
  out.port = port.empty() ? (out.https ? "443" : "80") : std::string(port);
  if (!out.https && !is_loopback_host(out.host))
    throw std::invalid_argument("plain http is only allowed to loopback, use https for " + out.host);
  return out;
}

// Parses without exceptions; the discarded value fails is_object(), which is how callers catch a
// body that is not JSON.
core::json HttpResponse::json() const { return core::json::parse(body, nullptr, false); }

// The trust store is loaded once here, and the context serves every https request of this client.
HttpClient::HttpClient(std::chrono::milliseconds timeout) : timeout_(timeout), tls_(asio::ssl::context::tls_client) {
  tls_.set_default_verify_paths();
  tls_.set_verify_mode(asio::ssl::verify_peer);
}

asio::awaitable<HttpResponse> HttpClient::send(http::verb method, std::string url, core::Headers headers,
                                               std::string body) {
  const auto where = parse_url(url);
  auto executor = co_await asio::this_coro::executor;

  http::request<http::string_body> request{method, where.target, 11};
  request.set(http::field::host, where.host);
  request.set(http::field::user_agent, "velmora-backend");
  for (const auto& [name, value] : headers) request.set(name, value);
  // POST and PUT get a Content-Length even when the body is empty, since servers may refuse them
  // without one.
  if (!body.empty() || method == http::verb::post || method == http::verb::put) {
    request.body() = std::move(body);
    request.prepare_payload();
  }

  // One deadline over resolving, connecting and the whole exchange.
  beast::tcp_stream tcp_stream(executor);
  tcp_stream.expires_after(timeout_);
  tcp::resolver resolver(executor);
  // The stream's expiry does not reach the resolver, so a separate timer bounds the lookup.
  asio::steady_timer deadline(executor, timeout_);
  // A cancelled timer calls back with an error set; the resolver may be gone by then and must not
  // be touched.
  deadline.async_wait([&resolver](boost::system::error_code ec) {
    if (!ec) resolver.cancel();
  });
  const auto endpoints = co_await resolver.async_resolve(where.host, where.port, use_awaitable);
  co_await tcp_stream.async_connect(endpoints, use_awaitable);
  deadline.cancel();

  if (!where.https) {
    auto response = co_await exchange(tcp_stream, request);
    boost::system::error_code ignored;
    tcp_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return response;
  }
  beast::ssl_stream<beast::tcp_stream> tls(std::move(tcp_stream), tls_);
  // Parsing serves only to tell a name from an address: the error is set when the host is a name.
  boost::system::error_code not_an_address;
  asio::ip::make_address(where.host, not_an_address);
  // Server name indication carries host names only, never addresses (RFC 6066).
  if (not_an_address && !SSL_set_tlsext_host_name(tls.native_handle(), where.host.c_str()))
    throw boost::system::system_error(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
  // verify_peer alone accepts a valid certificate for any host; this also ties it to the requested
  // name, and must be set before the handshake that uses it.
  tls.set_verify_callback(asio::ssl::host_name_verification(where.host));
  co_await tls.async_handshake(asio::ssl::stream_base::client, use_awaitable);
  co_return co_await exchange(tls, request);
}

asio::awaitable<HttpResponse> HttpClient::get(std::string url, std::string bearer) {
  core::Headers headers;
  // An empty bearer means an anonymous request, with no Authorization header.
  if (!bearer.empty()) headers["Authorization"] = "Bearer " + bearer;
  co_return co_await send(http::verb::get, std::move(url), std::move(headers));
}

asio::awaitable<HttpResponse> HttpClient::post_json(std::string url, core::json body, std::string bearer) {
  core::Headers headers{{"Content-Type", "application/json"}};
  if (!bearer.empty()) headers["Authorization"] = "Bearer " + bearer;
  co_return co_await send(http::verb::post, std::move(url), std::move(headers), body.dump());
}

}  // namespace devstack::backend::remote
