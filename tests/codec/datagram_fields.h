// Reading wire bytes back in tests: the bytes that a builder holds or hands
// out, and their split into fields of id, length and data.
#ifndef ZRCOMM_TESTS_CODEC_DATAGRAM_FIELDS_H
#define ZRCOMM_TESTS_CODEC_DATAGRAM_FIELDS_H

#include <zrcomm/udppacket.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace codectest {

using Bytes = std::vector<unsigned char>;

struct WireField {
  unsigned id = 0;
  Bytes data;
};

// The bytes in use in the builder, whether or not a compose completed.
Bytes BuilderBytes(const UDPPacket& packet);

// The datagram as UDPPacketGet hands it out; adds a test failure unless the
// get succeeds.
Bytes Datagram(UDPPacket& packet);

// Splits a run of fields; adds a test failure when the last one is cut off.
std::vector<WireField> SplitFields(const unsigned char* bytes, size_t length);
std::vector<WireField> SplitFields(const Bytes& bytes, size_t offset = 0);
// The fields after the magic.
std::vector<WireField> DatagramFields(const Bytes& datagram);

std::vector<unsigned> Ids(const std::vector<WireField>& fields);
// The data of the first field with this id, if any.
std::optional<Bytes> DataOf(const std::vector<WireField>& fields, unsigned id);
std::string Text(const Bytes& data);
Bytes BigEndian(int32_t value);

}  // namespace codectest

#endif  // ZRCOMM_TESTS_CODEC_DATAGRAM_FIELDS_H
