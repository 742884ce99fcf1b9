// libzrcomm.
//
// The catalogue of wire fields: for every field id that the protocol knows,
// the member it carries, its encoding, the length rule that a receiver
// enforces and its presence bit in ZrCommRequest::fieldMask. The encoder and
// the decoder of libzrcomm both work from these rows; tools may read them to
// describe datagrams.
#ifndef ZRCOMM_CATALOGUE_H
#define ZRCOMM_CATALOGUE_H

#include <cstdint>

#include "zrcomm/export.h"
#include "zrcomm/records.h"

// Field ids with a role in the framing or the channel cursor.
constexpr unsigned kZrChecksumFieldId = 34;      // XOR of every byte after the magic
constexpr unsigned kZrChannelCloseFieldId = 25;  // ends a channel block
constexpr unsigned kZrMapSwitchFieldId = 59;     // moves the decoder to channels2
constexpr int32_t kZrMapSwitchValue = 1;         // the value that switches

enum class ZrFieldScope : uint8_t {
  kRequest,  // fills a member of ZrCommRequest
  kChannel,  // fills a member of the current channel, or moves the cursor
};

enum class ZrEncoding : uint8_t {
  kValue,        // 4 bytes, big-endian signed 32-bit; received with exactly 4
  kShortValue,   // sent as kValue; received with 0 to 4 most significant bytes
  kRaw,          // the member's bytes as stored; received with exactly its size
  kFlag,         // 1 byte as stored; received as 0 or 1
  kFlag4,        // 4 bytes, the flag in the first; received from the first byte
  kText,         // the text without terminator; received 0 up to the capacity
  kTextCleared,  // as kText, but the member is zeroed before it is stored
  kBytes,        // every byte of the member; received 0 up to its size, as text
  kPresetPiece,  // whole pairs of the preset text; received pieces are appended
  kMapSwitch,    // sent as kValue carrying kZrMapSwitchValue; no member
};

struct ZRCOMM_API ZrFieldInfo {
  uint8_t id;
  ZrFieldScope scope;
  ZrEncoding encoding;
  int8_t presenceBit;   // bit of fieldMask set on receipt, -1 for none
  bool omitWhenEmpty;   // sent only when its text is not empty
  const char* member;   // name of the member it carries; null for the map switch
  uint16_t memberSize;  // bytes of that member (its capacity for a text)
  unsigned char* (*memberBytes)(void* record);  // member in a ZrCommRequest or ZrChConf

  // The length rule that a receiver enforces, derived from the encoding and
  // the member's size.
  constexpr int MinLength() const {
    switch (encoding) {
      case ZrEncoding::kValue:
      case ZrEncoding::kFlag4:
        return 4;
      case ZrEncoding::kRaw:
        return memberSize;
      case ZrEncoding::kFlag:
        return 1;
      default:
        return 0;
    }
  }
  constexpr int MaxLength() const {
    switch (encoding) {
      case ZrEncoding::kValue:
      case ZrEncoding::kShortValue:
      case ZrEncoding::kFlag4:
      case ZrEncoding::kMapSwitch:
        return 4;
      case ZrEncoding::kRaw:
      case ZrEncoding::kBytes:
        return memberSize;
      case ZrEncoding::kFlag:
        return 1;
      default:
        return memberSize < 255 ? memberSize : 255;
    }
  }
  constexpr bool Accepts(int n) const { return n >= MinLength() && n <= MaxLength(); }

  // The member's bytes in a record of the row's scope; null for the other
  // record kind and for the map switch.
  unsigned char* In(ZrCommRequest& r) const { return Member(ZrFieldScope::kRequest, &r); }
  const unsigned char* In(const ZrCommRequest& r) const {
    return Member(ZrFieldScope::kRequest, const_cast<ZrCommRequest*>(&r));
  }
  unsigned char* In(ZrChConf& c) const { return Member(ZrFieldScope::kChannel, &c); }
  const unsigned char* In(const ZrChConf& c) const {
    return Member(ZrFieldScope::kChannel, const_cast<ZrChConf*>(&c));
  }

 private:
  unsigned char* Member(ZrFieldScope of, void* record) const {
    return scope == of && memberBytes != nullptr ? memberBytes(record) : nullptr;
  }
};

// The row of a field id, or null for ids without a row (0, 2, 22, 71, 82 and
// above, and the checksum field, which belongs to the framing).
ZRCOMM_API const ZrFieldInfo* ZrFindField(unsigned id);

// All rows of one scope, in ascending id order.
ZRCOMM_API const ZrFieldInfo* ZrRequestFields(int* count);
ZRCOMM_API const ZrFieldInfo* ZrChannelFields(int* count);

// Name of an encoding, for tools ("value", "text", ...).
ZRCOMM_API const char* ZrEncodingName(ZrEncoding encoding);

#endif  // ZRCOMM_CATALOGUE_H
