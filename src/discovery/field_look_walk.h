// The look at a datagram's fields (ZrLookAtFields) as a walk of one step per
// field. Each step waits for its field's length byte before the next field
// is known, so one walk runs at the speed of the memory's answers, not of
// the core: two walks side by side, over two datagrams, wait at the same
// time and take little longer than one.
#ifndef ZRCOMM_DISCOVERY_FIELD_LOOK_WALK_H
#define ZRCOMM_DISCOVERY_FIELD_LOOK_WALK_H

#include <array>
#include <cstddef>

#include "zrcomm/field_look.h"

namespace zrcomm::discovery {

// What the look needs of each id: whether it is the type field, a channel
// field, or neither; from the catalogue's rows, once.
enum class IdKind : unsigned char { kOther, kType, kChannel };
const std::array<IdKind, 256>& IdKinds();

class FieldLookWalk {
 public:
  FieldLookWalk(const unsigned char* data, size_t size);
  // Looks at the next field; false when there is none left to look at (the
  // end, or a field that runs past it), and then on every later call.
  bool Step() {
    if (end_ - field_ < 2 || end_ - field_ - 2 < field_[1]) return false;
    const IdKind kind = kinds_[field_[0]];
    // Most fields are neither: for them a step is one look-up.
    if (__builtin_expect(kind != IdKind::kOther, 0)) Note(kind);
    field_ += 2 + field_[1];
    return true;
  }
  const ZrFieldLook& Look() const { return look_; }

 private:
  void Note(IdKind kind);

  const std::array<IdKind, 256>& kinds_;
  const unsigned char* field_;
  const unsigned char* end_;
  ZrFieldLook look_;
};

// The looks of two datagrams, as ZrLookAtFields gives them, walked side by
// side.
void LookAtTwo(const unsigned char* first, size_t firstSize, const unsigned char* second,
               size_t secondSize, ZrFieldLook* firstLook, ZrFieldLook* secondLook);

}  // namespace zrcomm::discovery

#endif  // ZRCOMM_DISCOVERY_FIELD_LOOK_WALK_H
