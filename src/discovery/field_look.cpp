// The look at a datagram's field ids and lengths, and the judgement of its
// channel fields that it allows, without a decode.
#include "zrcomm/field_look.h"

#include <cstring>
#include <string>

#include "field_look_walk.h"
#include "zrcomm/catalogue.h"
#include "zrcomm/hex.h"
#include "zrcomm/layouts.h"
#include "zrcomm/udppacket.h"

namespace zrcomm::discovery {
namespace {

std::array<IdKind, 256> BuildIdKinds() {
  std::array<IdKind, 256> kinds{};
  int count = 0;
  const ZrFieldInfo* channel = ZrChannelFields(&count);
  for (int i = 0; i < count; ++i) kinds[channel[i].id] = IdKind::kChannel;
  kinds[ZrFindField(1)->id] = IdKind::kType;
  return kinds;
}

}  // namespace

// A table rather than the catalogue's row per field: the look runs on every
// datagram an endpoint takes, and a lookup of the row per field cost as
// much as the decode's whole walk.
const std::array<IdKind, 256>& IdKinds() {
  static const std::array<IdKind, 256> kinds = BuildIdKinds();
  return kinds;
}

FieldLookWalk::FieldLookWalk(const unsigned char* data, size_t size)
    : kinds_(IdKinds()), field_(data), end_(data) {
  if (data == nullptr || size < static_cast<size_t>(kZrMagicSize) ||
      std::memcmp(data, kZrMagic, kZrMagicSize) != 0) {
    return;  // nothing to walk: not framed
  }
  look_.framed = true;
  field_ = data + kZrMagicSize;
  end_ = data + size;
}

void FieldLookWalk::Note(IdKind kind) {
  if (kind == IdKind::kType) {
    if (field_[1] == 4) {
      look_.type = ZrBigEndianValue(field_ + 2, 4);
      look_.typeSeen = true;
    }
  } else if (look_.channelField < 0) {
    look_.channelField = static_cast<int>(field_[0]);
  }
}

void LookAtTwo(const unsigned char* first, size_t firstSize, const unsigned char* second,
               size_t secondSize, ZrFieldLook* firstLook, ZrFieldLook* secondLook) {
  FieldLookWalk a(first, firstSize);
  FieldLookWalk b(second, secondSize);
  // Both step until one is done (b steps whenever a does), then the other
  // finishes alone.
  for (bool both = true; both;) {
    const bool aStepped = a.Step();
    const bool bStepped = b.Step();
    both = aStepped && bStepped;
  }
  while (a.Step()) {
  }
  while (b.Step()) {
  }
  *firstLook = a.Look();
  *secondLook = b.Look();
}

}  // namespace zrcomm::discovery

ZrFieldLook ZrLookAtFields(const unsigned char* data, size_t size) {
  zrcomm::discovery::FieldLookWalk walk(data, size);
  while (walk.Step()) {
  }
  return walk.Look();
}

bool ZrFieldsBelongToType(const unsigned char* data, size_t size, std::string* why) {
  return ZrFieldsBelongToType(ZrLookAtFields(data, size), why);
}

bool ZrFieldsBelongToType(const ZrFieldLook& look, std::string* why) {
  if (!look.framed || look.channelField < 0) return true;
  const ZrLayout* layout = ZrFindLayout(look.type);
  if (layout != nullptr && layout->channelBlock != nullptr) return true;
  if (why != nullptr) {
    *why = "it carries channel fields (field " + std::to_string(look.channelField) +
           ") though type " + std::to_string(look.type) + " has no channels";
  }
  return false;
}
