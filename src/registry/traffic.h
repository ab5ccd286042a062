#pragma once
// What the program and one receiver said to each other, kept from the start for the receiver's own
// page: the last lines in both directions in a ring bounded in bytes, meter reports summed up rather
// than kept, and counters since start. Every driver calls it where a frame or datagram goes out or
// comes in, and where a change or a connection ends; the diagnosis reads it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lintera {

class Traffic {
 public:
  // The wall clock stamps the lines shown; the steady clock times every judgement.
  struct Clocks {
    int64_t (*wall)();
    int64_t (*steady)();
  };
  // Bytes of the conversation per receiver: a few dozen Shure frames, a dozen SSC datagrams.
  static constexpr size_t conversationBytes = 1536;
  // A longer line is cut, so that one large datagram cannot push out everything before it.
  static constexpr size_t longestLine = 320;

  enum class Direction : char { out = '>', in = '<' };
  struct Line {
    int64_t atMs;  // wall clock
    Direction direction;
    std::string text;
  };
  // Why a try to reach the receiver came to nothing.
  enum class Failure : unsigned char { none, unreachable, refused, silent };

  Traffic();
  explicit Traffic(Clocks clocks);

  // A frame or datagram sent to the receiver, or read from it.
  void sent(std::string_view text);
  void received(std::string_view text);
  // A meter question sent and a meter report read: counted with the frames, summed up, never kept
  // line by line; the last report is kept.
  void meterAsked();
  void meterReport(std::string_view text);
  // The receiver refused to send meter reports (cleared by the next report that comes).
  void meterRefused();
  // A change the receiver refused (with what it refused or why), or never confirmed; an answer
  // that came after its sender had stopped waiting for it.
  void refused(std::string_view what);
  void unconfirmed();
  void lateAnswer();
  // A try to reach the receiver that failed before it said anything.
  void contactFailed(Failure why);
  // A receiver that had been answering stopped: the connection is made again.
  void connectionLost();

  // Oldest first.
  std::vector<Line> conversation() const;

  struct Counters {
    uint64_t in = 0, out = 0, meterReports = 0, meterQuestions = 0, refusals = 0, unconfirmed = 0, late = 0,
             reconnects = 0;
  };
  const Counters& counters() const { return counters_; }
  const std::string& lastMeterReport() const { return lastMeterReport_; }
  int64_t lastMeterReportMs() const { return lastMeterWallMs_; }
  const std::string& lastRefusal() const { return lastRefusal_; }
  int64_t lastRefusalMs() const { return lastRefusalWallMs_; }
  // Wall-clock time of the last line read from the receiver; 0 before any.
  int64_t lastHeardMs() const { return lastHeardWallMs_; }
  Failure lastFailure() const { return lastFailure_; }
  bool refusesMeters() const { return meterRefused_; }

  // Judgements at a moment of the steady clock.
  int64_t sinceHeardMs(int64_t steadyNow) const;        // -1 when never heard
  int64_t sinceMeterReportMs(int64_t steadyNow) const;  // -1 when none came
  int64_t sinceRefusalMs(int64_t steadyNow) const;      // -1 when none
  int64_t sinceLateAnswerMs(int64_t steadyNow) const;   // -1 when none
  // Connections made again within the hour before, counted in five-minute steps.
  unsigned reconnectsInLastHour(int64_t steadyNow) const;
  int64_t steadyNow() const { return clocks_.steady(); }

 private:
  void keep(Direction direction, std::string_view text);
  void heard();

  Clocks clocks_;
  // Lines one after the other: time (8 bytes), direction (1), length (2), text.
  std::string ring_;
  Counters counters_;
  std::string lastMeterReport_;
  std::string lastRefusal_;
  int64_t lastMeterWallMs_ = 0, lastMeterSteadyMs_ = 0;
  int64_t lastHeardWallMs_ = 0, lastHeardSteadyMs_ = 0;
  int64_t lastRefusalWallMs_ = 0, lastRefusalSteadyMs_ = 0;
  int64_t lastLateSteadyMs_ = 0;
  // Reconnects per five minutes, the newest step last; reconnectStep_ is the newest step's number.
  std::array<uint16_t, 12> reconnectSteps_{};
  int64_t reconnectStep_ = 0;
  Failure lastFailure_ = Failure::none;
  bool meterRefused_ = false;
};

}  // namespace lintera
