// What watching every channel costs the program by itself: the journal of 200 receivers of 4
// channels, looked at once a second for longer than its five minutes of levels, with readings
// that move. Prints the resident memory it adds and the CPU time of one look.

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "registry/channel_journal.h"
#include "registry/own_changes.h"

namespace {

long residentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main() {
  using namespace lintera;
  constexpr int receivers = 200;
  constexpr int channelsEach = 4;
  constexpr int looks = 400;  // beyond the five minutes, so every ring is full

  // The receivers' records, as the drivers fill them (made before the first measure).
  std::vector<Device> devices(receivers);
  for (int r = 0; r < receivers; ++r) {
    Device& device = devices[r];
    device.ID = "127.0." + std::to_string(1 + r / 100) + "." + std::to_string(1 + r % 100) + (r % 2 ? ":45" : ":2202");
    device.Host = device.ID.substr(0, device.ID.find(':'));
    device.Port = r % 2 ? 45 : 2202;
    device.Brand = r % 2 ? "Sennheiser" : "Shure";
    device.Model = r % 2 ? "EWDX4CHD" : "ULXD4Q";
    device.Name = "Rack " + std::to_string(r);
    device.Online = true;
    for (int ch = 1; ch <= channelsEach; ++ch) {
      Channel& channel = device.Chans[ch];
      channel.Ch = ch;
      channel.Name = "Mic " + std::to_string(ch);
      channel.FreqKHz = 470125 + 25 * ch;
      channel.Batt = 5 - (ch - 1) % 5;
      channel.BattUnit = "bars";
      channel.BattMin = 300 - 15 * ch;
      channel.TxOn = true;
    }
  }
  OwnChanges own;
  long before = residentKib();
  auto journal = std::make_unique<ChannelJournal>();
  double busy = 0;
  size_t lines = 0;
  for (int look = 0; look < looks; ++look) {
    for (auto& device : devices)
      for (auto& [ch, channel] : device.Chans) {
        channel.RSSI = -50 - (look + ch) % 9;
        channel.Audio = -20 - (look * 3 + ch) % 17;
      }
    int64_t now = 1765990000000 + 1000 * int64_t(look);
    double start = cpuSeconds();
    for (const auto& device : devices) lines += journal->lookAt(device, device.Chans, own, now).size();
    journal->lookDone();
    own.looked();
    busy += cpuSeconds() - start;
  }
  long after = residentKib();
  std::printf(
      "{\"channels\":%d,\"looks\":%d,\"added_kib\":%ld,\"bytes_per_channel\":%.0f,"
      "\"ms_per_look\":%.4f,\"cpu_percent_at_one_look_a_second\":%.4f,\"lines\":%zu}\n",
      receivers * channelsEach, looks, after - before, 1024.0 * double(after - before) / (receivers * channelsEach),
      1000 * busy / looks, 100 * busy / looks, lines);
}
