/*
 * Turns the program's arguments into settings, and later tells which faults apply to a given
 * receiver. parseCommandLine looks for a call for help, then lets settingsOf walk the arguments.
 * The helpers below it throw Invalid with a text for the user, and parseCommandLine turns that
 * into an outcome, so a bad argument reaches the caller as a value. Faults are checked against the
 * receivers only after the last argument, since options may come in any order. portOf supplies the
 * default ports, for that check as well as for callers.
 */
#include "receptor_sim/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "protocol/brands.h"

namespace lintera::sim {
namespace {

// Serves both the check and its complaint; the usage text names the limit again by hand.
constexpr int maxChannels = 8;
// Ten minutes. It bounds the intervals and also every fault amount, including that of drop, which
// counts seconds.
constexpr int64_t maxMilliseconds = 600000;

// Thrown by the helpers and caught by parseCommandLine alone. It does not derive from
// std::exception, so a helper called from anywhere else would need its own handler.
struct Invalid {
  std::string complaint;
};

// Reads a whole decimal number from lowest to highest, both included. Nothing may be left over:
// "12x", "+5", " 5" and an empty text all give nullopt, and so does a number too large for 64
// bits.
std::optional<int64_t> number(std::string_view text, int64_t lowest, int64_t highest) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, so the end has to be compared
  // too; otherwise "12x" would read as 12.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// A dotted IPv4 address in host byte order.
std::optional<uint32_t> address(std::string_view text) {
  uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    // The first three parts need a dot after them, and the last takes all that is left. In
    // "1.2.3.4.5" the last part is "4.5", which is no number, so the address is refused.
    std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    auto byte = number(text.substr(0, dot), 0, 255);
    if (!byte) return std::nullopt;
    value = value << 8 | static_cast<uint32_t>(*byte);
    // After the last part dot is the text's size, and dot + 1 would lie past its end, where
    // remove_prefix must not go.
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return value;
}

// ADDRESS[:PORT][xCOUNT]
Place place(std::string_view text) {
  Place parsed;
  std::string_view whole = text;
  // The count has to go first, or the port would be read from "2202x3" and refused.
  if (auto times = text.rfind('x'); times != std::string_view::npos) {
    auto count = number(text.substr(times + 1), 1, 65536);
    if (!count) throw Invalid{"bad count in " + std::string(whole)};
    parsed.count = static_cast<uint32_t>(*count);
    text = text.substr(0, times);
  }
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    auto port = number(text.substr(colon + 1), 0, 65535);
    if (!port) throw Invalid{"bad port in " + std::string(whole)};
    parsed.port = static_cast<uint16_t>(*port);
    text = text.substr(0, colon);
  }
  auto first = address(text);
  if (!first) throw Invalid{"bad IPv4 address in " + std::string(whole)};
  if (uint64_t{*first} + parsed.count - 1 > UINT32_MAX)
    throw Invalid{"addresses run past 255.255.255.255 in " + std::string(whole)};
  parsed.firstAddress = *first;
  return parsed;
}

// TEXT@PLACE, split at the first "@".
std::pair<std::string_view, Place> atPlace(std::string_view text, std::string_view option) {
  // The name returned is a view into text, so the argument has to outlive it. option serves only
  // the complaint.
  auto at = text.find('@');
  if (at == std::string_view::npos) throw Invalid{std::string(option) + " needs NAME@ADDRESS: " + std::string(text)};
  return {text.substr(0, at), place(text.substr(at + 1))};
}

// The result holds either a family or the uhfr flag. Code that asks for group.shure therefore
// means the receivers on TCP, and passes over a UHF-R.
ReceiverGroup shureGroup(std::string_view value) {
  auto [family, where] = atPlace(value, "--shure");
  // Has to be tested before the family is parsed, because UHF-R is told by its own flag and not by
  // a ShureFamily.
  if (family == "uhfr") return ReceiverGroup{.place = where, .uhfr = true};
  auto parsed = parseShureFamily(family);
  if (!parsed) throw Invalid{"unknown Shure family: " + std::string(family) + " (" + shureFamilyNames() + ")"};
  return {parsed, where};
}

// [PRODUCT@]WHERE, PRODUCT em6000 (the default), em6000-dante or l6000 (a charger).
ReceiverGroup digital6000Group(std::string_view value) {
  // Left is the name as typed, right the one that the group carries on. A new product also has to
  // be added to the complaint below and to the usage text.
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> products = {
      {{"em6000", "EM6000"}, {"em6000-dante", "EM6000-Dante"}, {"l6000", "L6000"}}};
  // Without "@" the whole value is a place, so atPlace, which insists on a name, is passed by.
  if (value.find('@') == std::string_view::npos) return {std::nullopt, place(value), "EM6000"};
  auto [product, where] = atPlace(value, "--d6000");
  for (const auto& [name, named] : products)
    if (name == product) return {std::nullopt, where, std::string(named)};
  throw Invalid{"unknown Digital 6000 product: " + std::string(product) + " (em6000, em6000-dante or l6000)"};
}

FaultSwitch faultSwitch(std::string_view value) {
  constexpr std::array<std::pair<std::string_view, FaultKind>, 10> kinds = {{{"silent", FaultKind::silent},
                                                                             {"refuse", FaultKind::refuse},
                                                                             {"control-off", FaultKind::controlOff},
                                                                             {"drop", FaultKind::drop},
                                                                             {"delay", FaultKind::delay},
                                                                             {"process", FaultKind::process},
                                                                             {"garbage", FaultKind::garbage},
                                                                             {"stall", FaultKind::stall},
                                                                             {"refuse-meters", FaultKind::refuseMeters},
                                                                             {"meters-stop", FaultKind::metersStop}}};
  auto [kindText, where] = atPlace(value, "--fault");
  // Without "=" find gives npos, and substr then returns the whole text as the name.
  std::string_view name = kindText.substr(0, kindText.find('='));
  std::optional<std::string_view> amount;
  // The name is shorter than the text exactly when there is a "=". An amount can thus be present
  // but empty: "silent=" is refused for having one, and "drop=" because an empty text is no
  // number.
  if (name.size() < kindText.size()) amount = kindText.substr(name.size() + 1);
  for (const auto& [each, kind] : kinds) {
    if (each != name) continue;
    // The kinds that take an amount are listed here. A new one has to be added, or its amount
    // would be refused.
    bool needsAmount = kind == FaultKind::drop || kind == FaultKind::delay || kind == FaultKind::process ||
                       kind == FaultKind::stall || kind == FaultKind::metersStop;
    if (!needsAmount && amount) throw Invalid{std::string(name) + " takes no amount: " + std::string(value)};
    if (!needsAmount) return {kind, 0, where};
    // A missing amount and an unreadable one both end as nullopt and share one complaint. The
    // number is in seconds for drop and in milliseconds for the others; faultsAt gives it its
    // unit.
    auto parsed = amount ? number(*amount, 1, maxMilliseconds) : std::nullopt;
    if (!parsed)
      throw Invalid{std::string(name) + " needs a whole number above 0: " + std::string(name) + "=N@ADDRESS"};
    return {kind, static_cast<int>(*parsed), where};
  }
  throw Invalid{"unknown fault: " + std::string(name) +
                " (silent, refuse, control-off, drop=S, delay=MS, process=MS, stall=MS, garbage, refuse-meters or "
                "meters-stop=MS)"};
}

bool overlaps(const Place& fault, const ReceiverGroup& group) {
  // A fault without a port applies to any port; one with a port is compared with the port the
  // group really uses, default included.
  if (fault.port && *fault.port != portOf(group)) return false;
  uint64_t faultEnd = uint64_t{fault.firstAddress} + fault.count;
  uint64_t groupEnd = uint64_t{group.place.firstAddress} + group.place.count;
  return fault.firstAddress < groupEnd && group.place.firstAddress < faultEnd;
}

// Checks every fault against every group it touches. A range that covers both a Shure and an EW-DX
// group is refused for drop, even though part of it would fit.
void checkFaults(const SimSettings& settings) {
  for (const auto& fault : settings.faults) {
    bool coversAny = false;
    for (const auto& group : settings.receivers) {
      if (!overlaps(fault.place, group)) continue;
      coversAny = true;
      // These three act on a TCP connection, which the receivers on UDP do not have.
      bool needsConnection = fault.kind == FaultKind::drop || fault.kind == FaultKind::process ||
                             fault.kind == FaultKind::stall;
      if (needsConnection && !group.shure)
        throw Invalid{
            "drop, process and stall need a connection: they apply to Shure receivers on TCP only, not to "
            "EW-DX, Digital 6000, ew G3/G4 or UHF-R"};
      bool shureMeters = fault.kind == FaultKind::refuseMeters || fault.kind == FaultKind::metersStop;
      if (shureMeters && !group.shure)
        throw Invalid{"refuse-meters and meters-stop are about Shure meter frames: they apply to Shure receivers only"};
    }
    // The fault need not fit its receivers exactly, a wider range is fine, but it has to hit at
    // least one.
    if (!coversAny) throw Invalid{"a --fault names an address where no receiver runs"};
  }
}

// Receivers and faults add up when their options are repeated; for the other options with a value
// the last one wins.
SimSettings settingsOf(const std::vector<std::string>& args) {
  SimSettings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--log") {
      settings.log = true;
      continue;
    }
    // The conditional picks the setting itself, not a copy, so the assignment lands in the right
    // field.
    if (option == "--no-slp" || option == "--no-mdns") {
      (option == "--no-slp" ? settings.announceShure : settings.answerMdns) = false;
      continue;
    }
    if (option == "--mdns-address-apart") {
      settings.mdnsAddressApart = true;
      continue;
    }
    if (option == "--ewdx-no-xid") {
      settings.sscEchoesXid = false;
      continue;
    }
    if (option == "--ewdx-meters-by-subscription") {
      settings.sscMetersBySubscriptionOnly = true;
      continue;
    }
    if (option == "--moving-levels") {
      settings.movingLevels = true;
      continue;
    }
    // From here on each option takes a value. The switches without one are handled above, since
    // any of them may be the last argument.
    if (i + 1 == args.size())
      throw Invalid{option.starts_with("--") ? option + " needs a value" : "unknown argument: " + option};
    // Moves past the value, so the loop does not read it as an option. The view stays valid
    // because args outlives this function.
    std::string_view value = args[++i];
    if (option == "--shure") {
      settings.receivers.push_back(shureGroup(value));
    } else if (option == "--ewdx") {
      // Neither family, product nor flag is set; this is what makes portOf fall through to the
      // Sennheiser port.
      settings.receivers.push_back({std::nullopt, place(value)});
    } else if (option == "--d6000") {
      settings.receivers.push_back(digital6000Group(value));
    } else if (option == "--ewg4" || option == "--ewg3") {
      settings.receivers.push_back({.place = place(value), .ewgModel = option == "--ewg4" ? ewG4Model : ewG3Model});
    } else if (option == "--channels") {
      auto channels = number(value, 1, maxChannels);
      if (!channels) throw Invalid{"--channels takes 1 to " + std::to_string(maxChannels)};
      settings.channels = static_cast<int>(*channels);
    } else if (option == "--uhfr-reply-port") {
      auto port = number(value, 1, 65535);
      if (!port) throw Invalid{"--uhfr-reply-port takes 1 to 65535"};
      settings.uhfrReplyPort = static_cast<uint16_t>(*port);
    } else if (option == "--meter-ms") {
      auto interval = number(value, 0, maxMilliseconds);
      if (!interval) throw Invalid{"--meter-ms takes 0 to " + std::to_string(maxMilliseconds)};
      settings.meterInterval = std::chrono::milliseconds(*interval);
    } else if (option == "--push-ms") {
      auto interval = number(value, 0, maxMilliseconds);
      if (!interval) throw Invalid{"--push-ms takes 0 to " + std::to_string(maxMilliseconds)};
      settings.pushInterval = std::chrono::milliseconds(*interval);
    } else if (option == "--front-panel-ms") {
      auto interval = number(value, 0, maxMilliseconds);
      if (!interval) throw Invalid{"--front-panel-ms takes 0 to " + std::to_string(maxMilliseconds)};
      settings.frontPanelInterval = std::chrono::milliseconds(*interval);
    } else if (option == "--slots") {
      auto slots = number(value, 0, 1000);
      if (!slots) throw Invalid{"--slots takes 0 to 1000"};
      settings.slots = static_cast<int>(*slots);
    } else if (option == "--fault") {
      settings.faults.push_back(faultSwitch(value));
    } else if (option == "--ewdx-slow-sets" || option == "--ewg-slow-sets") {
      // "300/5" means 300 ms late at every fifth set. Without a slash the first part is the whole
      // text, and every stays 0.
      auto slash = value.find('/');
      auto late = number(value.substr(0, slash), 1, maxMilliseconds);
      // Without a slash there is no N: value_or keeps g++'s optimiser from seeing an unread optional.
      int64_t every = slash == std::string_view::npos ? 0 : number(value.substr(slash + 1), 1, 1000000).value_or(0);
      // N starts at 1, so 0 can stand for a missing N as well as for an unreadable one.
      if (!late || every == 0) throw Invalid{option + " takes MS/N: every Nth set answered MS milliseconds late"};
      bool ssc = option == "--ewdx-slow-sets";
      (ssc ? settings.sscSlowSet : settings.ewgSlowSet) = std::chrono::milliseconds(*late);
      (ssc ? settings.sscSlowSetEvery : settings.ewgSlowSetEvery) = static_cast<int>(every);
    } else {
      throw Invalid{"unknown argument: " + option};
    }
  }
  if (settings.receivers.empty())
    throw Invalid{"name at least one receiver with --shure, --ewdx, --d6000, --ewg4 or --ewg3"};
  // Runs after the loop, because a --fault may stand before the receiver it is meant for.
  checkFaults(settings);
  return settings;
}

}  // namespace

// A port named in the place wins over the default. The ew G3/G4 and UHF-R groups have no Shure
// family either, so they must be tested first, or they would get the Sennheiser port.
uint16_t portOf(const ReceiverGroup& group) {
  if (group.ewgModel) return group.place.port.value_or(protocols::ewG3G4.port);
  if (group.uhfr) return group.place.port.value_or(protocols::uhfR.port);
  return group.place.port.value_or(group.shure ? brands::shure.port : brands::sennheiser.port);
}

bool Place::covers(uint32_t address, uint16_t onPort) const {
  return (!port || *port == onPort) && address >= firstAddress && address - firstAddress < count;
}

// Faults of different kinds at one address add up. If one kind is named twice with amounts, the
// later switch replaces the earlier.
Faults faultsAt(const std::vector<FaultSwitch>& switches, uint32_t address, uint16_t port,
                std::optional<ShureFamily> shure) {
  Faults faults;
  for (const auto& each : switches) {
    if (!each.place.covers(address, port)) continue;
    switch (each.kind) {
      case FaultKind::silent:
        faults.silent = true;
        break;
      case FaultKind::refuse:
        faults.refuse = true;
        break;
      // Has no field of its own in Faults: it becomes silent or refuse, depending on the family.
      // With no family given the comparison is false, and the fault is refuse.
      case FaultKind::controlOff:
        // An SLX-D+ takes the connection and ignores every command; an SLX-D refuses it.
        (shure == ShureFamily::slxdPlus ? faults.silent : faults.refuse) = true;
        break;
      case FaultKind::drop:
        // The one amount counted in seconds; the other cases take the same number as milliseconds.
        faults.dropEvery = std::chrono::seconds(each.amount);
        break;
      case FaultKind::delay:
        faults.delay = std::chrono::milliseconds(each.amount);
        break;
      case FaultKind::process:
        faults.processing = std::chrono::milliseconds(each.amount);
        break;
      case FaultKind::garbage:
        faults.garbage = true;
        break;
      case FaultKind::stall:
        faults.stall = std::chrono::milliseconds(each.amount);
        break;
      case FaultKind::refuseMeters:
        faults.refuseMeters = true;
        break;
      case FaultKind::metersStop:
        faults.metersStopAfter = std::chrono::milliseconds(each.amount);
        break;
    }
  }
  return faults;
}

// Help is looked for among all arguments before the rest is read, so it is given even beside a
// mistake, and even where "-h" stands as an option's value.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") return {CommandLine::Outcome::help, {}, ""};
  try {
    return {CommandLine::Outcome::run, settingsOf(args), ""};
  } catch (const Invalid& invalid) {
    // The settings read so far are dropped, and only the complaint goes back.
    return {CommandLine::Outcome::invalid, {}, invalid.complaint};
  }
}

// Limits, default ports and names are typed out here by hand, so a change to the options, to
// maxChannels or to the fault kinds has to be repeated in the text. Inside the raw string a
// closing parenthesis directly followed by a double quote would end it.
std::string usageText() {
  return R"(usage: receptor-sim RECEIVER... [--channels N] [--meter-ms MS] [--push-ms MS]
                    [--front-panel-ms MS] [--slots N]
                    [--fault FAULT@WHERE]... [--no-slp] [--no-mdns] [--mdns-address-apart] [--log]
                    [--ewdx-no-xid] [--ewdx-meters-by-subscription] [--moving-levels]
                    [--ewdx-slow-sets MS/N] [--ewg-slow-sets MS/N] [--uhfr-reply-port PORT]

Emulated wireless-microphone receivers, until stopped (Ctrl+C, SIGTERM).

  --shure FAMILY@WHERE   Shure receivers on TCP, port 2202 unless WHERE names one;
                         FAMILY: slxd, slxd+, ulxd, qlxd or axient; ulxd-old, a ULX-D on
                         older firmware that refuses GET MODEL; mxa, a ceiling microphone
                         array (conferencing, no receiver) that answers on the same port;
                         slxd+-nolink, an SLX-D+ that refuses LINK_STATUS and names the
                         transmitter on in TX_MODEL; uhfr, a UHF-R on UDP instead (UR4S
                         with one channel, else UR4D with two), answering «* ... *» frames
                         and sending meter reports
  --ewdx WHERE           Sennheiser EW-DX receivers on UDP (SSC), port 45 unless WHERE names one
  --d6000 [PRODUCT@]WHERE
                         Sennheiser Digital 6000 units on UDP (SSC), port 45 unless WHERE names
                         one; PRODUCT: em6000 (the default) or em6000-dante, two-channel
                         receivers; l6000, a charger (no receiver) that answers on the same port
  --ewg4 WHERE           Sennheiser ew G4 racks (EM 300-500 G4, one channel) on UDP, port 53212
                         unless WHERE names one; they answer to port 53212 of the sender's
                         address, push meters while asked, and answer the devinfo multicast
                         (224.0.0.251:8133) off loopback
  --ewg3 WHERE           the same as ew G3 racks (EM 500 G3)
  --channels N           channels of every receiver, 1 to 8 (default 2); a Shure receiver is
                         the family's model with that many channels, or the nearest larger
                         one, and has that model's channels (a QLXD4 always 1)
  --meter-ms MS          Shure meter frames every MS milliseconds whatever rate was asked
                         (default 0: at the rate that METER_RATE or METER asked for)
  --push-ms MS           Shure receivers report a change of their own every MS milliseconds
                         (battery, mute button, transmitter off and on; default 0: never);
                         a UHF-R's last transmitter goes off and on as often, which it
                         tells only when asked (TX_BAT U while off)
  --front-panel-ms MS    every MS milliseconds a Shure receiver's channel, one after the other,
                         is retuned a megahertz up at its front panel (default 0: never)
  --slots N              Shure connections served at once (default 0: any number)
  --fault FAULT@WHERE    misbehaviour of every receiver at WHERE:
                           silent      takes commands in, never answers
                           refuse      refuses connections (TCP reset, UDP port unreachable)
                           control-off third-party control off: an SLX-D refuses
                                       connections, an SLX-D+ takes them and answers nothing
                           drop=S      closes its connections every S seconds (Shure only)
                           delay=MS    every answer leaves MS milliseconds late
                           process=MS  each command takes MS milliseconds, in order (Shure only)
                           stall=MS    every twentieth command takes MS milliseconds, in order (Shure only)
                           garbage     meaningless bytes before every answer
                         (ew G3/G4: silent, refuse, delay and garbage)
  --no-slp               Shure receivers do not multicast their SLP announcements
                         (every 3 s to 239.255.254.253:8427)
  --no-mdns              SSC receivers do not answer multicast DNS queries for
                         their SSC service (_ssc._udp.local)
  --mdns-address-apart   EW-DX answers about the service leave out the host's
                         address, which comes only to a question for it
  --log                  every command and datagram received, and every announcement
                         and multicast DNS answer sent, on standard error
  --ewdx-no-xid          EW-DX and Digital 6000 answers do not echo the request's osc.xid
  --ewdx-meters-by-subscription
                         EW-DX refuse a GET of their meters (403); subscriptions still push them
  --moving-levels        RF and audio levels of every channel wander as on a working stage,
                         within each family's usual range (EW-DX: RF only)
  --ewdx-slow-sets MS/N  every Nth message of an SSC receiver that sets something is answered MS
                         milliseconds late, and the answers after it wait behind it
  --ewg-slow-sets MS/N   the same for the datagrams that set something on an ew G3/G4 rack
  --uhfr-reply-port PORT UHF-R receivers answer to PORT of the asking computer (some were
                         seen answering to 2202) instead of the port the request came from

WHERE is ADDRESS[:PORT][xCOUNT]: COUNT receivers on consecutive addresses from ADDRESS
(127.0.1.1x200 is 127.0.1.1 to 127.0.1.200). Any address of 127.0.0.0/8 works on Linux.
Prints one line per receiver, then "ready" once every one of them listens.

example: receptor-sim --shure slxd@127.0.0.1:2202 --shure ulxd@127.0.1.2 --ewdx 127.0.0.3
         --channels 4 --meter-ms 1000 --fault silent@127.0.0.3 --log
)";
}

}  // namespace lintera::sim
