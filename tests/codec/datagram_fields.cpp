/*
 * Turns the bytes that a builder holds or hands out into values that tests can compare.
 * BuilderBytes reads the buffer in any state, while Datagram goes through UDPPacketGet and so
 * needs a completed compose. DatagramFields drops the magic and leaves the rest to SplitFields,
 * whose result Ids and DataOf search. Bad input is reported as a test failure, and the caller gets
 * a shortened or empty result.
 */
#include "datagram_fields.h"

#include <gtest/gtest.h>

namespace codectest {

Bytes BuilderBytes(const UDPPacket& packet) {
  return Bytes(packet.Data(), packet.Data() + packet.Length());
}

Bytes Datagram(UDPPacket& packet) {
  Bytes out(kZrMaxDatagram);
  int length = -1;
  const int32_t rc = packet.UDPPacketGet(out.data(), length);
  EXPECT_EQ(rc, kOk) << "UDPPacketGet";
  if (rc != kOk || length < 0 || length > kZrMaxDatagram) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

std::vector<WireField> SplitFields(const unsigned char* bytes, size_t length) {
  std::vector<WireField> fields;
  size_t at = 0;
  while (at < length) {
    // The first condition comes first so that a lone id byte at the end never leads to reading a
    // length past it.
    if (at + 2 > length || at + 2 + bytes[at + 1] > length) {
      ADD_FAILURE() << "field cut off at offset " << at;
      break;
    }
    WireField field;
    field.id = bytes[at];
    field.data.assign(bytes + at + 2, bytes + at + 2 + bytes[at + 1]);
    at += 2 + field.data.size();
    fields.push_back(std::move(field));
  }
  return fields;
}

std::vector<WireField> SplitFields(const Bytes& bytes, size_t offset) {
  if (offset > bytes.size()) {
    ADD_FAILURE() << "offset " << offset << " past " << bytes.size() << " bytes";
    return {};
  }
  return SplitFields(bytes.data() + offset, bytes.size() - offset);
}

std::vector<WireField> DatagramFields(const Bytes& datagram) {
  return SplitFields(datagram, kZrMagicSize);
}

std::vector<unsigned> Ids(const std::vector<WireField>& fields) {
  std::vector<unsigned> ids;
  for (const WireField& field : fields) ids.push_back(field.id);
  return ids;
}

std::optional<Bytes> DataOf(const std::vector<WireField>& fields, unsigned id) {
  for (const WireField& field : fields) {
    if (field.id == id) return field.data;
  }
  return std::nullopt;
}

std::string Text(const Bytes& data) {
  return std::string(data.begin(), data.end());
}

Bytes BigEndian(int32_t value) {
  // Shifting the unsigned form keeps negative values well defined: -2 becomes FF FF FF FE.
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

}  // namespace codectest
