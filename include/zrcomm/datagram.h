// The codec with its reasons: composing and decoding that return why a
// record or a datagram was refused, in words, instead of only a code.
#ifndef ZRCOMM_DATAGRAM_H
#define ZRCOMM_DATAGRAM_H

#include <cstddef>
#include <memory>
#include <string>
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

// A look at a datagram's field ids alone, far cheaper than a decode: false,
// with `why`, when it carries channel fields although its type (its last
// type field) has no channel block. Such padding can make one datagram
// decode into thousands of channels. Unrecognised ids are passed over as the
// parser passes them, and a datagram too short or malformed for this look
// is left to the parser to judge.
ZRCOMM_API bool ZrFieldsBelongToType(const unsigned char* data, size_t size, std::string* why);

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
  // The same, the record read in place instead of copied out: accepted,
  // *record is the decoder's own, valid until its next decode. Refused,
  // *record is null.
  ZrStatus DecodeInPlace(const unsigned char* data, size_t size, const ZrCommRequest** record);

 private:
  std::unique_ptr<UDPUnpacket> parser_;
};

#endif  // ZRCOMM_DATAGRAM_H
