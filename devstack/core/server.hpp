// HTTP/1.1 + WebSocket listener on 127.0.0.1 (never another interface). One session per
// connection; keep-alive; body limit chosen per route after the header is read.
#pragma once

#include "router.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

namespace devstack::core {

class Server {
 public:
  Server(boost::asio::io_context& io, const Router& router);
  // Binds 127.0.0.1:port (0 = any free port) and starts accepting. Returns the bound port.
  std::uint16_t listen(std::uint16_t port);
  void stop();

 private:
  void accept();
  boost::asio::io_context& io_;
  const Router& router_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace devstack::core
