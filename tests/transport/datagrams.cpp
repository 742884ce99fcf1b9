/*
 * Builds sample requests for the transport tests and turns requests into datagram bytes and back
 * through UDPPacket and UDPUnpacket. HeaderOnlyRequest and InformationReply fill the records,
 * ComposedDatagram gives the bytes expected on the wire, and DecodedDatagram gives the record that
 * such bytes parse to. A refused compose is reported as a test failure, while a refused parse is
 * left to the caller as an empty optional.
 */
#include "datagrams.h"

#include <gtest/gtest.h>
#include <zrcomm/udppacket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zrtest {

namespace {

// Texts shorter than their member; the record's zero bytes terminate them.
template <typename Byte, size_t N>
void SetText(Byte (&member)[N], const char* text) {
  std::memcpy(member, text, std::min(std::strlen(text), N));
}

template <size_t N>
void SetBytes(unsigned char (&member)[N], std::initializer_list<unsigned char> bytes) {
  // The length is not checked here: the list must hold at most N bytes, and a shorter one leaves
  // the rest of the member as it was.
  std::copy(bytes.begin(), bytes.end(), member);
}

}  // namespace

ZrCommRequest HeaderOnlyRequest(const char* name) {
  ZrCommRequest request;
  request.type = 2;
  SetText(request.field05, name);
  return request;
}

ZrCommRequest InformationReply() {
  ZrCommRequest reply;
  reply.type = 6;
  SetBytes(reply.field03, {0x02, 0x00, 0x5e, 0x10, 0x20, 0x30});
  SetBytes(reply.field04, {0x02, 0x00, 0x5e, 0x40, 0x50, 0x60});
  SetText(reply.field05, "lobby-camera");
  SetBytes(reply.field14, {0x02, 0x00, 0x5e, 0x00, 0x00, 0x01});
  reply.field15 = 4242;
  reply.field30 = -7;
  SetText(reply.field31, "firmware 3.1.4");
  SetText(reply.field35, "serial-0042");
  // 65536 needs 17 bits, so a value cut to 16 on the way would come back as 0.
  reply.field36 = 65536;
  reply.field06 = 1;
  SetBytes(reply.field07, {192, 0, 2, 10});
  SetBytes(reply.field08, {255, 255, 255, 0});
  SetBytes(reply.field09, {192, 0, 2, 1});
  SetBytes(reply.field10, {192, 0, 2, 53});
  SetText(reply.field11, "camera-7");
  SetBytes(reply.field12, {0x02, 0x00, 0x5e, 0x00, 0x00, 0x02});
  SetText(reply.field13, "site-a");
  reply.field64 = 3;
  SetText(reply.field80, "model-x");
  return reply;
}

std::vector<unsigned char> ComposedDatagram(const ZrCommRequest& request) {
  auto packet = std::make_unique<UDPPacket>();
  const int32_t rc = packet->UDPPacketCompose(request);
  if (rc != kOk) {
    ADD_FAILURE() << "compose refused the request with " << rc;
    return {};
  }
  // Copies the bytes out, because the packet is destroyed when this function returns.
  return {packet->Data(), packet->Data() + packet->Length()};
}

std::optional<ZrCommRequest> DecodedDatagram(const std::vector<unsigned char>& datagram) {
  auto parser = std::make_unique<UDPUnpacket>();
  if (parser->UDPUnpacketParse(datagram.data(), static_cast<int>(datagram.size())) != kOk) {
    return std::nullopt;
  }
  ZrCommRequest decoded;
  if (parser->UDPUnpacketGet(decoded) != kOk) return std::nullopt;
  return decoded;
}

}  // namespace zrtest
