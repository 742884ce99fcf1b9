// Requests that the transport tests send, and the datagrams that the
// library's own codec makes of them: the reference for what goes on the wire
// and for what a receive must hand back.
#ifndef ZRCOMM_TESTS_TRANSPORT_DATAGRAMS_H
#define ZRCOMM_TESTS_TRANSPORT_DATAGRAMS_H

#include <zrcomm/records.h>

#include <optional>
#include <vector>

namespace zrtest {

// A request of a type without body (2), named by field05.
ZrCommRequest HeaderOnlyRequest(const char* name);

// What a device answers to an information request: type 6 with every member
// of the information body set to something recognisable.
ZrCommRequest InformationReply();

// The datagram that UDPPacket composes for the request; empty (and the test
// failed) when the compose is refused.
std::vector<unsigned char> ComposedDatagram(const ZrCommRequest& request);

// The record that UDPUnpacket decodes from the datagram, if it accepts it.
std::optional<ZrCommRequest> DecodedDatagram(const std::vector<unsigned char>& datagram);

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_DATAGRAMS_H
