// One HTTP/1.1 connection (and, after an upgrade, one WebSocket) over any Beast stream. The
// server uses TCP sockets; tests use beast::test::stream. Header-only so both can instantiate it.
#pragma once

#include "log.hpp"
#include "router.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <limits>
#include <memory>
#include <optional>

namespace devstack::core {

namespace beast = boost::beast;

// Time-outs of one connection (they apply to TCP streams; test streams have no clock).
struct SessionLimits {
  // Waiting for the next request on a kept-alive connection, and reading its header.
  std::chrono::milliseconds idle = std::chrono::seconds(60);
  // Reading one request body or writing one answer (50 MiB over loopback takes well under this).
  std::chrono::milliseconds transfer = std::chrono::seconds(120);
};

namespace detail {
// Satisfied by streams with Beast's deadline calls, such as tcp_stream. The `if constexpr` checks
// below leave the timer code out for the others.
template <class Stream>
concept TimedStream = requires(Stream& s) { s.expires_after(std::chrono::seconds(1)); s.expires_never(); };
}  // namespace detail

// Runs a read loop that feeds the handler, beside a queue that sends outgoing messages one at a
// time, since a Beast WebSocket stream allows a single pending write. Each asynchronous callback
// holds a shared_ptr to the session, so it must be created by make_shared and lives as long as an
// operation is pending. There is no locking: calls have to come from the context that runs the
// stream.
template <class Stream>
class WebSocketSession : public WebSocketPeer, public std::enable_shared_from_this<WebSocketSession<Stream>> {
 public:
  WebSocketSession(Stream stream, std::shared_ptr<WebSocketHandler> handler, std::shared_ptr<void> slot = {})
      : ws_(std::move(stream)), handler_(std::move(handler)), slot_(std::move(slot)) {}

  template <class Body>
  void start(http::request<Body> upgrade) {
    if constexpr (detail::TimedStream<Stream>) {
      // The WebSocket keeps its own idle time-out with pings; the HTTP deadline must not end it.
      ws_.next_layer().expires_never();
      ws_.set_option(beast::websocket::stream_base::timeout::suggested(beast::role_type::server));
    }
    ws_.set_option(beast::websocket::stream_base::decorator([](beast::websocket::response_type& res) {
      res.set(http::field::server, "velmora-devstack");
    }));
    ws_.async_accept(upgrade, [self = this->shared_from_this()](beast::error_code ec) {
      // A failed handshake leads to on_close without on_open having run, so a handler must cope
      // with that order.
      if (ec) return self->closed();
      // Reading starts after on_open returns, so no message can arrive before it.
      self->handler_->on_open(self);
      self->read();
    });
  }

  void send_text(std::string message) override { queue(std::move(message), false); }
  void send_binary(std::string message) override { queue(std::move(message), true); }
  // Messages queued earlier still go out first, because flush sends the close frame only once the
  // queue is empty; queue drops later ones. If a write is running, its completion calls flush.
  void close(unsigned short code, std::string reason) override {
    close_ = beast::websocket::close_reason(static_cast<beast::websocket::close_code>(code), reason);
    if (!writing_) flush();
  }

 private:
  struct Out { std::string data; bool binary; };

  void queue(std::string data, bool binary) {
    if (close_ || ended_) return;
    out_.push_back({std::move(data), binary});
    if (!writing_) flush();
  }

  // Starts the next write, or the close once nothing is left. Must be called only while writing_
  // is false.
  void flush() {
    if (ended_) return;
    if (out_.empty()) {
      if (close_ && !close_sent_) {
        close_sent_ = true;
        writing_ = true;
        // on_close is not called here: closing makes the pending read fail, and that path reports
        // it.
        ws_.async_close(*close_, [self = this->shared_from_this()](beast::error_code) { self->writing_ = false; });
      }
      return;
    }
    writing_ = true;
    ws_.binary(out_.front().binary);
    // The buffer points into the front element, which therefore stays queued until the write
    // completes. Appending to a deque leaves references to its elements valid, so queue may add
    // more meanwhile.
    ws_.async_write(boost::asio::buffer(out_.front().data),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      if (ec) return self->closed();
                      self->out_.pop_front();
                      self->flush();
                    });
  }

  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->closed();
      std::string data = beast::buffers_to_string(self->buffer_.data());
      // async_read appends to the buffer, so without this the next message would arrive behind the
      // old one.
      self->buffer_.consume(self->buffer_.size());
      // got_text describes the message just read, so it has to be asked before the next read
      // starts.
      self->handler_->on_message(data, !self->ws_.got_text());
      self->read();
    });
  }

  // A failing read and a failing write can both get here; ended_ lets on_close run only once.
  void closed() {
    if (ended_) return;
    ended_ = true;
    handler_->on_close();
  }

  beast::websocket::stream<Stream> ws_;
  std::shared_ptr<WebSocketHandler> handler_;
  beast::flat_buffer buffer_;
  std::deque<Out> out_;
  std::optional<beast::websocket::close_reason> close_;
  // writing_ covers a message write or the close in progress, close_sent_ keeps the close from
  // starting twice, and ended_ stops further output after a failure.
  bool writing_ = false, close_sent_ = false, ended_ = false;
  std::shared_ptr<void> slot_;  // the server's connection count, released with the session
};

// Serves requests strictly in turn: read_header, on_header, the body read, on_request, write, then
// read_header again while keep_alive_ holds. Each callback carries a shared_ptr to the session, so
// once a step starts no further operation the last reference goes and the stream is destroyed with
// it. An accepted upgrade leaves this cycle and hands the stream to a WebSocketSession.
template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
 public:
  // `slot` is held for the life of the connection (the server counts connections by it).
  HttpSession(Stream stream, const Router& router, SessionLimits limits = {}, std::shared_ptr<void> slot = {})
      : stream_(std::move(stream)), router_(router), limits_(limits), slot_(std::move(slot)) {}
  // pending_ is cleared on resolving, so one still set here belongs to an answer that was not
  // delivered.
  ~HttpSession() {
    if (pending_) pending_->abandon();
  }

  void start() { read_header(); }

 private:
  void read_header() {
    // A Beast parser handles a single message, so each request needs a fresh one. buffer_ is kept,
    // because it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(64 * 1024);
    // The parser's own default (1 MiB) would fail the header of any larger request before the
    // route's limit is known; on_header sets the real one.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    deadline(limits_.idle);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->shutdown();
                              self->on_header();
                            });
  }

  void on_header() {
    auto& header = parser_->get();
    std::string_view target(header.target().data(), header.target().size());
    if (beast::websocket::is_upgrade(header) && router_.is_websocket_route(target)) {
      // Finishes the message before on_upgrade takes it out of the parser. An upgrade request for
      // a path without a WebSocket route goes on below as plain HTTP.
      http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->shutdown();
        self->on_upgrade();
      });
      return;
    }
    std::size_t limit = router_.body_limit(header.method(), target);
    auto length = parser_->content_length();
    if (length && *length > limit) {
      // Refuse before reading: the body is never buffered, and the connection ends after the answer.
      Request request = make_request();
      Response r = to_response(Error(ErrorKind::too_large, "Request body too large"), router_.family_for(request.path));
      router_.apply_cors(request, r);
      keep_alive_ = false;
      return write(std::move(r), request.method);
    }
    // A chunked body declares no length and passes the check above, so the parser enforces the
    // limit while reading and reports error::body_limit.
    parser_->body_limit(limit);
    deadline(limits_.transfer);
    http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) {
        Request request = self->make_request();
        Response r = to_response(Error(ErrorKind::too_large, "Request body too large"),
                                 self->router_.family_for(request.path));
        self->router_.apply_cors(request, r);
        // Part of the body is still unread on the connection, so it cannot carry another request.
        self->keep_alive_ = false;
        return self->write(std::move(r), request.method);
      }
      if (ec) return self->shutdown();
      self->on_request();
    });
  }

  // Copies the request head and leaves the body empty, so it can be used as soon as the header is
  // parsed. "/a?b=1" gives the path "/a" and the query "b=1"; without a '?' the path is the whole
  // target. Of two headers with the same name, the later value stays.
  Request make_request() {
    auto& m = parser_->get();
    Request r;
    r.method = m.method();
    r.target = std::string(m.target());
    auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = parse_query(std::string_view(r.target).substr(q + 1));
    for (auto& field : m) r.headers[std::string(field.name_string())] = std::string(field.value());
    return r;
  }

  void on_request() {
    keep_alive_ = parser_->get().keep_alive();
    Request request = make_request();
    request.body = std::move(parser_->get().body());
    spdlog::debug("{} {}", std::string(http::to_string(request.method)), safe_target(request.target));
    Reply reply = router_.handle(request);
    if (reply.immediate()) return write(std::move(reply.response()), request.method);
    // A long-poll waits as long as its handler decides; the client may be silent meanwhile.
    if constexpr (detail::TimedStream<Stream>) stream_.expires_never();
    pending_ = reply.deferred();
    // The callback owns the session and the request, because both are needed when the answer
    // comes, long after on_request has returned.
    pending_->on_resolve([self = this->shared_from_this(), request = std::move(request)](Response r) mutable {
      // Cleared first, so that the destructor does not abandon an answer already given.
      self->pending_.reset();
      self->router_.apply_cors(request, r);
      self->write(std::move(r), request.method);
    });
  }

  void on_upgrade() {
    Request request = make_request();
    auto result = router_.handle_upgrade(request);
    if (auto* refusal = std::get_if<Response>(&result)) {
      router_.apply_cors(request, *refusal);
      keep_alive_ = false;
      return write(std::move(*refusal), request.method);
    }
    // Stream and slot move on together, so the connection stays counted while the WebSocket lives.
    // This session must not use stream_ afterwards; it starts nothing more and ends when the
    // callback returns.
    auto ws = std::make_shared<WebSocketSession<Stream>>(
        std::move(stream_), std::get<std::shared_ptr<WebSocketHandler>>(result), std::move(slot_));
    ws->start(parser_->release());
  }

  void write(Response r, http::verb method) {
    auto res = std::make_shared<http::response<http::string_body>>(r.status, 11);
    res->set(http::field::server, "velmora-devstack");
    if (!r.content_type.empty()) res->set(http::field::content_type, r.content_type);
    // insert keeps repeated names, where set would replace the earlier one.
    for (auto& [k, v] : r.headers) res->insert(k, v);
    // Set after the loop, so it overrides a Cache-Control among the response's own headers.
    res->set(http::field::cache_control, "no-store");
    res->body() = std::move(r.body);
    res->keep_alive(keep_alive_);
    // Derives Content-Length from the body, so the body must be in place by now.
    res->prepare_payload();
    deadline(limits_.transfer);
    // async_write reads from the message until it completes; capturing res keeps it alive that
    // long.
    http::async_write(stream_, *res, [self = this->shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec || !self->keep_alive_) return self->shutdown();
      self->read_header();
    });
  }

  void deadline(std::chrono::milliseconds after) {
    if constexpr (detail::TimedStream<Stream>) stream_.expires_after(after);
  }

  void shutdown() {
    beast::error_code ec;
    if constexpr (requires { beast::get_lowest_layer(stream_).socket(); }) {
      // Ends only the sending side, after the answer has been written; the socket itself closes
      // with the session. The error is ignored because the peer may be gone already.
      beast::get_lowest_layer(stream_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
    } else {
      stream_.close();
    }
  }

  Stream stream_;
  // Held by reference, so the router must outlive every session.
  const Router& router_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Deferred> pending_;
  bool keep_alive_ = true;
  SessionLimits limits_;
  std::shared_ptr<void> slot_;
};

}  // namespace devstack::core
