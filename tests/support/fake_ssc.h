#pragma once
// A two-channel Sennheiser EW-DX receiver on a loopback UDP port: it answers SSC
// queries and set messages in the receiver's JSON shape, can be told to misbehave,
// and records every datagram it receives. Its controls are safe from any thread.
//
// Until a test changes it, it reports product "EW-DX EM 2", device name "PALCO",
// rx1 at 548000 kHz named "VOX 1" with RSSI -62.5, rx2 at 600000 kHz named "VOX 2"
// with RSSI -71, transmitter tx1 on (gauge 80, lifetime 315) and tx2 off.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <nlohmann/json.hpp>

namespace lintera::testing {

class FakeSsc {
 public:
  // How a valid set-frequency message is answered; an invalid one always gets
  // the receiver's 416 error.
  enum class FrequencyAnswer {
    newValue,           // stores the value and reports it
    refusalWithoutCode, // an error report that carries no 3-digit code
    offBy25kHz,         // tunes 25 kHz below the request and reports that
  };

  // What the receiver sends instead of every answer.
  enum class Junk {
    none,
    jsonArray,
    jsonString,
    oversized,  // a 9000-byte JSON object, longer than the program's read buffer
    notJson,    // a JSON object followed by bytes that are no JSON
  };

  FakeSsc();
  ~FakeSsc();
  FakeSsc(const FakeSsc&) = delete;
  FakeSsc& operator=(const FakeSsc&) = delete;

  int port() const { return port_; }
  // The address as the user types it into the control app.
  std::string address() const;

  void setSilent(bool silent);
  void setJunk(Junk junk);
  void setFrequencyAnswer(FrequencyAnswer answer);
  // Sets of frequency and name are taken in silence, without any answer.
  void setIgnoresSets(bool ignores);
  // A set name is stored and reported as this name instead of the one sent.
  void setNameReplacement(std::optional<std::string> name);
  // A transmitter switched on reports gauge 45 and lifetime 170.
  void setTransmitterOn(int ch, bool on);

  std::vector<std::string> received() const;
  std::size_t receivedCount() const;

 private:
  struct ChannelState {
    int64_t frequencyKHz;
    std::string name;
    double rssi;
    bool transmitterOn;
    int batteryGauge;
    int batteryLifetime;
  };

  boost::asio::awaitable<void> serve();
  std::optional<std::string> answerTo(const std::string& datagram);
  void answerDevice(const nlohmann::json& request, nlohmann::json& values) const;
  void answerChannel(const std::string& key, const nlohmann::json& request, nlohmann::json& values,
                     nlohmann::json& errors);
  void answerFrequencySet(const std::string& key, ChannelState& channel, const nlohmann::json& requested,
                          nlohmann::json& channelValues, nlohmann::json& errors) const;
  void answerMeters(const nlohmann::json& request, nlohmann::json& values, nlohmann::json& errors) const;
  void answerTransmitters(const nlohmann::json& request, nlohmann::json& values, nlohmann::json& errors) const;
  ChannelState* channelAt(const std::string& key, const char* prefix);
  const ChannelState* channelAt(const std::string& key, const char* prefix) const;

  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  bool silent_ = false;
  Junk junk_ = Junk::none;
  FrequencyAnswer frequencyAnswer_ = FrequencyAnswer::newValue;
  bool ignoresSets_ = false;
  std::optional<std::string> nameReplacement_;
  std::vector<ChannelState> channels_;

  boost::asio::io_context io_;
  boost::asio::ip::udp::socket socket_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace lintera::testing
