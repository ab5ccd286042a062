#pragma once
// The driver of a Shure UHF-R receiver (UR4S, UR4D): «* ... *» frames over UDP 2202, asked
// for its readings and meter reports, watched only. Where such a receiver sends its answers
// is unsettled (back to the asking port, or to port 2202 of the asking computer), so every
// UHF-R driver sends from one shared local port, 2202 when it is free, and hears both.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/clock.h"
#include "core/timed.h"
#include "drivers/preferred_udp_port.h"
#include "registry/driver.h"
#include "registry/traffic.h"

namespace lintera {

struct UhfrTiming {
  // Each tick asks every channel whether its transmitter is on; its answers keep the receiver alive.
  Duration tick = std::chrono::seconds(2);
  // Names, frequencies and groups are asked less often (a peer dashboard asks every 10 s).
  Duration readingsEvery = std::chrono::seconds(10);
  Duration silenceLimit = std::chrono::seconds(7);
  // Meter reports asked for: never faster than one a second, which the receivers bear.
  Duration meterInterval = std::chrono::seconds(1);
  // Asked for again when none came for this long (a receiver restarted forgets it).
  Duration meterRenewal = std::chrono::seconds(5);
  Duration lookupTimeout = std::chrono::seconds(3);
  WallClock wallClock = nowMs;
};

// Why a change of a UHF-R is not made: no source settles how it takes one.
inline constexpr std::string_view uhfrWatchOnlyText =
    "este receptor Shure UHF-R só pode ser acompanhado: nenhuma fonte confirma como ele aceita mudanças de "
    "frequência ou de nome, por isso o Lintera não as envia";

class uhfrDrv : public Driver, public std::enable_shared_from_this<uhfrDrv> {
 public:
  uhfrDrv(boost::asio::any_io_executor executor, UhfrTiming timing, std::shared_ptr<PreferredUdpPort> port);

  boost::asio::awaitable<void> run(std::shared_ptr<Device> dev) override;
  boost::asio::awaitable<Error> setFreq(std::shared_ptr<Device> dev, int ch, int64_t kHz) override;
  boost::asio::awaitable<Error> setName(std::shared_ptr<Device> dev, int ch, std::string name) override;
  Error refusesChanges() const override;
  void wake() override;

 private:
  boost::asio::awaitable<void> poll(std::shared_ptr<Device> dev);
  boost::asio::awaitable<void> ask(const Device& dev, bool everything);
  boost::asio::awaitable<void> keepMetersComing(const Device& dev);
  boost::asio::awaitable<void> stopMeters(const Device& dev);
  void markSilence(Device& dev);
  std::string silenceText() const;
  // Every datagram from the receiver passes here, and every one to it through send.
  void received(Device& dev, std::string_view datagram);
  boost::asio::awaitable<Error> send(std::string message);

  boost::asio::any_io_executor executor_;
  UhfrTiming timing_;
  std::shared_ptr<PreferredUdpPort> port_;
  boost::asio::ip::udp::endpoint receiver_;
  boost::asio::steady_timer ticker_;
  bool woken_ = false;
  int64_t startedMs_ = 0;
  int64_t readingsAskedMs_ = 0;
  // Steady-clock times of the last meter request (none: not asked since it was last heard
  // from) and of the last meter report.
  std::optional<int64_t> metersAskedMs_;
  std::shared_ptr<Traffic> traffic_;  // the receiver's, from the start of run
  int64_t lastSampleMs_ = 0;
};

}  // namespace lintera
