// libzrcomm.
//
// The datagram codec: UDPPacket builds one datagram from a ZrCommRequest,
// UDPUnpacket checks and decodes one back into a record.
//
// A datagram is the 8-byte magic 01 02 01 02 'K' 'a' 'R' 'u', then fields of
// one id byte, one length byte n and n data bytes, the XOR checksum field
// (id 34) last. It is at most 32768 bytes long.
#ifndef ZRCOMM_UDPPACKET_H
#define ZRCOMM_UDPPACKET_H

#include <cstddef>
#include <cstdint>

#include "zrcomm/export.h"
#include "zrcomm/records.h"

// Result codes of UDPPacket and UDPUnpacket; kOk is success.
enum ZrCommResult : int32_t {
  kOk = 1,
  kErrParam = 2,       // null data, a field over 255 bytes, a length out of range
  kErrPacketSize = 3,  // the datagram would grow past 32768 bytes
  kErrType = 4,        // a type without layout, or a wrong magic
  kErrState = 5,       // get before compose; no checksum and no presence check
  kErrField = 6,       // a length rule broken, or a required field missing
  kErrNotParsed = 7,   // get before a successful parse
  kErrChecksum = 8,    // the checksum field does not match
};

constexpr int32_t kZrMaxDatagram = 32768;
constexpr int32_t kZrMagicSize = 8;
constexpr int32_t kZrMaxFieldData = 255;
extern ZRCOMM_API const unsigned char kZrMagic[kZrMagicSize];

namespace zrcomm::detail {
class FieldWriter;
}

class ZRCOMM_API UDPPacket {
 public:
  UDPPacket();
  ~UDPPacket();

  void Reset();
  int32_t AppendByte(unsigned char byte);
  int32_t AppendBytes(const unsigned char* data, int count);
  int32_t AppendDataField(unsigned int id, const unsigned char* data, int length);
  int32_t AppendValField(unsigned int id, unsigned int value);

  // Copies all 32768 bytes of the buffer into dest and reports the datagram's
  // length; kErrState unless the last compose succeeded.
  int32_t UDPPacketGet(unsigned char* dest, int& length);

  int32_t UDPPacketCompose(const ZrCommRequest& request);

  int32_t AppendNetSetting(const ZrCommRequest& request);
  int32_t AppendInfo(const ZrCommRequest& request);
  int32_t AppendButtonMode(const ZrCommRequest& request);
  int32_t AppendPTZ(const ZrCommRequest& request);
  int32_t AppendConfig(const ZrCommRequest& request);
  int32_t AppendConfigZrHD(const ZrCommRequest& request);
  // Packs a preset text into the four fields 42, 77, 78 and 79; reads the
  // text up to its first zero byte, and never more than capacity bytes.
  int32_t AppendPresetFields(const char* presets, size_t capacity = SIZE_MAX);

  // Read-only view of the datagram under construction.
  int32_t Length() const { return length; }
  const unsigned char* Data() const { return buffer; }

 private:
  // Writes the fields of a compose straight into buffer.
  friend class zrcomm::detail::FieldWriter;

  unsigned char composed;
  int32_t length;
  unsigned char buffer[kZrMaxDatagram];
};

class ZRCOMM_API UDPUnpacket {
 public:
  UDPUnpacket();
  ~UDPUnpacket();

  // Checks and decodes one datagram; kOk when it is accepted.
  int32_t UDPUnpacketParse(const unsigned char* data, int length);
  // Copies the record of the last successful parse into the caller's.
  int32_t UDPUnpacketGet(ZrCommRequest& out) const;
  // The same record read in place, without the copy: what UDPUnpacketGet
  // would copy out. Null until a parse succeeds and again from the start of
  // the next one; valid until the next parse or the parser's end.
  const ZrCommRequest* UDPUnpacketView() const { return parsed != 0 ? &request : nullptr; }

  int32_t ChkMagic(const unsigned char* data, int length);
  int32_t FillStructure(const unsigned char* data, int length);
  int32_t ChkPacketValidation() const;

  int32_t ChkCommField(unsigned int mask) const;
  int32_t ChkNetsetField(unsigned int mask) const;
  int32_t ChkConfigField(unsigned int mask) const;
  int32_t ChkInfoField(unsigned int mask) const;
  int32_t ChkPTZField(unsigned int mask) const;
  int32_t ChkBtnModeField(unsigned int mask) const;
  int32_t ChkNetworkField(unsigned int mask) const;
  int32_t ChkDivorceField(unsigned int mask) const;
  int32_t ChkDisableField(unsigned int mask) const;

  // What the last walk saw of the checksum field, for diagnostics.
  bool ChecksumSeen() const { return checksumSeen != 0; }
  unsigned char ChecksumReceived() const { return checksumRecv; }
  unsigned char ChecksumComputed() const { return checksumCalc; }

 private:
  // The walk of FillStructure, without its reset.
  int32_t Walk(const unsigned char* data, int length);

  unsigned char parsed;
  unsigned char checksumSeen;
  unsigned char checksumCalc;
  unsigned char checksumRecv;
  ZrCommRequest request;
  // For each channel of request under keys 0 to 255 of each map, how many
  // bytes of each of its texts the walks have written since it was last
  // reset: the next walk that reuses the channel clears just those.
  uint16_t channelWrites[2][256][8];
  // The same for each member of request: the walk resets what it wrote.
  uint16_t requestWrites[64];
};

#endif  // ZRCOMM_UDPPACKET_H
