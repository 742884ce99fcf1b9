// A UDP socket that does not go through the library: it captures what the
// library sends, byte for byte, and sends the library whatever a device, or
// something that is not one, might send.
#ifndef ZRCOMM_TESTS_TRANSPORT_PLAIN_SOCKET_H
#define ZRCOMM_TESTS_TRANSPORT_PLAIN_SOCKET_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zrtest {

struct Datagram {
  std::vector<unsigned char> bytes;
  std::string senderAddress;
  uint16_t senderPort = 0;
  std::string destinationAddress;  // the address the datagram was sent to
};

class PlainSocket {
 public:
  PlainSocket();
  ~PlainSocket();
  PlainSocket(const PlainSocket&) = delete;
  PlainSocket& operator=(const PlainSocket&) = delete;

  // Binds to the any-address; 0 on success, otherwise the errno of bind.
  int Bind(uint16_t port, bool reuseAddress);
  // The next datagram, or nothing when none arrives within timeoutMs.
  std::optional<Datagram> Receive(int timeoutMs);
  bool SendTo(const std::string& address, uint16_t port, const std::vector<unsigned char>& bytes);

 private:
  int fd_;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TRANSPORT_PLAIN_SOCKET_H
