/*
 * Accepts TCP connections on loopback and starts an HttpSession for each one below the connection
 * cap. One accept is outstanding at a time, and its handler starts the next, at once or after a
 * delay when accepting failed. These handlers capture `this`, so the Server must outlive them.
 */
#include "server.hpp"

#include "log.hpp"

#include <boost/asio/ip/address_v4.hpp>

namespace devstack::core {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Server::Server(asio::io_context& io, const Router& router, ServerLimits limits)
    : io_(io), router_(router), limits_(limits), acceptor_(io), retry_(io) {}

std::uint16_t Server::listen(std::uint16_t port) {
  // Loopback only: this program has development passwords and no TLS.
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  acceptor_.open(endpoint.protocol());
  // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  accept();
  return acceptor_.local_endpoint().port();
}

void Server::stop() {
  beast::error_code ec;
  acceptor_.close(ec);
  retry_.cancel();
}

void Server::accept() {
  acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
    // Closing the acceptor still completes the pending accept; returning here ends the chain.
    if (!acceptor_.is_open()) return;
    if (ec) {
      spdlog::warn("accept failed: {}", ec.message());
      retry_.expires_after(limits_.accept_retry);
      retry_.async_wait([this](beast::error_code wait_ec) {
        if (!wait_ec && acceptor_.is_open()) accept();
      });
      return;
    }
    if (*open_ >= limits_.max_connections) {
      socket.close(ec);  // over the cap: refused before any byte is read
      return accept();
    }
    socket.set_option(tcp::no_delay(true), ec);
    ++*open_;
    // The pointer is null, but its deleter still runs when the last copy goes, lowering the count
    // exactly once per connection.
    std::shared_ptr<void> slot(nullptr, [open = open_](void*) { --*open; });
    std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), router_, limits_.session,
                                                     std::move(slot))
        ->start();
    accept();
  });
}

}  // namespace devstack::core
