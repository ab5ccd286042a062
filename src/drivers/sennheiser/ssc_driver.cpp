#include "drivers/sennheiser/ssc_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/clock.h"
#include "core/host_lookup.h"
#include "core/nothrow.h"
#include "core/spawn.h"
#include "core/stop_signal.h"
#include "core/udp_options.h"
#include "core/units.h"
#include "drivers/channel_numbers.h"
#include "drivers/receiver_lookup.h"
#include "drivers/sennheiser/confirmation.h"
#include "drivers/sennheiser/messages.h"
#include "drivers/sennheiser/meter_traffic.h"
#include "drivers/sennheiser/next_tick.h"
#include "drivers/sennheiser/refusal.h"
#include "protocol/name_cleaning.h"
#include "registry/device.h"
#include "registry/traffic.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;

namespace {

// SSC messages are small; a receiver's datagram never comes near this.
constexpr size_t largestDatagram = 8192;
// The re-identification and the host-name lookup of a receiver that is not there come every third tick.
constexpr int retryTicks = 3;

int64_t toMs(Duration duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }

// The setting to check is for a receiver not heard yet in this run; one heard says since when it is silent.
std::string silenceText(const Device& dev) {
  if (dev.LastSeen != 0) return silentSince(dev.LastSeen);
  return std::string("sem resposta na porta UDP 45 · ") + ssc::legacyModeHint;
}

std::string stayedAt(const nlohmann::json& reported, int64_t kHz) {
  double value = reported.is_number() ? reported.get<double>() : 0;
  return "o receptor ficou em " + megahertz(value) + " MHz em vez de " + megahertz(double(kHz)) + " MHz";
}

// The range as the receiver gave it, for a refusal.
std::string rangeText(const ssc::TuningRange& range) {
  return "o canal sintoniza de " + megahertz(double(range.minKHz)) + " a " + megahertz(double(range.maxKHz)) +
         " MHz em passos de " + std::to_string(range.stepKHz) + " kHz";
}

}  // namespace

sscDrv::sscDrv(asio::any_io_executor executor, SscTiming timing)
    : executor_(executor), timing_(timing), ticker_(executor), waiters_(executor) {}

asio::awaitable<void> sscDrv::run(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  startedMs_ = steadyMs();
  traffic_ = dev->traffic;
  auto endpoint = co_await lookUpReceiver(*dev, timing_.lookupTimeout, retryTicks * timing_.tick);
  if (!endpoint) co_return;
  receiver_ = *endpoint;
  co_await (poll(dev) || dev->stop->wait());
  closeSocket();
}

// A socket that cannot be opened now (no network stack yet, no ports left) is tried again at the next tick.
void sscDrv::openSocket(const std::shared_ptr<Device>& dev) {
  if (conn_) return;
  auto socket = std::make_shared<udp::socket>(executor_);
  if (auto error = openOnAnyPort(*socket)) {
    if (!dev->Online) dev->Err = error.message();
    return;
  }
  conn_ = socket;
  spawnTask(executor_, readLoop(dev, socket));
}

void sscDrv::closeSocket() {
  if (!conn_) return;
  boost::system::error_code ignored;
  conn_->close(ignored);
  conn_.reset();
}

void sscDrv::wake() {
  woken_ = true;
  ticker_.cancel();
}

// One timer for the driver's whole life, set forward by one tick each time. Every receiver ticks on
// the same grid of the steady clock, so that the loop serves their datagrams in a few wake-ups
// rather than one each; after the loop was held up, one tick comes, not a burst of the missed ones.
asio::awaitable<void> sscDrv::poll(std::shared_ptr<Device> dev) {
  openSocket(dev);
  co_await queryAll(*dev);
  auto now = std::chrono::steady_clock::now();
  ticker_.expires_at(now - now.time_since_epoch() % timing_.tick + timing_.tick);
  int64_t tick = 0;
  for (;;) {
    auto [error] = co_await ticker_.async_wait(nothrow);
    if (dev->stop->closed()) co_return;
    if (std::exchange(woken_, false) && !dev->Online) {
      openSocket(dev);
      co_await queryAll(*dev);
    }
    if (error) continue;  // woken: the tick still comes at its time
    ticker_.expires_at(ssc::nextTick(ticker_.expiry(), std::chrono::steady_clock::now(), timing_.tick));
    markSilence(*dev);
    openSocket(dev);
    co_await pollTick(*dev, ++tick);
  }
}

void sscDrv::markSilence(Device& dev) {
  int64_t now = steadyMs();
  if (dev.Online && std::chrono::milliseconds(now - dev.HeardMs) > timing_.silenceLimit) {
    dev.Online = false;
    dev.Err = silenceText(dev);
    traffic_->connectionLost();
    // Subscriptions lapse while nothing is heard; they are made again when it answers. The socket
    // is opened anew, in case the one it had is tied to a network that went away.
    subscribedMs_.reset();
    transmittersAsked_ = false;
    closeSocket();
    lookUpAgain_ = !ipLiteral(dev.Host);
  } else if (!dev.Online && dev.HeardMs == 0 && dev.Err.empty() &&
             std::chrono::milliseconds(now - startedMs_) > timing_.silenceLimit) {
    dev.Err = silenceText(dev);
  }
}

asio::awaitable<void> sscDrv::pollTick(Device& dev, int64_t tick) {
  late_.forgetOlderThan(steadyMs(), toMs(timing_.lateAnswerLimit));
  std::vector<int> channels = channelNumbers(dev);
  const ssc::Family* known = family(dev);
  if (dev.Online && !channels.empty() && known) {
    co_await subscribeMeters(*known, channels);
    // The first tick it answers at asks its transmitters too: until then every one reads as
    // switched off, and the record would tell each as switched on some seconds later.
    bool askAll = tick % 5 == 0 || !std::exchange(transmittersAsked_, true);
    for (int ch : channels) co_await pollChannel(*known, ch, askAll);
  } else if (tick % retryTicks == 0) {
    if (lookUpAgain_) co_await lookUpAgain(dev);
    co_await queryAll(dev);
  }
}

// After a silence, a receiver known by its host name may have another address now; one that does
// not resolve at the moment keeps the address it had.
asio::awaitable<void> sscDrv::lookUpAgain(Device& dev) {
  auto address = firstIpv4(co_await lookUpHost(dev.Host, timing_.lookupTimeout));
  if (!address) co_return;
  lookUpAgain_ = false;
  receiver_ = udp::endpoint(*address, static_cast<unsigned short>(dev.Port));
}

// The family whose words the receiver is asked in: its product's, else the one whose frequency it
// answered in. One not identified yet is asked as an EW-DX; one whose product the table does not
// know, in every family's words until it answers (null).
const ssc::Family* sscDrv::family(const Device& dev) const {
  if (const ssc::Family* known = ssc::familyOfProduct(dev.Model)) return known;
  if (answeredFamily_) return answeredFamily_;
  return dev.Model.empty() ? &ssc::ewdx() : nullptr;
}

// One subscription covers every channel; it is asked for again before its lifetime ends, when a
// channel is added, and when the receiver ended it.
asio::awaitable<void> sscDrv::subscribeMeters(const ssc::Family& family, const std::vector<int>& channels) {
  int64_t now = steadyMs();
  auto lifetime = std::max(timing_.meterSubscriptionLifetime, std::chrono::seconds(1));
  if (subscribedMs_ && channels == subscribedChannels_ && now - *subscribedMs_ < toMs(lifetime) / 2) co_return;
  subscribedMs_ = now;
  subscribedChannels_ = channels;
  // A level that changes more often than the poll shows it would only cost datagrams.
  co_await send(ssc::meterSubscription(channels, lifetime.count(), toMs(timing_.tick), family));
}

asio::awaitable<void> sscDrv::pollChannel(const ssc::Family& family, int ch, bool askAll) {
  if (!family.packedMeters && !meterGetRefused_.contains(ch)) co_await send(ssc::meterQuery(ch));
  if (askAll) {
    co_await send(ssc::batteryQuery(ch, family));
    // Its answer would show the old value while a change of the channel is on its way.
    if (!changeWaits(ch)) co_await send(ssc::channelQuery(ch, family));
  }
}

asio::awaitable<void> sscDrv::queryAll(const Device& dev) {
  co_await send(ssc::identityQuery());
  co_await queryChannels(dev);
}

// In the family's words, as many channels as it may have: up to four on EW-DX, whose product alone
// does not tell every model's count, two on Digital 6000.
asio::awaitable<void> sscDrv::queryChannels(const Device& dev) {
  constexpr int mostEwdxChannels = 4;
  const ssc::Family* known = family(dev);
  for (const ssc::Family* each : {&ssc::ewdx(), &ssc::digital6000()}) {
    if (known && known != each) continue;
    int channels = each->channels > 0 ? each->channels : mostEwdxChannels;
    for (int ch = 1; ch <= channels; ++ch)
      if (!changeWaits(ch)) co_await send(ssc::channelQuery(ch, *each));
    // Only a known Digital 6000 is asked: another product refuses the whole message.
    if (known == &ssc::digital6000() && tuningRanges_.size() < size_t(channels)) {
      std::vector<int> all(static_cast<size_t>(channels));
      std::iota(all.begin(), all.end(), 1);
      co_await send(ssc::tuningRangeQuery(all));
    }
  }
}

bool sscDrv::changeWaits(int ch) const {
  bool waits = false;
  waiters_.forEach([&](const auto& waiter) { waits = waits || waiter.ch == ch; });
  return waits;
}

asio::awaitable<void> sscDrv::readLoop(std::shared_ptr<Device> dev, std::shared_ptr<udp::socket> socket) {
  auto self = shared_from_this();
  // Room for any datagram: one longer than the buffer breaks the receive on Windows (see maxDatagramSize).
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint sender;
    auto [error, count] = co_await socket->async_receive_from(asio::buffer(buffer), sender, nothrow);
    if (dev->stop->closed() || socket != conn_) co_return;
    if (error) {
      if (error != asio::error::timed_out) co_await sleepFor(timing_.readErrorPause);
      continue;
    }
    // The socket is not connected: datagrams from anyone else are no answers of this receiver.
    if (sender != receiver_ || count > largestDatagram) continue;
    std::string_view datagram(buffer.data(), count);
    ssc::aboutMeters(datagram) ? traffic_->meterReport(datagram) : traffic_->received(datagram);
    auto reply = ssc::decodeReply(datagram);
    if (!reply) continue;
    const ssc::Family* before = family(*dev);
    ssc::handleReply(*dev, *reply, timing_.wallClock(), *this);
    // Once it named its product, its channels are asked in its family's words at once.
    if (family(*dev) != before && family(*dev) != nullptr) co_await queryChannels(*dev);
  }
}

asio::awaitable<Error> sscDrv::send(std::string message) {
  auto socket = conn_;
  if (!socket) co_return "receptor desconectado";
  ssc::aboutMeters(message) ? traffic_->meterAsked() : traffic_->sent(message);
  auto [error, sent] = co_await socket->async_send_to(asio::buffer(message), receiver_, nothrow);
  if (error) traffic_->contactFailed(Traffic::Failure::unreachable);
  if (error) co_return error.message();
  co_return std::nullopt;
}

void sscDrv::resolve(int ch, const std::string& key, const nlohmann::json& value, std::optional<int64_t> xid) {
  late_.forgetOlderThan(steadyMs(), toMs(timing_.lateAnswerLimit));
  if (!answeredFamily_) answeredFamily_ = ssc::familyOfFrequencyKey(key);
  bool settled = false;
  waiters_.resolveWhere(
      [&](auto& waiter) {
        if (waiter.ch != ch || waiter.key != key) return false;
        bool ownAnswer = xid && xid == waiter.extra.xid;
        if (!ssc::settlesChange(waiter.extra.asked, value, ownAnswer)) return false;
        late_.answeredUpTo(ch, key, waiter.extra.sentMs);
        settled = true;
        return true;
      },
      [&](const auto&) {
        return sscOutcome{value, std::nullopt};
      });
  if (settled) return;
  if (late_.takeValue(ch, key, value, xid)) {
    traffic_->lateAnswer();
    return;
  }
  waiters_.resolveWhere(
      [&](auto& waiter) {
        bool ownChange = waiter.ch == ch && waiter.key == key;
        if (ownChange && ssc::showsWhereItWent(waiter.extra.before, value)) waiter.extra.lastSeen = value;
        return false;
      },
      [&](const auto&) { return sscOutcome{}; });
}

void sscDrv::tuningRange(int ch, const ssc::TuningRange& range) { tuningRanges_[ch] = range; }

void sscDrv::resolveErr(const nlohmann::json& value, std::optional<int64_t> xid) {
  late_.forgetOlderThan(steadyMs(), toMs(timing_.lateAnswerLimit));
  std::vector<ssc::ErrorLeaf> refusals;
  for (auto& leaf : ssc::errorLeaves(value)) {
    if (ssc::aboutSubscription(leaf)) {
      subscribedMs_.reset();  // asked for again at the next tick
      if (leaf.code != ssc::subscriptionEnds) traffic_->meterRefused();
    } else if (auto ch = ssc::refusedMeter(leaf)) {
      meterGetRefused_.insert(*ch);
    } else if (ssc::refusesXid(leaf)) {
      xidRefused_ = true;
    } else if (late_.takeError(leaf, xid)) {
      traffic_->lateAnswer();
    } else {
      refusals.push_back(std::move(leaf));
    }
  }
  if (refusals.empty()) return;
  int64_t oldestSentMs = std::numeric_limits<int64_t>::max();
  waiters_.forEach([&](const auto& waiter) { oldestSentMs = std::min(oldestSentMs, waiter.extra.sentMs); });
  // Without the xid of the message it answers, an error at a channel's path answers one message of
  // that channel: the oldest still waiting, since the receiver answers in order. A newer change of
  // the same channel waits for its own answer, which may well be its value.
  std::vector<bool> spent(refusals.size(), false);
  std::optional<std::string> refusal;
  waiters_.resolveWhere(
      [&](const auto& waiter) {
        ssc::PendingChange change{waiter.ch, waiter.key, waiter.extra.xid, waiter.extra.sentMs};
        for (size_t i = 0; i < refusals.size(); ++i) {
          if (spent[i]) continue;
          refusal = ssc::refusalFor({refusals[i]}, change, xid, oldestSentMs);
          if (!refusal) continue;
          spent[i] = !xid && !refusals[i].path.empty();
          return true;
        }
        return false;
      },
      [&](const auto&) {
        return sscOutcome{nullptr, refusal};
      });
}

asio::awaitable<sscDrv::sscCommandEnd> sscDrv::command(int ch, std::string key, sscAwaited awaited,
                                                       std::string message) {
  auto self = shared_from_this();
  awaited.sentMs = steadyMs();
  auto sendMessage = [&](WaiterList<sscOutcome, sscAwaited>::WaiterPtr& waiter) {
    waiter = waiters_.wait(ch, key, std::move(awaited));
    return send(std::move(message));
  };
  auto answer = co_await waiters_.sendAndAwait(sendMessage, timing_.confirmation);
  if (answer.failed) co_return sscCommandEnd{answer.failed, std::nullopt, std::nullopt};
  const sscAwaited& sent = answer.waiter->extra;
  // Its answer may still come: it must not be taken for the answer of a later change.
  if (!answer.value) late_.expect({ch, key, sent.asked, sent.xid, sent.sentMs});
  if (!answer.value) traffic_->unconfirmed();
  if (answer.value && answer.value->refusal) traffic_->refused(*answer.value->refusal);
  co_return sscCommandEnd{Error{}, std::move(answer.value), answer.waiter->extra.lastSeen};
}

std::optional<int64_t> sscDrv::nextXid() {
  if (xidRefused_) return std::nullopt;
  return ++lastXid_;
}

asio::awaitable<Error> sscDrv::setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) {
  auto xid = nextXid();
  const ssc::Family* known = dev ? family(*dev) : nullptr;
  const ssc::Family& words = known ? *known : ssc::ewdx();
  std::string key(words.frequencyKey);
  nlohmann::json before = dev && dev->Chans.contains(ch) ? nlohmann::json(dev->Chans.at(ch).FreqKHz) : nullptr;
  // Named, not a braced temporary: g++ 12 destroys such a temporary of a co_await expression twice.
  sscAwaited awaited{kHz, before, xid};
  auto end = co_await command(ch, key, std::move(awaited), ssc::setFrequencyMessage(ch, kHz, xid, words));
  if (end.failed) co_return end.failed;
  // On the limit, the last value the receiver showed tells where it stayed.
  if (!end.outcome) co_return end.lastSeen ? stayedAt(*end.lastSeen, kHz) : "o receptor não confirmou a mudança";
  if (end.outcome->refusal) {
    std::string refused = "o receptor recusou " + megahertz(double(kHz)) +
                          " MHz: fora da faixa dele ou fora do passo (" + *end.outcome->refusal + ")";
    if (auto range = tuningRanges_.find(ch); range != tuningRanges_.end()) refused += "; " + rangeText(range->second);
    co_return refused;
  }
  const nlohmann::json& reported = end.outcome->value;
  if (reported.is_number() && std::trunc(reported.get<double>()) == double(kHz)) co_return std::nullopt;
  co_return stayedAt(reported, kHz);
}

asio::awaitable<Error> sscDrv::setName(std::shared_ptr<Device> dev, int ch, std::string name) {
  std::string cleaned = cleanName(name, 8);
  if (cleaned.empty()) co_return std::nullopt;
  nlohmann::json before = dev && dev->Chans.contains(ch) ? nlohmann::json(dev->Chans.at(ch).Name) : nullptr;
  auto xid = nextXid();
  sscAwaited awaited{cleaned, before, xid};
  auto end = co_await command(ch, "name", std::move(awaited), ssc::setNameMessage(ch, cleaned, xid));
  if (end.failed) co_return end.failed;
  // Meanwhile a name that is neither the one it had nor empty: the receiver took the change its own way.
  if (!end.outcome) co_return end.lastSeen ? Error{} : Error{"sem confirmação"};
  if (end.outcome->refusal) co_return "nome recusado";
  co_return std::nullopt;
}

}  // namespace lintera
