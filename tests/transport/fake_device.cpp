/*
 * Turns one received datagram into one composed reply, sent to the requester's address but at the
 * caller's port instead of the source port.
 */
#include "fake_device.h"

#include <zrcomm/zrcomm.h>

#include "datagrams.h"

namespace zrtest {

FakeDevice::FakeDevice() : bindError_(socket_.Bind(kZrDevicePort, true)) {}

// A datagram that the parser refuses ends the call at once; the remaining time is not spent
// waiting for another.
std::optional<ZrCommRequest> FakeDevice::AnswerOne(const ZrCommRequest& reply, uint16_t hostPort,
                                                   int timeoutMs) {
  std::optional<Datagram> request = socket_.Receive(timeoutMs);
  if (!request) return std::nullopt;
  std::optional<ZrCommRequest> decoded = DecodedDatagram(request->bytes);
  if (!decoded) return std::nullopt;
  if (!socket_.SendTo(request->senderAddress, hostPort, ComposedDatagram(reply))) {
    return std::nullopt;
  }
  return decoded;
}

}  // namespace zrtest
