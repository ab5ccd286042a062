#include "http/server.h"

#include <array>
#include <chrono>

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/text.h"
#include "core/timed.h"
#include "http/listener_options.h"

namespace lintera {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

constexpr size_t bodyLimit = 1 << 20;
constexpr size_t headerLimit = 1 << 20;
constexpr auto acceptRetryPause = std::chrono::milliseconds(100);

Request toRequest(const http::request<http::string_body>& message, bool bodyTooLarge) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
  request.body = message.body();
  request.bodyTooLarge = bodyTooLarge;
  return request;
}

bool bodyForbidden(int status) { return status == 204 || status == 304 || (status >= 100 && status < 200); }

// An answer to HEAD carries the headers a GET would have, Content-Length included, and no
// body; an answer that can have no body (204, 304, 1xx) carries no Content-Length either.
http::response<http::string_body> toMessage(Response&& response, unsigned version, bool keepAlive, bool toHead) {
  http::response<http::string_body> message{static_cast<http::status>(response.status), version};
  for (const auto& [name, value] : response.headers) message.insert(name, value);
  message.keep_alive(keepAlive);
  if (!bodyForbidden(response.status)) {
    message.body() = std::move(response.body);
    message.prepare_payload();
  }
  if (toHead) message.body().clear();
  return message;
}

bool expectsContinue(const http::request<http::string_body>& message) {
  auto expect = message[http::field::expect];
  return equalIgnoringCase(expect, "100-continue");
}

// A connection that the program ends itself is ended in the orderly way (the client reads the
// whole answer), at the price of lingering closed for a while; every other one is dropped with a
// reset, so that none lingers on the port when the program ends (see serve).
void closeInOrder(tcp::socket& socket) {
  beast::error_code ignored;
  socket.set_option(asio::socket_base::linger(false, 0), ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

// Closing with unread bytes would reset the connection and could destroy the answer
// before the client reads it; so the rest of an oversized body is read and dropped.
asio::awaitable<void> drainBeforeClosing(beast::tcp_stream& stream) {
  closeInOrder(stream.socket());
  std::array<char, 16384> sink;
  stream.expires_after(std::chrono::seconds(5));
  for (;;) {
    auto [error, count] = co_await stream.async_read_some(asio::buffer(sink), nothrow);
    if (error) co_return;
  }
}

asio::awaitable<void> session(tcp::socket socket, const Router& router) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(headerLimit);
    parser.body_limit(boost::none);  // checked below, once the headers are all known
    auto [headerError, headerBytes] = co_await http::async_read_header(stream, buffer, parser, nothrow);
    if (headerError) {
      // The client closed its side: the close is its, and the orderly one lingers nowhere here.
      if (headerError == http::error::end_of_stream) closeInOrder(stream.socket());
      break;
    }
    // An announced oversized body is not read at all; a chunked one fails at the limit.
    bool tooLarge = parser.content_length() && *parser.content_length() > bodyLimit;
    if (!tooLarge) {
      if (expectsContinue(parser.get())) {
        static constexpr std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        auto [writeError, written] = co_await asio::async_write(stream, asio::buffer(goOn), nothrow);
        if (writeError) break;
      }
      parser.body_limit(bodyLimit);
      auto [bodyError, bodyBytes] = co_await http::async_read(stream, buffer, parser, nothrow);
      tooLarge = bodyError == http::error::body_limit;
      if (bodyError && !tooLarge) break;
    }

    const auto& message = parser.get();
    Request request = toRequest(message, tooLarge);
    Response response;
    if (const Handler* handler = router.find(request.path()))
      co_await (*handler)(request, response);
    else
      plainError(response, 404, "404 page not found");

    // After an oversized body the rest of the stream cannot be trusted to be a request.
    bool keepAlive = message.keep_alive() && !tooLarge;
    auto reply = toMessage(std::move(response), message.version(), keepAlive, message.method() == http::verb::head);
    auto [writeError, written] = co_await http::async_write(stream, reply, nothrow);
    if (writeError) break;
    if (tooLarge) {
      co_await drainBeforeClosing(stream);
      co_return;
    }
    if (!keepAlive) {
      closeInOrder(stream.socket());
      co_return;
    }
  }
}

}  // namespace

bool acceptEndsServing(const boost::system::error_code& error, bool listenerOpen) {
  return !listenerOpen || error == asio::error::operation_aborted || error == asio::error::bad_descriptor;
}

asio::awaitable<std::string> serve(tcp::acceptor& acceptor, const Router& router) {
  for (;;) {
    auto [error, socket] = co_await acceptor.async_accept(nothrow);
    if (error) {
      if (acceptEndsServing(error, acceptor.is_open())) co_return error.message();
      // Descriptors or memory running out, a connection reset before it was taken: all
      // pass. The pause gives open connections a moment to close and keeps a lasting
      // error from taking a core.
      co_await sleepFor(acceptRetryPause);
      continue;
    }
    // Windows keeps an exclusive port from being listened on again while a connection accepted on
    // it lingers after the program closed it first (TIME_WAIT, minutes): connections still open
    // when the program ends (a browser's keep-alive) are dropped with a reset instead.
    boost::system::error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
    spawnTask(acceptor.get_executor(), session(std::move(socket), router));
  }
}

tcp::acceptor openListener(const asio::any_io_executor& executor, const tcp::endpoint& endpoint,
                           boost::system::error_code& error) {
  tcp::acceptor acceptor(executor);
  acceptor.open(endpoint.protocol(), error);
  if (error) return acceptor;
  claimPortExclusively(acceptor);
  acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
  }
  return acceptor;
}

}  // namespace lintera
