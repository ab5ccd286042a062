#include "drivers/ew_g/ew_g_driver.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/nothrow.h"
#include "core/stop_signal.h"
#include "core/timed.h"
#include "core/units.h"
#include "drivers/receiver_lookup.h"
#include "protocol/ew_g/records.h"
#include "protocol/name_cleaning.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;

namespace {

constexpr const char* frequencyKey = "frequency";
constexpr const char* nameKey = "name";
// The receivers take names of up to eight characters, as the other families do.
constexpr size_t longestName = 8;

int64_t toMs(Duration duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }

std::string silenceText() {
  return "sem resposta na porta UDP 53212 · confira os ajustes de rede do receptor (no G3 e no EM 2000, firmware "
         "1.7.0 ou mais recente)";
}

std::string bandsText(const std::vector<ewg::RfBand>& bands) {
  std::string text;
  for (const auto& band : bands)
    text += (text.empty() ? "" : ", ") + megahertz(double(band.minKHz)) + " a " + megahertz(double(band.maxKHz)) +
            " MHz em passos de " + std::to_string(band.stepKHz) + " kHz";
  return text;
}

}  // namespace

EwgDriver::EwgDriver(asio::any_io_executor executor, EwgTiming timing, std::shared_ptr<SharedUdpPort> port)
    : executor_(executor), timing_(timing), port_(std::move(port)), ticker_(executor), waiters_(executor) {}

asio::awaitable<void> EwgDriver::run(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  startedMs_ = steadyMs();
  traffic_ = dev->traffic;
  auto endpoint = co_await lookUpReceiver(*dev, timing_.lookupTimeout, 3 * timing_.tick);
  if (!endpoint) co_return;
  receiver_ = *endpoint;
  auto listening = port_->listen(receiver_.address(),
                                 [this, dev](std::string_view datagram) { receive(*dev, datagram); });
  co_await (keepInTouch(dev) || dev->stop->wait());
}

asio::awaitable<void> EwgDriver::keepInTouch(std::shared_ptr<Device> dev) {
  for (;;) {
    co_await look(*dev);
    ticker_.expires_after(timing_.tick);
    co_await ticker_.async_wait(nothrow);  // cancelled by wake: look at once
  }
}

// The push is renewed before it lapses (at every look while the receiver is silent), and the
// configuration asked for until it comes. Nothing is heard while another program holds the port.
asio::awaitable<void> EwgDriver::look(Device& dev) {
  if (auto why = port_->unavailable()) {
    dev.Online = false;
    dev.Err = *why;
    waitingSinceMs_ = steadyMs();
    pushedMs_.reset();
    configWanted_ = true;
    co_return;
  }
  markSilence(dev);
  bool changeWaits = false;
  waiters_.forEach([&](const auto&) { changeWaits = true; });
  // The limits first: answered in order, they are known once the configuration is. Its answer
  // would show the old value while a change is on its way.
  bool askConfiguration = configWanted_ && !changeWaits;
  if (askConfiguration) {
    if (bands_.empty()) co_await send(ewg::commandRecord("RfConfig"));
    co_await send(ewg::configurationRequest());
  }
  // A push asked for once replaces the one before: the cyclic push is asked for again after it.
  int64_t now = steadyMs();
  auto lifetime = std::max(timing_.pushLifetime, std::chrono::seconds(1));
  if (askConfiguration || !dev.Online || !pushedMs_ || now - *pushedMs_ >= toMs(lifetime) / 2) {
    pushedMs_ = now;
    co_await send(ewg::pushRecord(lifetime, timing_.meterCycle));
  }
}

void EwgDriver::markSilence(Device& dev) {
  int64_t now = steadyMs();
  if (dev.Online) {
    if (std::chrono::milliseconds(now - dev.HeardMs) <= timing_.silenceLimit) return;
    dev.Online = false;
    dev.Err = silenceText();
    traffic_->connectionLost();
    // The push lapsed with the silence; it and the configuration are asked for again.
    pushedMs_.reset();
    configWanted_ = true;
    return;
  }
  bool waitedLong = std::chrono::milliseconds(now - std::max(waitingSinceMs_, startedMs_)) > timing_.silenceLimit;
  dev.Err = waitedLong ? silenceText() : "";
}

void EwgDriver::wake() { ticker_.cancel(); }

void EwgDriver::receive(Device& dev, std::string_view datagram) {
  ewg::isCyclic(datagram) ? traffic_->meterReport(datagram) : traffic_->received(datagram);
  ewg::handleDatagram(dev, datagram, timing_.wallClock(), signs_, *this);
}

asio::awaitable<Error> EwgDriver::send(std::string datagram) {
  datagram.starts_with("Push ") ? traffic_->meterAsked() : traffic_->sent(datagram);
  co_return co_await port_->send(std::move(datagram), receiver_);
}

void EwgDriver::seenName(const std::string& name) { settle(nameKey, name); }

void EwgDriver::seenFrequency(int64_t kHz) {
  configWanted_ = false;
  settle(frequencyKey, std::to_string(kHz));
}

// A value the receiver shows settles the change that asked for it; else it is the late answer
// of an earlier change, or tells where a pending change went.
void EwgDriver::settle(const std::string& key, const std::string& value) {
  forgetOldChanges();
  bool settled = false;
  waiters_.resolveWhere(
      [&](const auto& waiter) {
        settled = settled || (waiter.key == key && waiter.extra.asked == value);
        return waiter.key == key && waiter.extra.asked == value;
      },
      [](const auto&) { return Outcome{}; });
  if (settled) return;
  // Its echo and the configuration pushed after it both show it: neither tells where a later change went.
  auto late = std::find_if(late_.begin(), late_.end(),
                           [&](const LateChange& change) { return change.key == key && change.asked == value; });
  if (late != late_.end()) {
    late->answered = true;
    traffic_->lateAnswer();
    return;
  }
  waiters_.resolveWhere(
      [&](auto& waiter) {
        if (waiter.key == key && waiter.extra.before != value) waiter.extra.lastSeen = value;
        return false;
      },
      [](const auto&) { return Outcome{}; });
}

// The receiver answers in order, one error per request: an error is the answer to the oldest
// change not answered yet. An unknown keyword answers a query this firmware lacks, never a change.
void EwgDriver::refused(const ewg::ReceiverError& error) {
  if (error.code == ewg::unknownKeyword) return;
  forgetOldChanges();
  auto unanswered = std::find_if(late_.begin(), late_.end(), [](const LateChange& late) { return !late.answered; });
  if (unanswered != late_.end()) {
    late_.erase(unanswered);
    traffic_->lateAnswer();
    return;
  }
  int64_t oldest = std::numeric_limits<int64_t>::max();
  waiters_.forEach([&](const auto& waiter) { oldest = std::min(oldest, waiter.extra.sentMs); });
  bool taken = false;
  waiters_.resolveWhere(
      [&](const auto& waiter) {
        if (taken || waiter.extra.sentMs != oldest) return false;
        taken = true;
        return true;
      },
      [&](const auto&) { return Outcome{error}; });
}

void EwgDriver::forgetOldChanges() {
  int64_t now = steadyMs();
  std::erase_if(late_, [&](const LateChange& late) { return now - late.sentMs > toMs(timing_.lateAnswerLimit); });
}

void EwgDriver::configCount(int count) {
  // Changed on the front panel or by other software: its configuration is read again.
  if (configCount_ && *configCount_ != count) configWanted_ = true;
  configCount_ = count;
}

void EwgDriver::limits(const std::vector<ewg::RfBand>& bands) { bands_ = bands; }

asio::awaitable<EwgDriver::CommandEnd> EwgDriver::command(const char* key, Awaited awaited, std::string record) {
  auto self = shared_from_this();
  awaited.sentMs = steadyMs();
  auto sendRecord = [&](WaiterList<Outcome, Awaited>::WaiterPtr& waiter) {
    waiter = waiters_.wait(ewg::onlyChannel, key, std::move(awaited));
    return send(std::move(record));
  };
  auto answer = co_await waiters_.sendAndAwait(sendRecord, timing_.confirmation);
  if (answer.failed) co_return CommandEnd{answer.failed, std::nullopt, std::nullopt};
  const Awaited& sent = answer.waiter->extra;
  // Its answer may still come: it must not be taken for the answer of a later change.
  if (!answer.value) {
    late_.push_back({key, sent.asked, sent.sentMs});
    traffic_->unconfirmed();
  }
  if (answer.value && answer.value->refusal) traffic_->refused(ewg::reasonOf(*answer.value->refusal));
  co_return CommandEnd{Error{}, std::move(answer.value), sent.lastSeen};
}

asio::awaitable<Error> EwgDriver::setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) {
  if (ch != ewg::onlyChannel) co_return "este receptor tem um só canal";
  std::string before = dev && dev->Chans.contains(ch) ? std::to_string(dev->Chans.at(ch).FreqKHz) : "";
  // Named, not a braced temporary: g++ 12 destroys such a temporary of a co_await expression twice.
  Awaited awaited{std::to_string(kHz), before};
  auto end = co_await command(frequencyKey, std::move(awaited), ewg::commandRecord("Frequency", std::to_string(kHz)));
  if (end.failed) co_return end.failed;
  if (!end.outcome) {
    if (!end.lastSeen) co_return "o receptor não confirmou a mudança";
    co_return "o receptor ficou em " + megahertz(std::stod(*end.lastSeen)) + " MHz em vez de " +
        megahertz(double(kHz)) + " MHz";
  }
  if (!end.outcome->refusal) co_return std::nullopt;
  std::string refusal = "o receptor recusou " + megahertz(double(kHz)) +
                        " MHz: " + ewg::reasonOf(*end.outcome->refusal);
  if (!bands_.empty()) refusal += " · a faixa dele: " + bandsText(bands_);
  co_return refusal;
}

asio::awaitable<Error> EwgDriver::setName(std::shared_ptr<Device> dev, int ch, std::string name) {
  if (ch != ewg::onlyChannel) co_return "este receptor tem um só canal";
  std::string cleaned = cleanName(name, longestName);
  if (cleaned.empty()) co_return std::nullopt;
  std::string before = dev && dev->Chans.contains(ch) ? dev->Chans.at(ch).Name : "";
  Awaited awaited{cleaned, before};
  auto end = co_await command(nameKey, std::move(awaited), ewg::commandRecord("Name", cleaned));
  if (end.failed) co_return end.failed;
  // Meanwhile a name that is neither the one it had nor the one asked: the receiver took it its own way.
  if (!end.outcome) co_return end.lastSeen ? Error{} : Error{"sem confirmação"};
  if (end.outcome->refusal) co_return "o receptor recusou o nome: " + ewg::reasonOf(*end.outcome->refusal);
  co_return std::nullopt;
}

}  // namespace lintera
