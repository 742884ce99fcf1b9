// The builder's framing primitives: every byte of a datagram goes through
// AppendByte or AppendBytes, which keep length within the buffer.
#include <sys/types.h>

#include <cstring>

#include "common/log.h"
#include "zrcomm/udppacket.h"

namespace {
constexpr const char* kSource = "udppacket";
}

// The checksum leaves these bytes out: both compose and parse start summing at kZrMagicSize.
const unsigned char kZrMagic[kZrMagicSize] = {0x01, 0x02, 0x01, 0x02, 'K', 'a', 'R', 'u'};

UDPPacket::UDPPacket() : composed(0), length(0) {}

UDPPacket::~UDPPacket() = default;

// Rewinds the length only. composed keeps its value, so UDPPacketCompose clears it separately.
void UDPPacket::Reset() {
  length = 0;
}

int32_t UDPPacket::AppendByte(unsigned char byte) {
  if (length >= kZrMaxDatagram) {
    ZR_LOG(kSource, "Out of packet size.");
    return kErrPacketSize;
  }
  buffer[length++] = byte;
  return kOk;
}

// All or nothing: on an error length is unchanged. Null data is refused even when count is 0.
int32_t UDPPacket::AppendBytes(const unsigned char* data, int count) {
  if (data == nullptr) {
    ZR_LOG(kSource, "Null pointer.");
    return kErrParam;
  }
  if (count < 0) {
    ZR_LOG(kSource, "Invalid count %d.", count);
    return kErrParam;
  }
  // Comparing with the remaining room avoids the overflow that length + count could hit for a huge
  // count. An exact fit is accepted.
  if (count > kZrMaxDatagram - length) {
    ZR_LOG(kSource, "Out of packet size.");
    return kErrPacketSize;
  }
  if (count > 0) std::memcpy(buffer + length, data, static_cast<size_t>(count));
  length += count;
  return kOk;
}

// A failure part way leaves the earlier bytes appended: with one byte of room the id goes in and
// the size fails. Null data is noticed only after the id and size are written.
int32_t UDPPacket::AppendDataField(unsigned int id, const unsigned char* data, int n) {
  if (n < 0 || n > kZrMaxFieldData) {
    ZR_LOG(kSource, "Out of field size. Field=%d Len=%d", static_cast<int>(id), n);
    return kErrParam;
  }
  int32_t rc = AppendByte(static_cast<unsigned char>(id & 0xFF));
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to append type %d.", static_cast<int>(id));
    return rc;
  }
  rc = AppendByte(static_cast<unsigned char>(n));
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to append size %d.", n);
    return rc;
  }
  rc = AppendBytes(data, n);
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to append data.");
    return rc;
  }
  return kOk;
}

int32_t UDPPacket::AppendValField(unsigned int id, unsigned int value) {
  // Shifts give big-endian order on any host: 0x01020304 is sent as 01 02 03 04.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  int32_t rc = AppendByte(static_cast<unsigned char>(id & 0xFF));
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to append type %d.", static_cast<int>(id));
    return rc;
  }
  rc = AppendByte(sizeof bytes);
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to append size %zd.", static_cast<ssize_t>(sizeof bytes));
    return rc;
  }
  rc = AppendBytes(bytes, sizeof bytes);
  if (rc != kOk) {
    ZR_LOG(kSource, "Failed to append data.");
    return rc;
  }
  return kOk;
}

int32_t UDPPacket::UDPPacketGet(unsigned char* dest, int& outLength) {
  // A failed compose leaves composed at 0, so a partial datagram is never handed out.
  if (composed == 0) return kErrState;
  if (dest == nullptr) return kErrParam;
  // Copies the whole buffer, not just length bytes, so dest needs room for all of it; outLength
  // says how much is datagram.
  std::memcpy(dest, buffer, sizeof buffer);
  outLength = length;
  return kOk;
}
