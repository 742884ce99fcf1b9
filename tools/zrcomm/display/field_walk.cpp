/*
 * Splits a datagram into its fields, each an id byte, a length byte and that many data bytes, and
 * notes which part of the record each field belongs to. WalkDatagram carries the current channel
 * map and key from field to field, so a field's meaning depends on those before it. The fields
 * point into the caller's buffer, which must outlive the walk.
 */
#include "display/field_walk.h"

#include <zrcomm/hex.h>
#include <zrcomm/udppacket.h>

#include <cstring>

namespace zrtool {

DatagramWalk WalkDatagram(const unsigned char* data, size_t length) {
  DatagramWalk walk;
  walk.magicMatches =
      length >= static_cast<size_t>(kZrMagicSize) && std::memcmp(data, kZrMagic, kZrMagicSize) == 0;
  if (!walk.magicMatches) return walk;

  FieldTarget channelMap = FieldTarget::kChannels;
  int32_t key = 0;
  size_t offset = kZrMagicSize;
  while (offset < length) {
    WalkedField field;
    field.offset = static_cast<int>(offset);
    field.id = data[offset];
    field.row = ZrFindField(field.id);
    field.isChecksum = field.id == kZrChecksumFieldId;
    // An id as the last byte has no length to read; it is recorded as it is and ends the walk.
    if (offset + 1 >= length) {
      walk.fields.push_back(field);
      break;
    }
    field.length = data[offset + 1];
    field.data = data + offset + 2;
    // The subtraction cannot wrap, as both header bytes are known to exist. With 20 bytes and a
    // field at offset 10, a length of 8 fits and 9 is cut short.
    field.cutShort = static_cast<size_t>(field.length) > length - offset - 2;
    if (field.row != nullptr && !field.cutShort) {
      const ZrFieldInfo& row = *field.row;
      field.breaksRule = !row.Accepts(field.length);
      if (row.scope == ZrFieldScope::kRequest) {
        field.target = FieldTarget::kRequest;
      } else if (row.encoding != ZrEncoding::kMapSwitch) {
        field.target = channelMap;
        field.key = key;
      }
      // A field that breaks its length rule is listed but neither switches the map nor closes a
      // channel.
      if (!field.breaksRule) {
        if (row.encoding == ZrEncoding::kMapSwitch &&
            ZrBigEndianValue(field.data, field.length) == kZrMapSwitchValue) {
          field.switchesMap = true;
          channelMap = FieldTarget::kChannels2;
          // Keys count separately in each map, so the first channel after the switch is
          // channels2[0].
          key = 0;
        }
        // Raised after the field took its key, so the closing field still belongs to the channel
        // it closes and the next field to the following one.
        if (row.id == kZrChannelCloseFieldId) ++key;
      }
    } else if (field.isChecksum && !field.cutShort) {
      field.breaksRule = field.length != 1;
    }
    walk.fields.push_back(field);
    if (field.cutShort) break;
    // Moves on by at least 2, so fields of length zero cannot stall the loop.
    offset += 2 + static_cast<size_t>(field.length);
  }
  return walk;
}

// Empty for an unknown id, a row without a member, or a field that was given no target, such as a
// map switch.
std::string MemberPath(const WalkedField& field) {
  if (field.row == nullptr || field.row->member == nullptr) return "";
  switch (field.target) {
    case FieldTarget::kRequest:
      return field.row->member;
    case FieldTarget::kChannels:
      return "channels[" + std::to_string(field.key) + "]." + field.row->member;
    case FieldTarget::kChannels2:
      return "channels2[" + std::to_string(field.key) + "]." + field.row->member;
    case FieldTarget::kNone:
      break;
  }
  return "";
}

// Leaves out the magic and the byte at offset itself. Bytes 02 01 07 between them give 04, and an
// offset at the end of the magic gives 0.
unsigned char ChecksumBefore(const unsigned char* data, int offset) {
  unsigned char sum = 0;
  for (int i = kZrMagicSize; i < offset; ++i) sum ^= data[i];
  return sum;
}

}  // namespace zrtool
