// WebSocket hook: a role accepts an upgrade and receives the messages of that connection.
#pragma once

#include "http.hpp"

#include <memory>
#include <string>
#include <variant>

namespace devstack::core {

// The server side of one open WebSocket, given to the handler. All calls on the io_context thread.
class WebSocketPeer {
 public:
  virtual ~WebSocketPeer() = default;
  virtual void send_text(std::string message) = 0;
  virtual void send_binary(std::string message) = 0;
  // Close with a status code (1000 normal, 1008 policy violation, ...) and a reason text.
  virtual void close(unsigned short code, std::string reason) = 0;
};

class WebSocketHandler {
 public:
  virtual ~WebSocketHandler() = default;
  virtual void on_open(std::shared_ptr<WebSocketPeer> peer) = 0;
  virtual void on_message(const std::string& data, bool binary) { (void)data; (void)binary; }
  virtual void on_close() {}
};

using WebSocketAcceptResult = std::variant<Response, std::shared_ptr<WebSocketHandler>>;
using WebSocketAccept = std::function<WebSocketAcceptResult(Request&)>;

}  // namespace devstack::core
