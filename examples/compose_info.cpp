// Composes an information request (type 6) and prints its bytes as hex.
#include <cstdio>
#include <cstring>

#include <zrcomm/udppacket.h>

// Fills a request, lets UDPPacket build the datagram, then copies it out to print; a failed
// compose returns 1 before that copy.
int main() {
  ZrCommRequest request;
  request.type = 6;
  std::strcpy(request.field05, "host");
  std::strcpy(request.srcAddr, "127.0.0.1");

  UDPPacket packet;
  const int32_t rc = packet.UDPPacketCompose(request);
  if (rc != kOk) {
    std::fprintf(stderr, "compose failed (%d)\n", rc);
    return 1;
  }
  static unsigned char datagram[kZrMaxDatagram];
  int length = 0;
  packet.UDPPacketGet(datagram, length);
  std::printf("information request, %d bytes:\n", length);
  // Sixteen bytes a row: i = 15 ends the first, i = 16 starts the next.
  for (int i = 0; i < length; ++i) std::printf("%02x%c", datagram[i], i % 16 == 15 ? '\n' : ' ');
  std::printf("\n");
  return 0;
}
