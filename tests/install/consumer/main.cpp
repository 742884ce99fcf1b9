// Uses the installed library as a host would: composes an information
// request, checks its framing, and decodes it back. Exits 0 when all holds.
// <zrcomm/zrcomm.h> alone brings the whole core: the catalogue and the
// layout table too.
#include <zrcomm/discovery.h>
#include <zrcomm/zrcomm.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "consumer: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  ZrCommRequest request;
  request.type = 6;
  std::strcpy(request.field05, "consumer");
  std::strcpy(request.srcAddr, "127.0.0.1");

  UDPPacket packet;
  if (packet.UDPPacketCompose(request) != kOk) return Fail("compose failed");
  std::vector<unsigned char> datagram(kZrMaxDatagram);
  int length = 0;
  if (packet.UDPPacketGet(datagram.data(), length) != kOk) return Fail("get failed");
  if (std::memcmp(datagram.data(), kZrMagic, kZrMagicSize) != 0) return Fail("no magic");

  unsigned char sum = 0;
  for (int i = kZrMagicSize; i < length - 3; ++i) sum ^= datagram[i];
  if (length < kZrMagicSize + 3 || datagram[length - 3] != kZrChecksumFieldId ||
      datagram[length - 1] != sum) {
    return Fail("bad checksum field");
  }

  UDPUnpacket unpacket;
  ZrCommRequest decoded;
  if (unpacket.UDPUnpacketParse(datagram.data(), length) != kOk) return Fail("parse failed");
  if (unpacket.UDPUnpacketGet(decoded) != kOk) return Fail("unpacket get failed");
  if (decoded.type != 6 || std::strcmp(decoded.field05, "consumer") != 0) {
    return Fail("decoded record differs");
  }

  const ZrFieldInfo* row = ZrFindField(5);
  if (row == nullptr || std::strcmp(row->member, "field05") != 0) return Fail("no catalogue");

  // The socket classes: opened and closed again, nothing is sent.
  ZrCommSendSocket sender;
  ZrCommRecvSocket receiver(0);
  if (sender.BrdSocketClose() != 0 || sender.UniSocketClose() != 0 || receiver.SocketClose() != 0) {
    return Fail("sockets do not close");
  }

  // The discovery layer: the layout table, the retry schedule and an
  // endpoint on a free port, opened and closed; nothing is sent.
  int layouts = 0;
  if (ZrLayouts(&layouts) == nullptr || layouts == 0 || ZrFindLayout(6) == nullptr) {
    return Fail("no layouts");
  }
  if (ZrRetryTimes(ZrRetryPolicy{}, 3000, 1).empty()) return Fail("no retry schedule");
  ZrEndpoint endpoint;
  ZrEndpointOptions anyPort;
  anyPort.port = 0;
  if (!endpoint.Open(anyPort) || endpoint.Port() == 0) return Fail("endpoint does not open");
  endpoint.Close();

  std::printf("consumer: composed and decoded a %d-byte information request\n", length);
  return 0;
}
