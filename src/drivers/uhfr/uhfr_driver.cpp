/*
 * Polls one receiver over UDP and keeps its device record current. run looks up the address,
 * registers received as the handler on the shared port, then leaves poll to send a round of
 * requests per tick until the stop signal closes. No request waits for its own answer: answers
 * arrive in received, and the next round judges by dev.Online, dev.HeardMs and lastSampleMs_ what
 * to ask again. run has to come first, because it sets receiver_ and traffic_, which send uses.
 */
#include "drivers/uhfr/uhfr_driver.h"

#include <algorithm>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/nothrow.h"
#include "core/stop_signal.h"
#include "drivers/channel_numbers.h"
#include "drivers/receiver_lookup.h"
#include "protocol/uhfr/frames.h"
#include "protocol/uhfr/replies.h"
#include "registry/device.h"

namespace lintera {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;

namespace {

int64_t toMs(Duration duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count(); }

// What each tick asks, and what is asked now and then besides.
constexpr std::string_view everyTick[] = {"TX_BAT"};
constexpr std::string_view nowAndThen[] = {"CHAN_NAME", "FREQUENCY", "GROUP_CHAN"};

// The channels asked: those heard of, else all the model may have.
std::vector<int> channelsToAsk(const Device& dev) {
  std::vector<int> numbers = channelNumbers(dev);
  if (!numbers.empty()) return numbers;
  for (int ch = 1; ch <= uhfr::channelCount(dev.Model); ++ch) numbers.push_back(ch);
  return numbers;
}

}  // namespace

uhfrDrv::uhfrDrv(asio::any_io_executor executor, UhfrTiming timing, std::shared_ptr<PreferredUdpPort> port)
    : executor_(executor), timing_(std::move(timing)), port_(std::move(port)), ticker_(executor) {}

asio::awaitable<void> uhfrDrv::run(std::shared_ptr<Device> dev) {
  auto self = shared_from_this();
  startedMs_ = steadyMs();
  traffic_ = dev->traffic;
  auto endpoint = co_await lookUpReceiver(*dev, timing_.lookupTimeout, timing_.readingsEvery);
  if (!endpoint) co_return;
  receiver_ = *endpoint;
  // Kept here, not in the driver: the handler holds the record, which holds the driver.
  auto listening = port_->listen(receiver_.address().to_v4(),
                                 [this, dev](std::string_view datagram) { received(*dev, datagram); });
  // Whichever side ends first cancels the other, so a stop cuts the tick wait short.
  co_await (poll(dev) || dev->stop->wait());
  // Meter reports would go on flowing to a computer that no longer reads them.
  if (dev->Online) co_await stopMeters(*dev);
}

asio::awaitable<void> uhfrDrv::poll(std::shared_ptr<Device> dev) {
  co_await ask(*dev, true);
  for (;;) {
    ticker_.expires_after(timing_.tick);
    co_await ticker_.async_wait(nothrow);
    if (dev->stop->closed()) co_return;
    bool woken = std::exchange(woken_, false);
    // Done before the choice below, so a receiver that just fell silent gets a full round on this
    // same tick.
    markSilence(*dev);
    // With the defaults, the ticks about 2, 4, 6 and 8 s after a full round ask only for TX_BAT,
    // and the one at 10 s asks for everything again.
    bool everything = woken || !dev->Online || steadyMs() - readingsAskedMs_ >= toMs(timing_.readingsEvery);
    co_await ask(*dev, everything);
    if (dev->Online) co_await keepMetersComing(*dev);
  }
}

asio::awaitable<void> uhfrDrv::ask(const Device& dev, bool everything) {
  if (everything) readingsAskedMs_ = steadyMs();
  for (int ch : channelsToAsk(dev)) {
    if (everything)
      for (auto item : nowAndThen) co_await send(uhfr::getRequest(ch, item));
    for (auto item : everyTick) co_await send(uhfr::getRequest(ch, item));
  }
}

asio::awaitable<void> uhfrDrv::keepMetersComing(const Device& dev) {
  int64_t now = steadyMs();
  // Counting from the later of the two keeps missing meter reports from being asked for on each
  // tick: asked at 10000 ms with the last report at 3000, the next request waits until 15000 by
  // default.
  if (metersAskedMs_ && now - std::max(*metersAskedMs_, lastSampleMs_) < toMs(timing_.meterRenewal)) co_return;
  metersAskedMs_ = now;
  int steps = uhfr::meterSteps(toMs(timing_.meterInterval));
  for (int ch : channelsToAsk(dev)) co_await send(uhfr::meterRequest(ch, steps));
}

asio::awaitable<void> uhfrDrv::stopMeters(const Device& dev) {
  for (int ch : channelsToAsk(dev)) co_await send(uhfr::meterStop(ch));
}

void uhfrDrv::markSilence(Device& dev) {
  int64_t now = steadyMs();
  if (dev.Online && now - dev.HeardMs > toMs(timing_.silenceLimit)) {
    dev.Online = false;
    // Makes keepMetersComing ask at once when the receiver is back, instead of waiting out the
    // renewal time.
    metersAskedMs_.reset();
    traffic_->connectionLost();
  }
  if (dev.Online) return;
  // The port another program held may be free now; answers sent to it are heard from then on.
  port_->claimPreferred();
  // A receiver never heard from gets the error only once the limit has passed since the start, 7 s
  // by default; one heard before gets it straight away.
  if (dev.HeardMs != 0 || now - startedMs_ > toMs(timing_.silenceLimit)) dev.Err = silenceText();
}

std::string uhfrDrv::silenceText() const {
  std::string port = std::to_string(port_->preferredPort());
  std::string text = "sem resposta na porta UDP " + std::to_string(receiver_.port()) +
                     " · confira se o receptor está ligado e na mesma rede deste computador, e se nenhum firewall "
                     "bloqueia a porta UDP " +
                     port;
  if (!port_->onPreferredPort())
    text += " · a porta UDP " + port +
            " deste computador está ocupada por outro programa (talvez o software da Shure), e o receptor pode estar "
            "respondendo para ela: feche esse programa";
  return text;
}

void uhfrDrv::received(Device& dev, std::string_view datagram) {
  int64_t now = timing_.wallClock();
  for (std::string_view frame : uhfr::framesOf(datagram)) {
    frame.starts_with("SAMPLE") ? traffic_->meterReport(frame) : traffic_->received(frame);
    // A report that handleFrame turns down does not move lastSampleMs_, so it cannot put off the
    // next meter request.
    if (!uhfr::handleFrame(dev, frame, now)) continue;
    if (frame.starts_with("SAMPLE")) lastSampleMs_ = steadyMs();
  }
}

asio::awaitable<Error> uhfrDrv::send(std::string message) {
  message.find(" METER ") != std::string::npos ? traffic_->meterAsked() : traffic_->sent(message);
  co_return co_await port_->send(std::move(message), receiver_);
}

asio::awaitable<Error> uhfrDrv::setFreq(std::shared_ptr<Device>, int, int64_t) { co_return refusesChanges(); }

asio::awaitable<Error> uhfrDrv::setName(std::shared_ptr<Device>, int, std::string) { co_return refusesChanges(); }

Error uhfrDrv::refusesChanges() const { return std::string(uhfrWatchOnlyText); }

// The flag is needed besides the cancel: while poll is sending there is no wait to cut short, and
// the flag alone carries the wake to the next round.
void uhfrDrv::wake() {
  woken_ = true;
  ticker_.cancel();
}

}  // namespace lintera
