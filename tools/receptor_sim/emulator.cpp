/*
 * Builds the emulated receivers that the settings ask for, each as its own server on its own
 * address, and keeps them for the emulator's life. Every start method adds one entry to
 * receivers_, the printable facts, and one to running_, the server itself, so the same index means
 * the same receiver in both. Once all servers are bound, the announcers are made from their real
 * endpoints, and the level callbacks gathered in wandering_ go to one MovingLevels. Afterwards
 * callers address a receiver by its index, to read or change its faults or to reach its server.
 */
#include "receptor_sim/emulator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/system/system_error.hpp>

#include "protocol/brands.h"

namespace lintera::sim {
namespace asio = boost::asio;

namespace {

// "127.0.0.1" for an address in host byte order.
std::string dottedAddress(uint32_t address) { return asio::ip::address_v4(address).to_string(); }

// Words for the faults in force, in a fixed order and joined by commas: silent with a 200 ms delay
// gives "silent, delay 200 ms". No fault gives an empty text, which describe() takes as nothing to
// add.
std::string faultText(const Faults& faults) {
  std::string text;
  auto add = [&](const std::string& word) { text += (text.empty() ? "" : ", ") + word; };
  if (faults.silent) add("silent");
  if (faults.refuse) add("refuse");
  if (faults.dropEvery.count() > 0) add("drop every " + std::to_string(faults.dropEvery.count()) + " s");
  if (faults.delay.count() > 0) add("delay " + std::to_string(faults.delay.count()) + " ms");
  if (faults.processing.count() > 0) add("process " + std::to_string(faults.processing.count()) + " ms");
  if (faults.stall.count() > 0) add("stall " + std::to_string(faults.stall.count()) + " ms");
  if (faults.garbage) add("garbage");
  return text;
}

}  // namespace

// Starts the groups in the order given, and within a group the addresses upwards, which fixes the
// indexes that callers use later. One receiver that cannot start ends the construction with an
// exception, and those already started go with it.
Emulator::Emulator(const asio::any_io_executor& executor, const SimSettings& settings, LogLine log)
    : log_(std::move(log)), channels_(settings.channels) {
  for (const auto& group : settings.receivers) {
    uint16_t port = portOf(group);
    for (uint32_t i = 0; i < group.place.count; ++i) {
      // Host byte order makes the next address a plain addition: a count of 3 from an address
      // ending in .1 takes .1, .2 and .3, all on the same port.
      uint32_t address = group.place.firstAddress + i;
      try {
        if (group.uhfr)
          startUhfr(executor, address, port, settings);
        else if (group.shure)
          startShure(executor, *group.shure, address, port, settings);
        else if (group.ewgModel)
          startEwg(executor, *group.ewgModel, address, port, settings);
        else
          startSsc(executor, group.digital6000, address, port, settings);
      } catch (const boost::system::system_error& failure) {
        // Only groups with a family in group.shure are served over TCP; a UHF-R group leaves it
        // empty and so is rightly named UDP here.
        std::string protocol = group.shure ? "TCP " : "UDP ";
        throw std::runtime_error("cannot take " + protocol + dottedAddress(address) + ":" + std::to_string(port) +
                                 ": " + failure.code().message());
      }
    }
  }
  // Comes after the loop because it reads the bound endpoints and the models of all receivers.
  startAnnouncers(executor, settings);
  // The callbacks handed over hold plain pointers into the servers in running_, so they may run
  // only while those servers exist. With no callback gathered, movingLevels_ stays null.
  if (!wandering_.empty()) movingLevels_ = std::make_unique<MovingLevels>(executor, std::move(wandering_));
}

// Sorts the receivers into those announced over SLP and those answered for over multicast DNS,
// then starts one Announcers for both lists. It relies on running_ and receivers_ having matching
// indexes.
void Emulator::startAnnouncers(const asio::any_io_executor& executor, const SimSettings& settings) {
  std::vector<AnnouncedShure> shure;
  std::vector<SscInstance> ssc;
  for (std::size_t i = 0; i < running_.size(); ++i) {
    const Running& running = running_[i];
    if (running.ewg) continue;  // it answers the devinfo multicast itself
    // The racks are passed over above, so a receiver with neither a shure nor a uhfr pointer has
    // an ssc one, and the last branch can follow it unchecked.
    auto address = running.shure  ? running.shure->endpoint().address()
                   : running.uhfr ? running.uhfr->endpoint().address()
                                  : running.ssc->server->endpoint().address();
    if (address.is_loopback()) continue;
    if (running.shure && settings.announceShure) shure.push_back({address.to_v4().to_uint(), receivers_[i].model});
    // A UHF-R names its device class, not its model.
    if (running.uhfr && settings.announceShure)
      shure.push_back({address.to_v4().to_uint(), running.uhfr->receiver().deviceClass});
    if (running.ssc && settings.answerMdns) {
      const auto& endpoint = running.ssc->server->endpoint();
      std::string where = endpoint.address().to_string();
      // A dot separates labels in a DNS name, so the address goes into the instance name with
      // dashes: an ending of .0.7 becomes -0-7. The address also keeps the names of equal models
      // apart.
      std::replace(where.begin(), where.end(), '.', '-');
      ssc.push_back({receivers_[i].model + " " + where, endpoint.address().to_v4().to_uint(), endpoint.port(),
                     settings.mdnsAddressApart});
    }
  }
  // Happens when all receivers are on loopback or are racks, or when the settings turn announcing
  // off; announcers_ then stays null and no multicast socket is needed.
  if (shure.empty() && ssc.empty()) return;
  try {
    announcers_ = std::make_unique<Announcers>(executor, std::move(shure), std::move(ssc), settings.announceEvery,
                                               log_);
  } catch (const boost::system::system_error& failure) {
    throw std::runtime_error("cannot announce the receivers: " + failure.code().message());
  }
}

void Emulator::startShure(const asio::any_io_executor& executor, ShureFamily family, uint32_t address, uint16_t port,
                          const SimSettings& settings) {
  std::string where = dottedAddress(address);
  // The port is known once bound (port 0 takes any free one); the log names it.
  auto label = std::make_shared<std::string>();
  ShureHooks hooks;
  // The hook shares the label, which is still empty here and is filled in below once the port is
  // known. Without a log the hook stays unset.
  if (log_) hooks.command = [log = log_, label](const std::string& frame) { log(*label + " " + frame); };
  auto server = std::make_unique<ShureServer>(executor, asio::ip::tcp::endpoint(asio::ip::address_v4(address), port),
                                              emulatedShure(family, settings.channels, where),
                                              ShureServerOptions{.fixedMeterInterval = settings.meterInterval,
                                                                 .pushEvery = settings.pushInterval,
                                                                 .frontPanelEvery = settings.frontPanelInterval,
                                                                 .slots = settings.slots},
                                              std::move(hooks), faultsAt(settings.faults, address, port, family));
  // One callback for each channel, keyed by the channel's number. The plain server pointer stays
  // good when the unique_ptr moves into running_, since the server itself does not move.
  if (settings.movingLevels)
    for (const auto& channel : server->receiver().channels)
      wandering_.push_back(
          {wanderingRanges(family), [shure = server.get(), ch = channel.first](double rf, double audio) {
             // These levels are whole numbers, rounded to the nearest with halves away from zero:
             // -67.5 becomes -68.
             shure->setLevels(ch, static_cast<int>(std::lround(rf)), static_cast<int>(std::lround(audio)));
           }});
  *label = where + ":" + std::to_string(server->endpoint().port());
  // Must come before the move into running_ below, which leaves the local server pointer null.
  receivers_.push_back(
      {brands::shure.name, server->receiver().model, *label, static_cast<int>(server->receiver().channels.size())});
  // The entry is filled by position: shure, ssc, ewg, uhfr. Exactly one is set, and the other
  // methods find the receiver's kind by testing which.
  running_.push_back({std::move(server), nullptr, nullptr, nullptr});
}

// An empty digital6000 makes an EW-DX with the channel count from the settings; a product name
// makes that product, whose own channel count applies.
void Emulator::startSsc(const asio::any_io_executor& executor, const std::string& digital6000, uint32_t address,
                        uint16_t port, const SimSettings& settings) {
  std::string where = dottedAddress(address);
  SscReceiver state = digital6000.empty() ? emulatedSsc(settings.channels, where)
                                          : emulatedDigital6000(digital6000, where);
  // The state goes to the heap before its server exists, because the server's two callbacks need
  // an address for it that stays the same when the owner moves into running_.
  auto emulated = std::make_unique<EmulatedSsc>(EmulatedSsc{std::move(state), nullptr});
  // Set before the server is made, so that the first request already meets the behaviour asked
  // for.
  emulated->state.echoesXid = settings.sscEchoesXid;
  emulated->state.metersBySubscriptionOnly = settings.sscMetersBySubscriptionOnly;
  emulated->state.slowSetEvery = settings.sscSlowSetEvery;
  emulated->state.slowSet = settings.sscSlowSet;
  auto label = std::make_shared<std::string>();
  SscAnswerer answerer = [state = &emulated->state, log = log_, label](std::string_view datagram) {
    if (log) log(*label + " " + std::string(datagram));
    return respondSsc(*state, datagram);
  };
  SscValues values = [state = &emulated->state](const nlohmann::json& paths) { return valuesAt(*state, paths); };
  emulated->server = std::make_unique<SscServer>(executor, asio::ip::udp::endpoint(asio::ip::address_v4(address), port),
                                                 std::move(answerer), std::move(values),
                                                 faultsAt(settings.faults, address, port));
  if (settings.movingLevels)
    for (std::size_t i = 0; i < emulated->state.channels.size(); ++i)
      wandering_.push_back({wanderingRanges(std::nullopt), [state = &emulated->state, i](double rf, double audio) {
                              // Doubling, rounding and halving gives the steps: -63.3 becomes
                              // -126.6, then -127, then -63.5.
                              state->channels[i].rssi = std::round(rf * 2) / 2;  // half dB steps, as a receiver reports
                              state->channels[i].af = std::round(audio * 2) / 2;
                            }});
  *label = where + ":" + std::to_string(emulated->server->endpoint().port());
  receivers_.push_back(
      {brands::sennheiser.name, emulated->state.product, *label, static_cast<int>(emulated->state.channels.size())});
  running_.push_back({nullptr, std::move(emulated), nullptr, nullptr});
}

void Emulator::startEwg(const asio::any_io_executor& executor, const std::string& model, uint32_t address,
                        uint16_t port, const SimSettings& settings) {
  std::string where = dottedAddress(address);
  auto label = std::make_shared<std::string>();
  EwgServer::LogLine log;
  if (log_) log = [log = log_](std::string_view line) { log(line); };
  auto server = std::make_unique<EwgServer>(executor, asio::ip::udp::endpoint(asio::ip::address_v4(address), port),
                                            emulatedEwg(model, where), faultsAt(settings.faults, address, port),
                                            std::move(log));
  // Every Nth set is answered late by the given time; the default of 0 for the first value means
  // none.
  server->answerSetsLate(settings.ewgSlowSetEvery, settings.ewgSlowSet);
  // A rack has one channel and takes only the RF level, so the audio value is ignored. A level of
  // -87 gives (-87 + 107) * 2.5 = 50 percent; -107 and below give 0, and above -67 it stays at
  // 100.
  if (settings.movingLevels)
    wandering_.push_back({wanderingRanges(std::nullopt), [ewg = server.get()](double rf, double) {
                            // The rack's RF percent: 100 % is 40 dBµV, read as -67 dBm.
                            ewg->receiver().rfPercent = std::clamp(static_cast<int>(std::lround((rf + 107) * 2.5)), 0,
                                                                   100);
                          }});
  receivers_.push_back({brands::sennheiser.name, model, where + ":" + std::to_string(server->endpoint().port()), 1});
  running_.push_back({nullptr, nullptr, std::move(server), nullptr});
}

void Emulator::startUhfr(const asio::any_io_executor& executor, uint32_t address, uint16_t port,
                         const SimSettings& settings) {
  std::string where = dottedAddress(address);
  auto label = std::make_shared<std::string>();
  UhfrServer::LogLine log;
  if (log_) log = [log = log_, label](std::string_view datagram) { log(*label + " " + std::string(datagram)); };
  // The push interval, which paces spontaneous changes on the TCP receivers, here sets how often a
  // transmitter flips. The reply port is passed on as it is, and when none is set answers go back
  // to the port that asked.
  auto server = std::make_unique<UhfrServer>(executor, asio::ip::udp::endpoint(asio::ip::address_v4(address), port),
                                             emulatedUhfr(settings.channels, where),
                                             UhfrServerOptions{.replyPort = settings.uhfrReplyPort,
                                                               .fixedMeterInterval = settings.meterInterval,
                                                               .transmitterFlipEvery = settings.pushInterval},
                                             std::move(log), faultsAt(settings.faults, address, port));
  *label = where + ":" + std::to_string(server->endpoint().port());
  receivers_.push_back(
      {brands::shure.name, server->receiver().model, *label, static_cast<int>(server->receiver().channels.size())});
  running_.push_back({nullptr, nullptr, nullptr, std::move(server)});
}

// One line for each receiver, in index order: brand, model and address, then channels, then faults
// if there are some.
std::vector<std::string> Emulator::describe() const {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < receivers_.size(); ++i) {
    const Receiver& receiver = receivers_[i];
    std::string faults = faultText(faultsOf(i));
    std::string channels = std::to_string(receiver.channels) + (receiver.channels == 1 ? " channel" : " channels");
    // Some models fix their own channel count. With 4 asked, a rack reads "1 channel (the model's
    // own, not the 4 asked)".
    if (receiver.channels != channels_)
      channels += " (the model's own, not the " + std::to_string(channels_) + " asked)";
    lines.push_back(receiver.brand + " " + receiver.model + " " + receiver.address + ", " + channels +
                    (faults.empty() ? "" : ", " + faults));
  }
  return lines;
}

// Hands the faults to whichever server the entry holds, replacing what the command line set there.
// An index out of range throws std::out_of_range from at(), as in the accessors below.
void Emulator::setFaults(std::size_t receiver, const Faults& faults) {
  const Running& running = running_.at(receiver);
  if (running.shure)
    running.shure->setFaults(faults);
  else if (running.ewg)
    running.ewg->setFaults(faults);
  else if (running.uhfr)
    running.uhfr->setFaults(faults);
  else
    running.ssc->server->setFaults(faults);
}

// Null when the receiver at that index is of another kind, so callers must test it; the emulator
// keeps ownership. The two accessors below work alike.
ShureServer* Emulator::shure(std::size_t receiver) { return running_.at(receiver).shure.get(); }

EwgServer* Emulator::ewg(std::size_t receiver) { return running_.at(receiver).ewg.get(); }

UhfrServer* Emulator::uhfr(std::size_t receiver) { return running_.at(receiver).uhfr.get(); }

// Asks the running server and not the command line's switches, so that describe() reports the
// faults the server holds now.
const Faults& Emulator::faultsOf(std::size_t receiver) const {
  const Running& running = running_.at(receiver);
  if (running.ewg) return running.ewg->faults();
  if (running.uhfr) return running.uhfr->faults();
  return running.shure ? running.shure->faults() : running.ssc->server->faults();
}

}  // namespace lintera::sim
