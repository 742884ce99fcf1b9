#include <cstring>

#include "zrcomm/records.h"

namespace {

// Zeroes a record's bytes from one member up to, not including, another.
// The members between them are plain data; padding is cleared with them,
// so that two reset records are equal byte for byte.
template <typename From, typename To>
void ZeroRange(From& from, To& to) {
  auto* begin = reinterpret_cast<unsigned char*>(&from);
  auto* end = reinterpret_cast<unsigned char*>(&to);
  std::memset(begin, 0, static_cast<size_t>(end - begin));
}

}  // namespace

void ZrCommRequest::Reset() {
  channels.clear();
  channels2.clear();
  // The plain members lie in three runs around the two maps; the last run
  // reaches the end of the record.
  ZeroRange(type, channels);
  ZeroRange(field18, channels2);
  auto* tail = reinterpret_cast<unsigned char*>(&field31);
  auto* end = reinterpret_cast<unsigned char*>(this) + sizeof(*this);
  std::memset(tail, 0, static_cast<size_t>(end - tail));
}
