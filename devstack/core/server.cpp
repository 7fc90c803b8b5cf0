#include "server.hpp"

#include "session.hpp"

#include <boost/asio/ip/address_v4.hpp>

namespace devstack::core {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Server::Server(asio::io_context& io, const Router& router) : io_(io), router_(router), acceptor_(io) {}

std::uint16_t Server::listen(std::uint16_t port) {
  // Loopback only: this program has development passwords and no TLS.
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  accept();
  return acceptor_.local_endpoint().port();
}

void Server::stop() {
  beast::error_code ec;
  acceptor_.close(ec);
}

void Server::accept() {
  acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), router_)->start();
    }
    accept();
  });
}

}  // namespace devstack::core
