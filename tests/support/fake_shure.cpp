
#include "support/fake_shure.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <string_view>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "drivers/shure/framing.h"

namespace lintera::testing {
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);
// Meter reports come this often whatever rate was asked for, so that tests need not wait a second.
constexpr auto sampleInterval = 50ms;
// A short pause after every write, so that separate writes tend to arrive in separate reads.
constexpr auto writeInterval = 1ms;
constexpr std::size_t textWidth = 31;

// Free text as receivers send it: padded with spaces to a fixed width when one is given, in braces.
std::string braced(const std::string& text, std::size_t width = 0) {
  std::string padded = text;
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return "{" + padded + "}";
}

std::string zeroPadded(int64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
  return text;
}

std::string frame(const std::string& content) { return "< " + content + " >"; }

std::string report(int ch, const std::string& property, const std::string& value) {
  return frame("REP " + std::to_string(ch) + " " + property + " " + value);
}

const std::string refusal = frame("REP ERR");

}  // namespace

struct FakeShure::Connection {
  explicit Connection(tcp::socket connected) : socket(std::move(connected)) {}
  tcp::socket socket;
  std::set<int> metered;  // channels that asked for SAMPLE frames
  std::deque<std::string> outbox;
  bool writing = false;
  bool closed = false;
};

FakeShure::FakeShure(FakeShureReceiver receiver)
    : keepRunning_(asio::make_work_guard(io_)), receiver_(std::move(receiver)) {
  openAcceptor();  // before the thread starts, so port() is known at once
  thread_ = std::thread([this] { io_.run(); });
}

FakeShure::~FakeShure() {
  io_.stop();
  thread_.join();
}

std::string FakeShure::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeShure::answerFrequencyWith(FrequencyAnswer answer) {
  std::lock_guard lock(mutex_);
  frequencyAnswer_ = answer;
}

void FakeShure::answerNamesWith(NameAnswer answer) {
  std::lock_guard lock(mutex_);
  nameAnswer_ = answer;
}

void FakeShure::deliver(Delivery delivery) {
  std::lock_guard lock(mutex_);
  delivery_ = delivery;
}

void FakeShure::refuseFullQuery(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseFullQuery_ = refuse;
}

void FakeShure::keepSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

template <typename Function>
void FakeShure::onLoop(Function function) {
  std::packaged_task<void()> task(std::move(function));
  auto done = task.get_future();
  asio::post(io_, [&task] { task(); });
  done.get();
}

void FakeShure::dropConnections() {
  onLoop([this] {
    auto open = connections_;
    for (const auto& connection : open) close(connection);
  });
}

void FakeShure::stopListening() {
  onLoop([this] {
    if (!acceptor_) return;
    acceptor_->close();
    acceptor_.reset();
    // Bound but not listening: connections are refused, and no other program can take the port meanwhile.
    portHolder_ = std::make_unique<tcp::socket>(io_);
    portHolder_->open(tcp::v4());
    portHolder_->set_option(tcp::socket::reuse_address(true));
    portHolder_->bind({asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)});
  });
}

void FakeShure::listenAgain() {
  onLoop([this] {
    if (!acceptor_) openAcceptor();
  });
}

std::vector<std::string> FakeShure::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

std::string FakeShure::receivedBytes() const {
  std::lock_guard lock(mutex_);
  return receivedBytes_;
}

int FakeShure::connectionsAccepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

int FakeShure::openConnections() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void FakeShure::openAcceptor() {
  auto acceptor = std::make_shared<tcp::acceptor>(io_);
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_));
  acceptor->open(endpoint.protocol());
  acceptor->set_option(tcp::acceptor::reuse_address(true));
  acceptor->bind(endpoint);
  acceptor->listen();
  if (port_ == 0) port_ = acceptor->local_endpoint().port();
  portHolder_.reset();
  acceptor_ = acceptor;
  asio::co_spawn(io_, accept(acceptor), asio::detached);
}

asio::awaitable<void> FakeShure::accept(std::shared_ptr<tcp::acceptor> acceptor) {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(nothrow);
    if (error) co_return;  // closed by stopListening
    socket.set_option(tcp::no_delay(true));
    auto connection = std::make_shared<Connection>(std::move(socket));
    connections_.insert(connection);
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
      ++open_;
    }
    asio::co_spawn(io_, session(connection), asio::detached);
    asio::co_spawn(io_, meter(connection), asio::detached);
  }
}

asio::awaitable<void> FakeShure::session(std::shared_ptr<Connection> connection) {
  shure::FrameScanner scanner;
  std::string raw;  // the frame being received, byte for byte from its "<"
  std::array<char, 1024> data;
  while (!connection->closed) {
    auto [error, count] = co_await connection->socket.async_read_some(asio::buffer(data), nothrow);
    if (error) break;
    std::string_view bytes(data.data(), count);
    {
      std::lock_guard lock(mutex_);
      receivedBytes_ += bytes;
    }
    for (char byte : bytes) {
      shure::FrameStep step = scanner.feed(byte);
      if (step == shure::FrameStep::tooLarge) raw.clear();
      if (step != shure::FrameStep::frame) {
        // Between frames only a "<" counts: it opens the next one.
        if (step == shure::FrameStep::more && (!raw.empty() || byte == '<')) raw += byte;
        continue;
      }
      raw += byte;
      Answer reply;
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(raw);
        reply = answer(shure::tokens(scanner.takeFrame()), connection->metered);
      }
      raw.clear();
      send(connection, reply.frames);
      if (reply.dropConnection) close(connection);
      if (connection->closed) break;
    }
  }
  close(connection);
}

asio::awaitable<void> FakeShure::meter(std::shared_ptr<Connection> connection) {
  asio::steady_timer timer(io_);
  while (!connection->closed) {
    timer.expires_after(sampleInterval);
    co_await timer.async_wait(nothrow);
    std::vector<std::string> frames;
    {
      std::lock_guard lock(mutex_);
      for (int ch : connection->metered) frames.push_back(sample(ch));
    }
    send(connection, frames);
  }
}

void FakeShure::send(const std::shared_ptr<Connection>& connection, const std::vector<std::string>& frames) {
  Delivery delivery;
  {
    std::lock_guard lock(mutex_);
    if (silent_) return;
    delivery = delivery_;
  }
  if (frames.empty() || connection->closed) return;
  auto& outbox = connection->outbox;
  switch (delivery) {
    case Delivery::framePerWrite:
      for (const auto& text : frames) outbox.push_back(text + "\r\n");
      break;
    case Delivery::answerPerWrite: {
      std::string all;
      for (const auto& text : frames) all += text;
      outbox.push_back(all);
      break;
    }
    case Delivery::splitFrames:
      for (const auto& text : frames) {
        outbox.push_back(text.substr(0, text.size() / 2));
        outbox.push_back(text.substr(text.size() / 2));
      }
      break;
  }
  if (connection->writing) return;
  connection->writing = true;
  asio::co_spawn(io_, write(connection), asio::detached);
}

asio::awaitable<void> FakeShure::write(std::shared_ptr<Connection> connection) {
  asio::steady_timer pause(io_);
  while (!connection->outbox.empty() && !connection->closed) {
    std::string bytes = std::move(connection->outbox.front());
    connection->outbox.pop_front();
    auto [error, written] = co_await asio::async_write(connection->socket, asio::buffer(bytes), nothrow);
    if (error) break;
    pause.expires_after(writeInterval);
    co_await pause.async_wait(nothrow);
  }
  connection->writing = false;
}

void FakeShure::close(const std::shared_ptr<Connection>& connection) {
  if (connection->closed) return;
  connection->closed = true;
  boost::system::error_code ignored;
  connection->socket.close(ignored);
  connections_.erase(connection);
  std::lock_guard lock(mutex_);
  --open_;
}

FakeShure::Answer FakeShure::answer(const std::vector<std::string>& words, std::set<int>& metered) {
  if (words.size() == 2 && words[0] == "GET") {
    const std::map<std::string, std::string> identity = {{"MODEL", receiver_.model},
                                                         {"DEVICE_ID", receiver_.deviceId},
                                                         {"RF_BAND", receiver_.band},
                                                         {"FW_VER", receiver_.firmware}};
    auto found = identity.find(words[1]);
    if (found == identity.end()) return {{refusal}};
    return {{frame("REP " + found->first + " " + braced(found->second, textWidth))}};
  }
  shure::ParsedInt number = words.size() >= 3 ? shure::atoi(words[1]) : shure::ParsedInt{0, false};
  if (!number.ok) return {{refusal}};
  int ch = static_cast<int>(number.value);
  if (words[0] == "GET") return answerGet(ch, words[2]);
  if (words[0] == "SET" && words.size() >= 4) return answerSet(ch, words[2], words, metered);
  return {{refusal}};
}

FakeShure::Answer FakeShure::answerGet(int ch, const std::string& property) const {
  // Channel 0 stands for every channel.
  bool everyChannel = ch == 0 && property == "ALL";
  if (everyChannel && refuseFullQuery_) return {{refusal}};
  Answer reports;
  for (const auto& [each, channel] : receiver_.channels) {
    if (each != ch && !everyChannel) continue;
    for (const auto& [name, value] : channelProperties(each))
      if (property == "ALL" || property == name) reports.frames.push_back(report(each, name, value));
  }
  if (reports.frames.empty()) return {{refusal}};
  return reports;
}

FakeShure::Answer FakeShure::answerSet(int ch, const std::string& property, const std::vector<std::string>& words,
                                       std::set<int>& metered) {
  if (!receiver_.channels.contains(ch)) return {{refusal}};
  FakeShureChannel& channel = receiver_.channels.at(ch);
  if (property == "METER_RATE") {
    if (shure::atoi(words[3]).value > 0) {
      metered.insert(ch);
    } else {
      metered.erase(ch);
    }
    return {{report(ch, property, words[3])}};
  }
  if (property == "FREQUENCY") {
    int64_t kHz = shure::atoi(words[3]).value;
    switch (frequencyAnswer_) {
      case FrequencyAnswer::echo:
        channel.freqKHz = kHz;
        return {{report(ch, property, zeroPadded(kHz, 7))}};
      case FrequencyAnswer::otherFrequency:
        return {{report(ch, property, zeroPadded(channel.freqKHz, 7))}};
      case FrequencyAnswer::refusal:
        return {{refusal}};
      case FrequencyAnswer::none:
        return {};
      case FrequencyAnswer::connectionDrop:
        return {{}, true};
      case FrequencyAnswer::groupChannelFirst:
        channel.freqKHz = kHz;
        channel.groupChannel = "--,--";
        return {{report(ch, "GROUP_CHANNEL", braced(channel.groupChannel)), report(ch, property, zeroPadded(kHz, 7))}};
    }
  }
  if (property == "CHAN_NAME") {
    switch (nameAnswer_) {
      case NameAnswer::echo:
        channel.name = shure::unbrace(words[3]);
        return {{report(ch, property, braced(channel.name, textWidth))}};
      case NameAnswer::refusal:
        return {{refusal}};
      case NameAnswer::none:
        return {};
    }
  }
  return {{refusal}};
}

std::vector<std::pair<std::string, std::string>> FakeShure::channelProperties(int ch) const {
  const FakeShureChannel& channel = receiver_.channels.at(ch);
  return {
      {"CHAN_NAME", braced(channel.name, textWidth)},
      {"FREQUENCY", zeroPadded(channel.freqKHz, 7)},
      {"GROUP_CHANNEL", braced(channel.groupChannel)},
      {"TX_MODEL", braced(channel.txModel)},
      {"TX_BATT_BARS", zeroPadded(channel.battBars, 3)},
      {"TX_BATT_MINS", zeroPadded(channel.battMinutes, 5)},
      {"RSSI", std::to_string(channel.antenna) + " " + zeroPadded(channel.rssi, 3)},
  };
}

std::string FakeShure::sample(int ch) const {
  const FakeShureChannel& channel = receiver_.channels.at(ch);
  return frame("SAMPLE " + std::to_string(ch) + " ALL " + zeroPadded(channel.audio, 3) + " 000 " +
               zeroPadded(channel.rssi, 3));
}

}  // namespace lintera::testing
