// Shared by the decoder's tests: every catalogue row, and the decode of a
// datagram that the test expects the parser to accept.
#ifndef ZRCOMM_TESTS_DECODE_HARNESS_DECODING_H
#define ZRCOMM_TESTS_DECODE_HARNESS_DECODING_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "harness/datagram.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/udppacket.h"

namespace zrdecode {

// The request-level rows, then the channel rows.
inline std::vector<const ZrFieldInfo*> AllRows() {
  std::vector<const ZrFieldInfo*> rows;
  int count = 0;
  const ZrFieldInfo* request = ZrRequestFields(&count);
  for (int i = 0; i < count; ++i) rows.push_back(&request[i]);
  const ZrFieldInfo* channel = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) rows.push_back(&channel[i]);
  return rows;
}

// The record that a fresh parser yields; a refusal fails the test.
inline ZrCommRequest Decode(const Datagram& datagram) {
  auto parser = std::make_unique<UDPUnpacket>();
  ZrCommRequest record;
  EXPECT_EQ(parser->UDPUnpacketParse(datagram.data(), datagram.size()), kOk);
  parser->UDPUnpacketGet(record);
  return record;
}

}  // namespace zrdecode

#endif  // ZRCOMM_TESTS_DECODE_HARNESS_DECODING_H
