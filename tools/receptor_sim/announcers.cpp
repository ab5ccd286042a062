/*
 * Sends and receives the datagrams of the emulated receivers, as coroutines on one executor. The
 * constructor binds a socket to each receiver's own address, so that its messages come from there,
 * and then starts the loops. One loop multicasts the SLP announcements; another offers each query
 * heard on the group to every SSC receiver, and one more per SSC receiver hears what is sent to
 * its address. Both kinds of query loop end in answer, which replies from that receiver's socket.
 * Receivers and their speakers are matched by index, so the paired vectors must keep the same
 * order and length.
 */
#include "receptor_sim/announcers.h"

#include <array>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/unicast.hpp>
#include <boost/system/system_error.hpp>

#include "core/nothrow.h"
#include "core/timed.h"
#include "core/udp_options.h"
#include "discovery/dns_message.h"
#include "discovery/multicast.h"
#include "discovery/slp_message.h"
#include "discovery/ssc_service.h"
#include "registry/local_networks.h"

namespace lintera::sim {
namespace asio = boost::asio;
using asio::ip::address_v4;
using asio::ip::udp;

namespace {

// What multicast DNS asks for; SLP and multicast DNS stay on the link either way.
constexpr int multicastHops = 255;

std::vector<uint32_t> addressesOf(const std::vector<SscInstance>& instances) {
  std::vector<uint32_t> addresses;
  for (const auto& instance : instances) addresses.push_back(instance.address);
  return addresses;
}

// The types of the answer's records, for the log: "PTR SRV TXT A".
std::string recordTypesOf(std::string_view message) {
  std::string types;
  // Reads the finished message back, so the log shows what was really written; additionals are not
  // listed. A message that does not read gives an empty text.
  auto read = dns::readMessage(message);
  if (!read) return types;
  for (const auto& record : read->answers) {
    std::string_view name = record.type == dns::PTR   ? "PTR"
                            : record.type == dns::SRV ? "SRV"
                            : record.type == dns::TXT ? "TXT"
                            : record.type == dns::A   ? "A"
                                                      : "?";
    types += (types.empty() ? "" : " ") + std::string(name);
  }
  return types;
}

}  // namespace

// The calls here throw on failure, which is how the constructor reports a socket it cannot have.
// Port 0 lets the system choose one, enough for a speaker that only sends.
Announcers::Speaker Announcers::speakerAt(const asio::any_io_executor& executor, uint32_t address, uint16_t port) {
  Speaker speaker{udp::socket(executor, udp::v4()), address};
  // This has to come before bind, or it has no effect on it. The multicast DNS port is shared with
  // the group's receiving socket and perhaps with a responder of the computer itself.
  speaker.socket.set_option(asio::socket_base::reuse_address(true));
  speaker.socket.bind({address_v4(address), port});
  // Each membership and send names its interface: no route for 224.0.0.0/4 is needed.
  speaker.socket.set_option(asio::ip::multicast::outbound_interface(address_v4(address)));
  speaker.socket.set_option(asio::ip::multicast::hops(multicastHops));
  // An answer can go to the group or straight to the querier, and the two kinds of sending have
  // separate hop settings.
  speaker.socket.set_option(asio::ip::unicast::hops(multicastHops));
  return speaker;
}

Announcers::Announcers(const asio::any_io_executor& executor, std::vector<AnnouncedShure> shure,
                       std::vector<SscInstance> ssc, std::chrono::milliseconds every, LogLine log)
    : shure_(std::move(shure)), ssc_(std::move(ssc)), every_(every), log_(std::move(log)), queries_(executor) {
  // All speakers are in place before the loop is started: it goes on using elements of the vector
  // across its awaits, and adding more would move the sockets.
  for (const auto& receiver : shure_) shureSpeakers_.push_back(speakerAt(executor, receiver.address, 0));
  if (!shureSpeakers_.empty()) asio::co_spawn(executor, announceShure(), asio::detached);
  // Without SSC receivers the multicast DNS port is not opened at all.
  if (ssc_.empty()) return;
  // Answers leave from the multicast DNS port of each receiver's own address.
  for (const auto& instance : ssc_) sscSpeakers_.push_back(speakerAt(executor, instance.address, mdnsPort));
  boost::system::error_code error;
  queries_ = openMulticastReceiver(executor, mdnsPort, mdnsGroup, addressesOf(ssc_), error);
  if (error) throw boost::system::system_error(error, "multicast DNS port " + std::to_string(mdnsPort));
  asio::co_spawn(executor, answerQueries(), asio::detached);
  // Queries sent to a receiver's own address come to the socket bound to it.
  for (size_t i = 0; i < ssc_.size(); ++i) asio::co_spawn(executor, answerUnicastQueries(i), asio::detached);
}

Announcers::~Announcers() {
  // The loop has stopped: the goodbyes go out at once, without it.
  for (size_t i = 0; i < ssc_.size(); ++i) {
    std::string goodbye = mdnsGoodbye(ssc_[i]);
    boost::system::error_code ignored;
    // The overload with an error code is needed: a failed send must not throw out of a destructor.
    // The goodbye leaves from the receiver's own address, like its answers.
    sscSpeakers_[i].socket.send_to(asio::buffer(goodbye), udp::endpoint(address_v4(mdnsGroup), mdnsPort), 0, ignored);
  }
}

asio::awaitable<void> Announcers::announceShure() {
  // One counter serves all receivers, so successive announcements differ in their xid; after 65535
  // it goes on from 0.
  uint16_t xid = 1;
  for (;;) {
    for (size_t i = 0; i < shure_.size(); ++i) {
      std::string announcement = slpAnnouncement(shure_[i].address, shure_[i].model, xid++);
      // With nothrow the error comes back as a value: a failed send is logged, and the next
      // receiver still gets its turn.
      auto [error, sent] = co_await shureSpeakers_[i].socket.async_send_to(
          asio::buffer(announcement), udp::endpoint(address_v4(slpGroup), slpPort), nothrow);
      if (log_) log_(ipv4Text(shure_[i].address) + " SLP announcement" + (error ? ": " + error.message() : ""));
    }
    // The pause begins after the whole round, so a round starts every every_ plus the time the
    // sends took.
    co_await sleepFor(every_);
  }
}

asio::awaitable<void> Announcers::answerQueries() {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint querier;
    auto [error, count] = co_await queries_.async_receive_from(asio::buffer(buffer), querier, nothrow);
    // An aborted operation means that the socket was closed or cancelled, so the loop ends. After
    // another error it simply receives again; one bad receive must not silence the receivers.
    if (error == asio::error::operation_aborted) co_return;
    if (error) continue;
    // The view points into buffer, which the next receive overwrites, so each answer is awaited
    // before the loop goes on.
    for (size_t i = 0; i < ssc_.size(); ++i) co_await answer(i, std::string_view(buffer.data(), count), querier, true);
  }
}

// Works like answerQueries, but for one receiver and on its own socket. Passing false for toGroup
// makes the reply go back to the querier.
asio::awaitable<void> Announcers::answerUnicastQueries(size_t receiver) {
  std::array<char, maxDatagramSize> buffer;
  for (;;) {
    udp::endpoint querier;
    auto [error, count] = co_await sscSpeakers_[receiver].socket.async_receive_from(asio::buffer(buffer), querier,
                                                                                    nothrow);
    if (error == asio::error::operation_aborted) co_return;
    if (error) continue;
    co_await answer(receiver, std::string_view(buffer.data(), count), querier, false);
  }
}

asio::awaitable<void> Announcers::answer(size_t receiver, std::string_view query, const udp::endpoint& querier,
                                         bool toGroup) {
  // The port the query came from decides whether it counts as one-shot. No reply means that this
  // receiver was not asked, or that the querier already knows everything.
  auto reply = answerMdnsQuery(query, querier.port(), toGroup, ssc_[receiver]);
  if (!reply) co_return;
  udp::endpoint to = reply->unicast ? querier : udp::endpoint(address_v4(mdnsGroup), mdnsPort);
  // The reply lives in the coroutine's frame, so its bytes stay valid until the send is done.
  co_await sscSpeakers_[receiver].socket.async_send_to(asio::buffer(reply->message), to, nothrow);
  if (log_)
    log_(ipv4Text(ssc_[receiver].address) + " mDNS answer to " + to.address().to_string() + ":" +
         std::to_string(to.port()) + " (" + recordTypesOf(reply->message) + ")");
}

}  // namespace lintera::sim
