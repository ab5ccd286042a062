#include "support/fake_shure.h"

#include <chrono>
#include <limits>
#include <utility>

#include <boost/asio/ip/address_v4.hpp>

namespace lintera::testing {
namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// An SLX-D that names the antenna of its RSSI and tunes to anything on the 25 kHz step.
sim::ShureReceiver emulated(FakeShureReceiver fake) {
  sim::ShureDialect dialect = sim::dialectOf(sim::ShureFamily::slxd);
  dialect.rfNamesAntenna = true;
  dialect.tuning = sim::TuningReport::frequencyOnly;
  sim::ShureReceiver receiver{dialect,       std::move(fake.model), std::move(fake.deviceId), std::move(fake.band),
                              fake.firmware, 0,                     std::numeric_limits<int64_t>::max(), {}};
  for (auto& [ch, channel] : fake.channels)
    receiver.channels[ch] = {std::move(channel.name), channel.freqKHz,    std::move(channel.groupChannel),
                             std::move(channel.txModel), channel.battBars, channel.battMinutes,
                             channel.antenna,            channel.rssi - 120, channel.audio - 120};
  return receiver;
}

const sim::ShureServerOptions options{
    .delivery = sim::Delivery::framePerWrite,
    // So that separate writes tend to arrive in separate reads.
    .pauseAfterWrite = 1ms,
    // So that tests need not wait a second for meter reports.
    .fixedMeterInterval = 50ms,
};

sim::FrequencyAnswer emulatedAnswer(FrequencyAnswer answer) {
  switch (answer) {
    case FrequencyAnswer::echo:
    case FrequencyAnswer::groupChannelFirst:
      return sim::FrequencyAnswer::tune;
    case FrequencyAnswer::otherFrequency:
      return sim::FrequencyAnswer::stay;
    case FrequencyAnswer::refusal:
      return sim::FrequencyAnswer::refuse;
    case FrequencyAnswer::none:
      return sim::FrequencyAnswer::ignore;
    case FrequencyAnswer::connectionDrop:
      return sim::FrequencyAnswer::dropConnection;
  }
  return sim::FrequencyAnswer::tune;
}

sim::NameAnswer emulatedAnswer(NameAnswer answer) {
  switch (answer) {
    case NameAnswer::echo:
      return sim::NameAnswer::store;
    case NameAnswer::refusal:
      return sim::NameAnswer::refuse;
    case NameAnswer::none:
      return sim::NameAnswer::ignore;
  }
  return sim::NameAnswer::store;
}

template <typename Change>
void changeFaults(sim::ShureServer& server, Change change) {
  sim::Faults faults = server.faults();
  change(faults);
  server.setFaults(faults);
}

}  // namespace

FakeShure::FakeShure(FakeShureReceiver receiver) {
  sim::ShureHooks hooks{.received = [this](std::string_view bytes) { receivedBytes_ += bytes; },
                        .command = [this](const std::string& frame) { commands_.push_back(frame); }};
  server_ = loop_.run([&] {
    return std::make_unique<sim::ShureServer>(loop_.executor(),
                                              asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0),
                                              emulated(std::move(receiver)), options, std::move(hooks));
  });
  port_ = server_->endpoint().port();
}

FakeShure::~FakeShure() { loop_.stop(); }

std::string FakeShure::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeShure::answerFrequencyWith(FrequencyAnswer answer) {
  loop_.run([&] {
    sim::ShureReceiver& receiver = server_->receiver();
    receiver.frequencyAnswer = emulatedAnswer(answer);
    receiver.dialect.tuning = answer == FrequencyAnswer::groupChannelFirst ? sim::TuningReport::groupChannelFirst
                                                                            : sim::TuningReport::frequencyOnly;
  });
}

void FakeShure::answerNamesWith(NameAnswer answer) {
  loop_.run([&] { server_->receiver().nameAnswer = emulatedAnswer(answer); });
}

void FakeShure::deliver(Delivery delivery) {
  loop_.run([&] { server_->setDelivery(delivery); });
}

void FakeShure::refuseFullQuery(bool refuse) {
  loop_.run([&] { server_->receiver().refuseFullQuery = refuse; });
}

void FakeShure::keepSilent(bool silent) {
  loop_.run([&] { changeFaults(*server_, [&](sim::Faults& faults) { faults.silent = silent; }); });
}

void FakeShure::dropConnections() {
  loop_.run([&] { server_->dropConnections(); });
}

void FakeShure::stopListening() {
  loop_.run([&] { changeFaults(*server_, [](sim::Faults& faults) { faults.refuse = true; }); });
}

void FakeShure::listenAgain() {
  loop_.run([&] { changeFaults(*server_, [](sim::Faults& faults) { faults.refuse = false; }); });
}

std::vector<std::string> FakeShure::commands() const {
  return loop_.run([&] { return commands_; });
}

std::string FakeShure::receivedBytes() const {
  return loop_.run([&] { return receivedBytes_; });
}

int FakeShure::connectionsAccepted() const {
  return loop_.run([&] { return server_->connectionsAccepted(); });
}

int FakeShure::openConnections() const {
  return loop_.run([&] { return server_->openConnections(); });
}

}  // namespace lintera::testing
