#pragma once
// Every receiver that the settings name, running on one event loop. Used only on
// its executor's thread; destroy it after that executor's loop has stopped.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "receptor_sim/announcers.h"
#include "receptor_sim/command_line.h"
#include "receptor_sim/ewg_server.h"
#include "receptor_sim/faults.h"
#include "receptor_sim/moving_levels.h"
#include "receptor_sim/shure_server.h"
#include "receptor_sim/ssc_receiver.h"
#include "receptor_sim/ssc_server.h"
#include "receptor_sim/uhfr_server.h"

namespace lintera::sim {

class Emulator {
 public:
  using LogLine = std::function<void(std::string_view line)>;

  struct Receiver {
    std::string brand;  // "Shure" or "Sennheiser", as the program names them
    std::string model;
    std::string address;  // "127.0.0.1:2202": the address and the port in use
    int channels = 0;
  };

  // Starts every receiver, in the order of the settings. Throws std::runtime_error
  // naming the first address that cannot be had. log, when given, gets one line
  // for every command frame and datagram received.
  Emulator(const boost::asio::any_io_executor& executor, const SimSettings& settings, LogLine log = {});

  const std::vector<Receiver>& receivers() const { return receivers_; }
  // One line per receiver: brand, model, address, channels (and the count asked for, where
  // the model has another) and faults.
  std::vector<std::string> describe() const;
  void setFaults(std::size_t receiver, const Faults& faults);
  // The Shure receiver of that number; null for an EW-DX or a UHF-R.
  ShureServer* shure(std::size_t receiver);
  // The ew G3/G4 rack of that number; null for any other.
  EwgServer* ewg(std::size_t receiver);
  // The UHF-R of that number; null for any other.
  UhfrServer* uhfr(std::size_t receiver);

 private:
  struct EmulatedSsc {
    SscReceiver state;
    std::unique_ptr<SscServer> server;
  };
  // One of the three.
  struct Running {
    std::unique_ptr<ShureServer> shure;
    std::unique_ptr<EmulatedSsc> ssc;
    std::unique_ptr<EwgServer> ewg;
    std::unique_ptr<UhfrServer> uhfr;
  };

  void startShure(const boost::asio::any_io_executor& executor, ShureFamily family, uint32_t address, uint16_t port,
                  const SimSettings& settings);
  // An EW-DX, or the Digital 6000 product named.
  void startSsc(const boost::asio::any_io_executor& executor, const std::string& digital6000, uint32_t address,
                uint16_t port, const SimSettings& settings);
  void startEwg(const boost::asio::any_io_executor& executor, const std::string& model, uint32_t address, uint16_t port,
                const SimSettings& settings);
  void startUhfr(const boost::asio::any_io_executor& executor, uint32_t address, uint16_t port,
                 const SimSettings& settings);
  const Faults& faultsOf(std::size_t receiver) const;

  void startAnnouncers(const boost::asio::any_io_executor& executor, const SimSettings& settings);

  LogLine log_;
  int channels_;
  std::vector<Receiver> receivers_;
  std::vector<Running> running_;
  std::unique_ptr<Announcers> announcers_;
  std::vector<WanderingChannel> wandering_;  // with --moving-levels
  std::unique_ptr<MovingLevels> movingLevels_;
};

}  // namespace lintera::sim
