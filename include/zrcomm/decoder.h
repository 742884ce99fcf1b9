// libzrcomm-discovery.
//
// The codec's decoder with its reasons: a refusal says why, in words,
// instead of only a code.
#ifndef ZRCOMM_DECODER_H
#define ZRCOMM_DECODER_H

#include <cstddef>
#include <memory>

#include "zrcomm/export.h"
#include "zrcomm/records.h"
#include "zrcomm/status.h"

class UDPUnpacket;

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

#endif  // ZRCOMM_DECODER_H
