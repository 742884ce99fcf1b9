/*
 * Builds test datagrams by taking a well-formed one from the codec and altering its bytes
 * directly, which allows field counts and sizes the composer is not asked for.
 */
#include "hostile_datagrams.h"

#include <algorithm>

#include <zrcomm/catalogue.h>

#include "datagrams.h"

namespace hostile {

ZrCommRequest Reply(unsigned number) {
  ZrCommRequest reply = zrtest::InformationReply();
  // The number is split over two bytes, high first: 301 is stored as 1 and 45.
  reply.field14[4] = static_cast<unsigned char>(number >> 8);
  reply.field14[5] = static_cast<unsigned char>(number);
  return reply;
}

Bytes PaddedWithChannels(const ZrCommRequest& reply, size_t size) {
  Bytes bytes = zrtest::ComposedDatagram(reply);
  bytes.resize(bytes.size() - 3);  // the checksum field goes last again
  // Each round needs six bytes for the field and keeps three free for the checksum field.
  while (bytes.size() + 6 + 3 <= size) {
    bytes.insert(bytes.end(), {kZrChannelCloseFieldId, 4, 0, 0, 0, 0});
  }
  unsigned char sum = 0;
  // The checksum is the XOR of everything after the magic.
  for (size_t i = 8; i < bytes.size(); ++i) sum ^= bytes[i];
  bytes.insert(bytes.end(), {kZrChecksumFieldId, 1, sum});
  return bytes;
}

Bytes Oversized(const ZrCommRequest& reply, size_t size) {
  Bytes bytes = zrtest::ComposedDatagram(reply);
  constexpr unsigned char kUnrecognised = 200;
  while (bytes.size() + 2 <= size) {
    // A length byte holds at most 255, so the filler is split into several fields; a single byte
    // left over stays unfilled.
    const size_t room = std::min<size_t>(255, size - bytes.size() - 2);
    bytes.push_back(kUnrecognised);
    bytes.push_back(static_cast<unsigned char>(room));
    bytes.insert(bytes.end(), room, 0);
  }
  return bytes;
}

}  // namespace hostile
