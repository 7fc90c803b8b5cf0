// HTTP/1.1 + WebSocket listener on 127.0.0.1 (never another interface). One session per
// connection; keep-alive; body limit chosen per route after the header is read.
#pragma once

#include "router.hpp"
#include "session.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>

namespace devstack::core {

struct ServerLimits {
  SessionLimits session;
  // Open connections (HTTP and WebSocket) at most; more are closed at once. Stays well below
  // the usual 1024 open files, so the database and logs keep theirs.
  std::size_t max_connections = 512;
  // After a failed accept (e.g. out of file descriptors) wait this long before the next one,
  // instead of spinning on the same error.
  std::chrono::milliseconds accept_retry = std::chrono::milliseconds(100);
};

class Server {
 public:
  Server(boost::asio::io_context& io, const Router& router, ServerLimits limits = {});
  // Binds 127.0.0.1:port (0 = any free port) and starts accepting. Returns the bound port.
  std::uint16_t listen(std::uint16_t port);
  void stop();
  std::size_t connections() const { return *open_; }

 private:
  void accept();
  boost::asio::io_context& io_;
  const Router& router_;
  ServerLimits limits_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  // Shared with the sessions' slots, which may outlive the server during shutdown.
  std::shared_ptr<std::size_t> open_ = std::make_shared<std::size_t>(0);
};

}  // namespace devstack::core
