/*
 * Runs an emulated receiver on its own loop and lets a test steer and question it from outside.
 * The server, its receiver and the two records are touched only on the loop: the hooks fill the
 * records there, and the public methods reach them through loop_.run, which hands back the result.
 * A new control must take the same way, or it would race with the hooks. The port and address are
 * fixed in the constructor and can be read directly.
 */
#include "support/fake_shure.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include <boost/system/system_error.hpp>

namespace lintera::testing {
using namespace std::chrono_literals;

// Starts from the emulator's SLX-D dialect and changes two of its traits.
sim::ShureReceiver scriptedShure(std::string model, std::string deviceId, std::string band, std::string firmware) {
  sim::ShureDialect dialect = sim::dialectOf(sim::ShureFamily::slxd);
  dialect.rfNamesAntenna = true;
  dialect.tuning = sim::TuningReport::frequencyOnly;
  // Tunes to anything on the 25 kHz step.
  return {dialect,
          std::move(model),
          std::move(deviceId),
          std::move(band),
          std::move(firmware),
          0,
          std::numeric_limits<int64_t>::max(),
          {}};
}

// A const at namespace scope is private to its file by default; the header's extern declaration
// makes this one visible to the tests.
const sim::ShureServerOptions scriptedDelivery{
    .delivery = sim::Delivery::framePerWrite,
    .pauseAfterWrite = 1ms,
    .fixedMeterInterval = 50ms,
};

FakeShure::FakeShure(sim::ShureReceiver receiver, sim::ShureServerOptions options, boost::asio::ip::tcp::endpoint where,
                     sim::Faults faults) {
  // Both hooks hold this, so the object must stay where it is; the deleted copy operations also
  // rule out moves.
  sim::ShureHooks hooks{.received = [this](std::string_view bytes) { receivedBytes_ += bytes; },
                        .command = [this](const std::string& frame) { commands_.push_back(frame); }};
  // The server is created on the loop that will serve it. The lambda may refer to the
  // constructor's locals because run returns only with its result.
  server_ = loop_.run([&] {
    return std::make_unique<sim::ShureServer>(loop_.executor(), where, std::move(receiver), options, std::move(hooks),
                                              faults);
  });
  // With port 0 requested, the system's choice is known only from the bound endpoint, so the
  // address is put together here.
  port_ = server_->endpoint().port();
  address_ = where.address().to_string() + ":" + std::to_string(port_);
}

// The records are declared last and so destroyed first, while the hooks still point at them; the
// loop must stop before that.
FakeShure::~FakeShure() { loop_.stop(); }

// Copies the current faults, changes some and puts all back in one turn of the loop, so a silent
// receiver stays silent when it also stops listening.
template <typename Change>
void FakeShure::changeFaults(Change change) {
  loop_.run([&] {
    sim::Faults faults = server_->faults();
    change(faults);
    server_->setFaults(faults);
  });
}

void FakeShure::answerFrequencyWith(sim::FrequencyAnswer answer, sim::TuningReport report) {
  // Both settings change in one turn, so no command is answered with one new and one old.
  loop_.run([&] {
    sim::ShureReceiver& receiver = server_->receiver();
    receiver.frequencyAnswer = answer;
    receiver.dialect.tuning = report;
  });
}

void FakeShure::answerNamesWith(sim::NameAnswer answer) {
  loop_.run([&] { server_->receiver().nameAnswer = answer; });
}

void FakeShure::deliver(sim::Delivery delivery) {
  loop_.run([&] { server_->setDelivery(delivery); });
}

void FakeShure::refuseFullQuery(bool refuse) {
  loop_.run([&] { server_->receiver().refuseFullQuery = refuse; });
}

void FakeShure::keepSilent(bool silent) {
  changeFaults([&](sim::Faults& faults) { faults.silent = silent; });
}

void FakeShure::processEachCommandIn(std::chrono::milliseconds processing) {
  changeFaults([&](sim::Faults& faults) { faults.processing = processing; });
}

void FakeShure::dropConnections() {
  loop_.run([&] { server_->dropConnections(); });
}

void FakeShure::stopListening() {
  changeFaults([](sim::Faults& faults) { faults.refuse = true; });
}

void FakeShure::listenAgain() {
  changeFaults([](sim::Faults& faults) { faults.refuse = false; });
}

std::vector<std::string> FakeShure::commands() const {
  // The copy is made on the loop, so later commands do not alter the caller's list.
  return loop_.run([&] { return commands_; });
}

std::ptrdiff_t FakeShure::timesReceived(const std::string& command) const {
  auto all = commands();
  // Whole frames are compared, so the brackets and spacing must match exactly.
  return std::count(all.begin(), all.end(), command);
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

int FakeShure::refusals() const {
  return loop_.run([&] { return server_->refusalsSent(); });
}

// The constructor's system_error becomes null, so a test can skip or choose another address. An
// address text that does not parse ends the same way.
std::unique_ptr<FakeShure> fakeShureOnPort2202(const std::string& address, sim::ShureReceiver receiver,
                                               sim::Faults faults) {
  try {
    return std::make_unique<FakeShure>(std::move(receiver), scriptedDelivery,
                                       boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4(address), 2202),
                                       faults);
  } catch (const boost::system::system_error&) {
    return nullptr;
  }
}

}  // namespace lintera::testing
