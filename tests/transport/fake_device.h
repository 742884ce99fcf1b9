// Stands in for a device: listens on UDP port 19999, takes one request and
// answers it with a reply of its own, sent to the address the request came
// from at the host's receiving port.
#ifndef ZRCOMM_TESTS_TRANSPORT_FAKE_DEVICE_H
#define ZRCOMM_TESTS_TRANSPORT_FAKE_DEVICE_H

#include <zrcomm/records.h>

#include <cstdint>
#include <optional>

#include "plain_socket.h"

namespace zrtest {

class FakeDevice {
 public:
  FakeDevice();
  bool Listening() const { return bindError_ == 0; }

  // Waits at most timeoutMs for a request that the library's parser accepts,
  // answers it with reply and returns the request; nothing if none came.
  std::optional<ZrCommRequest> AnswerOne(const ZrCommRequest& reply, uint16_t hostPort,
                                         int timeoutMs);

 private:
  PlainSocket socket_;
  int bindError_;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_FAKE_DEVICE_H
