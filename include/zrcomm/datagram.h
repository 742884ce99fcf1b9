// The codec with its reasons: composing and decoding that return why a
// record or a datagram was refused, in words, instead of only a code.
#ifndef ZRCOMM_DATAGRAM_H
#define ZRCOMM_DATAGRAM_H

#include <cstddef>
#include <cstdint>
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

// What a look at a datagram's field ids and lengths alone tells, far
// cheaper than a decode: which type it would decode to and whether it
// carries channel fields. Unrecognised ids are passed over as the parser
// passes them; the look stops where a field runs past the end.
struct ZrFieldLook {
  bool framed = false;    // it starts with the magic; nothing else is set otherwise
  bool typeSeen = false;  // it has a type field (field 1) of four bytes
  int32_t type = 0;       // the last such field's value; 0, as decoded, without one
  int channelField = -1;  // the id of its first channel field; -1 for none
};
ZRCOMM_API ZrFieldLook ZrLookAtFields(const unsigned char* data, size_t size);

// False, with `why`, when the datagram carries channel fields although its
// type (its last type field, 0 without one) has no channel block: such
// padding can make one datagram decode into thousands of channels. A
// datagram without the magic is left to the parser to judge.
ZRCOMM_API bool ZrFieldsBelongToType(const unsigned char* data, size_t size, std::string* why);
// The same judgement from a look already taken.
ZRCOMM_API bool ZrFieldsBelongToType(const ZrFieldLook& look, std::string* why);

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
