// The codec with its reasons: composing and decoding that return why a
// record or a datagram was refused, in words, instead of only a code.
#ifndef ZRCOMM_DATAGRAM_H
#define ZRCOMM_DATAGRAM_H

#include <cstddef>
#include <memory>
#include <vector>

#include "zrcomm/export.h"
#include "zrcomm/records.h"
#include "zrcomm/status.h"

class UDPPacket;
class UDPUnpacket;

// Composes one datagram into `out`. A refusal is kRefused with the result
// code in detail and, in reason, its meaning and the library's log lines.
ZRCOMM_API ZrStatus ZrComposeDatagram(const ZrCommRequest& request,
                                      std::vector<unsigned char>* out);

// Decodes datagrams with one parser, reused as a receive socket reuses its.
class ZRCOMM_API ZrDecoder {
 public:
  ZrDecoder();
  ~ZrDecoder();
  ZrDecoder(const ZrDecoder&) = delete;
  ZrDecoder& operator=(const ZrDecoder&) = delete;

  // Accepted: `out` holds the record. Refused: kRefused with the parser's
  // result in detail and the reason; `out` is untouched.
  ZrStatus Decode(const unsigned char* data, size_t size, ZrCommRequest* out);

 private:
  std::unique_ptr<UDPUnpacket> parser_;
};

#endif  // ZRCOMM_DATAGRAM_H
