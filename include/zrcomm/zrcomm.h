// libzrcomm: discover and configure devices over UDP/IPv4. This header
// includes every public header of the core: the records, the codec
// (udppacket.h), the field catalogue, the layout table and the log. The
// discovery layer's headers (discovery.h and the others it names) are
// separate, since they need the second library, libzrcomm-discovery.
//
// ZrCommSendSocket sends a request to UDP port 19999, by broadcast or to the
// device named in dstAddr; ZrCommRecvSocket receives and decodes the replies
// on a port of the host's choosing, waiting at most about a second per call.
#ifndef ZRCOMM_ZRCOMM_H
#define ZRCOMM_ZRCOMM_H

#include <cstdint>

#include "zrcomm/catalogue.h"
#include "zrcomm/export.h"
#include "zrcomm/layouts.h"
#include "zrcomm/log.h"
#include "zrcomm/records.h"
#include "zrcomm/udppacket.h"

constexpr int kZrDevicePort = 19999;

class ZRCOMM_API ZrCommSendSocket {
 public:
  ZrCommSendSocket();
  ~ZrCommSendSocket();
  ZrCommSendSocket(const ZrCommSendSocket&) = delete;
  ZrCommSendSocket& operator=(const ZrCommSendSocket&) = delete;

  int32_t BroadcastSend(const ZrCommRequest& request);
  int32_t UnicastSend(const ZrCommRequest& request);
  int32_t BrdSocketOpen();
  int32_t UniSocketOpen();
  int32_t BrdSocketClose();
  int32_t UniSocketClose();

 private:
  // Composes, stages and sends; dstText null means the broadcast address.
  // Failures are logged under the caller's name.
  int32_t Transmit(int32_t fd, const ZrCommRequest& request, const char* dstText,
                   const char* caller);

  unsigned char* sendBuf;
  int32_t uniFd;
  int32_t brdFd;
};

class ZRCOMM_API ZrCommRecvSocket {
 public:
  explicit ZrCommRecvSocket(int port);
  ~ZrCommRecvSocket();
  ZrCommRecvSocket(const ZrCommRecvSocket&) = delete;
  ZrCommRecvSocket& operator=(const ZrCommRecvSocket&) = delete;

  // Waits up to one second for one datagram and decodes it into request,
  // with the sender's address in srcAddr. 0 on success; -1 leaves request
  // untouched.
  int32_t Receive(ZrCommRequest& request);
  int32_t SocketOpen();
  int32_t SocketClose();

 private:
  unsigned char* recvBuf;
  UDPUnpacket* unpacket;
  int32_t fd;
  int32_t port;
};

#endif  // ZRCOMM_ZRCOMM_H
