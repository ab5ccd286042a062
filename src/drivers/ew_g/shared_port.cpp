/*
 * Builds the UDP port that the ew G3/G4 drivers share, giving it the local endpoint, the retry
 * pause and the two texts for the port being held by another program and being free again.
 */
#include "drivers/ew_g/shared_port.h"

#include <boost/asio/ip/address_v4.hpp>

#include "protocol/brands.h"

namespace lintera {

std::shared_ptr<SharedUdpPort> makeEwG3G4Port(const boost::asio::any_io_executor& executor, const Log& log,
                                              const std::string& localAddress, const EwgTiming& timing) {
  // Passing an error code keeps make_address_v4 from throwing: text that is no IPv4 address yields
  // the default 0.0.0.0.
  boost::system::error_code invalidMeansEveryNetwork;
  auto address = boost::asio::ip::make_address_v4(localAddress, invalidMeansEveryNetwork);
  SharedUdpPort::Texts texts{
      "A porta UDP 53212 deste computador está em uso por outro programa (o WSM da Sennheiser aberto?), e os "
      "receptores ew G3/G4 só respondem a ela: feche esse programa e eles voltam sozinhos.",
      "A porta UDP 53212 foi liberada e os receptores ew G3/G4 voltam a ser ouvidos."};
  return std::make_shared<SharedUdpPort>(executor, log, boost::asio::ip::udp::endpoint(address, protocols::ewG3G4.port),
                                         timing.portRetry, std::move(texts));
}

}  // namespace lintera
