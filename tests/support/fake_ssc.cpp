/*
 * Plays an SSC receiver over UDP, with the test's thread and the server's loop sharing its state.
 * Each datagram reaches answerTo on the loop, which records it and then answers with nothing, junk
 * or the emulator's reply; valuesNow supplies current values by path. Both take mutex_, as do the
 * setters that change the receiver, while faults and subscriptions belong to the server and are
 * reached through loop_.run. Never call loop_.run with mutex_ held: the loop may be waiting for
 * that mutex in a callback, and both would stop.
 */
#include "support/fake_ssc.h"

#include <utility>

#include <boost/asio/ip/address_v4.hpp>
#include <nlohmann/json.hpp>

namespace lintera::testing {
namespace asio = boost::asio;

namespace {

// A channel lists its kHz, name, RSSI, transmitter state, battery gauge and battery lifetime.
sim::SscReceiver stageReceiver() {
  return {.product = "EWDX2CHD",
          .name = "PALCO",
          .lowKHz = 470200,
          .highKHz = 1999000,
          .channels = {{548000, "VOX 1", -62.5, true, 80, 315}, {600000, "VOX 2", -71, false, 0, 0}}};
}

std::string junkDatagram(FakeSsc::Junk junk) {
  // Every kind carries a device name, so a program that took it in would show "JUNK".
  const std::string object = R"({"device":{"name":"JUNK"}})";
  switch (junk) {
    case FakeSsc::Junk::jsonArray:
      return "[" + object + "]";
    case FakeSsc::Junk::jsonString:
      // Built from a string, not parsed, so dump escapes the inner quotes and the datagram is one
      // JSON string that holds an object as text.
      return nlohmann::json(object).dump();
    case FakeSsc::Junk::oversized: {
      const std::string head = R"({"device":{"name":"JUNK"},"pad":")";
      const std::string tail = R"("})";
      // Padded to exactly 9000 bytes: the head has 33 and the tail 2, which leaves 8965 for the
      // filler.
      return head + std::string(9000 - head.size() - tail.size(), 'x') + tail;
    }
    case FakeSsc::Junk::notJson:
      // A parser that stops after the first complete object would accept this; one that reads to
      // the end refuses it.
      return object + "\x01\xff\xfe";
    case FakeSsc::Junk::error:
      // This is valid JSON, so only its content shows that it brings no receiver data.
      return R"({"osc":{"error":[{"device":{"identity":[404,{"desc":"not found"}]}}]}})";
    case FakeSsc::Junk::none:
      break;
  }
  return "";
}

}  // namespace

FakeSsc::FakeSsc() : FakeSsc(stageReceiver()) {}

// receiver_ is filled before the server exists, because a datagram may be answered as soon as the
// port is open.
FakeSsc::FakeSsc(sim::SscReceiver receiver, const asio::ip::udp::endpoint& where) : receiver_(std::move(receiver)) {
  server_ = loop_.run([&] {
    return std::make_unique<sim::SscServer>(
        loop_.executor(), where, [this](std::string_view datagram) { return answerTo(datagram); },
        [this](const nlohmann::json& paths) { return valuesNow(paths); });
  });
  port_ = server_->endpoint().port();
}

// Ends the callbacks before server_ is destroyed. The mutex and the receiver are declared ahead of
// loop_ and so outlive it.
FakeSsc::~FakeSsc() { loop_.stop(); }

std::string FakeSsc::address() const { return server_->endpoint().address().to_string() + ":" + std::to_string(port_); }

void FakeSsc::setSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void FakeSsc::setJunk(Junk junk) {
  std::lock_guard lock(mutex_);
  junk_ = junk;
}

void FakeSsc::setFrequencyAnswer(sim::SscFrequencyAnswer answer) {
  std::lock_guard lock(mutex_);
  receiver_.frequencyAnswer = answer;
}

void FakeSsc::setIgnoresSets(bool ignores) {
  std::lock_guard lock(mutex_);
  receiver_.ignoresSets = ignores;
}

void FakeSsc::setNameReplacement(std::optional<std::string> name) {
  std::lock_guard lock(mutex_);
  receiver_.nameReplacement = std::move(name);
}

void FakeSsc::setLatency(std::chrono::milliseconds latency) {
  // Changes only the delay and keeps the other faults. The server owns them, so the loop protects
  // them here, not mutex_.
  loop_.run([&] {
    sim::Faults faults = server_->faults();
    faults.delay = latency;
    server_->setFaults(faults);
  });
}

void FakeSsc::setSlowSets(int every, std::chrono::milliseconds late) {
  std::lock_guard lock(mutex_);
  receiver_.slowSetEvery = every;
  receiver_.slowSet = late;
  // The count starts afresh, so with every at 3 the third set after this call is the first late
  // one.
  receiver_.setsAnswered = 0;
}

void FakeSsc::setEchoesXid(bool echoes) {
  std::lock_guard lock(mutex_);
  receiver_.echoesXid = echoes;
}

void FakeSsc::setMetersBySubscriptionOnly(bool only) {
  std::lock_guard lock(mutex_);
  receiver_.metersBySubscriptionOnly = only;
}

void FakeSsc::setRssi(int ch, double dBm) {
  std::lock_guard lock(mutex_);
  // Channels count from 1, so channel 1 is element 0; a number outside the list throws
  // std::out_of_range.
  receiver_.channels.at(ch - 1).rssi = dBm;
}

std::size_t FakeSsc::notificationsSent() {
  return loop_.run([&] { return server_->notificationsSent(); });
}

void FakeSsc::endSubscriptions() {
  loop_.run([&] { server_->endSubscriptions(); });
}

void FakeSsc::setBattery(int ch, int gauge, int lifetime) {
  std::lock_guard lock(mutex_);
  sim::SscChannel& channel = receiver_.channels.at(ch - 1);
  channel.batteryGauge = gauge;
  channel.batteryLifetime = lifetime;
}

void FakeSsc::setTransmitterOn(int ch, bool on) {
  std::lock_guard lock(mutex_);
  sim::SscChannel& channel = receiver_.channels.at(ch - 1);
  channel.transmitterOn = on;
  // Overwrites the battery values, so setBattery must come after this call to have an effect.
  channel.batteryGauge = on ? 45 : 0;
  channel.batteryLifetime = on ? 170 : 0;
}

std::vector<std::string> FakeSsc::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t FakeSsc::receivedCount() const {
  std::lock_guard lock(mutex_);
  // Lets a test poll for new datagrams without copying them all.
  return received_.size();
}

sim::SscReply FakeSsc::answerTo(std::string_view datagram) {
  std::lock_guard lock(mutex_);
  // Recorded before anything else, so a test can see what was sent even to a silent receiver.
  received_.emplace_back(datagram);
  // Silence is checked first and wins over junk.
  if (silent_) return {};
  if (junk_ != Junk::none) return {junkDatagram(junk_), {}};
  return sim::respondSsc(receiver_, datagram);
}

nlohmann::json FakeSsc::valuesNow(const nlohmann::json& paths) {
  std::lock_guard lock(mutex_);
  // Keeps real values from getting out through subscriptions while the answers are withheld or
  // junk.
  if (silent_ || junk_ != Junk::none) return nlohmann::json::object();
  return sim::valuesAt(receiver_, paths);
}

// Null is a usual result on Linux, where ports below 1024 need a privilege by default.
std::unique_ptr<FakeSsc> fakeSscOnPort45(const std::string& address, sim::SscReceiver receiver) {
  try {
    return std::make_unique<FakeSsc>(std::move(receiver),
                                     asio::ip::udp::endpoint(asio::ip::make_address_v4(address), 45));
  } catch (const boost::system::system_error&) {
    return nullptr;
  }
}

}  // namespace lintera::testing
