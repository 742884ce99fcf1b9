#include <cstring>

#include "records/record_reset.h"
#include "zrcomm/records.h"

namespace {

// The record's plain members lie in three runs around the two maps; the
// last run reaches the end of the record. Each run is handled as one block
// of bytes, padding included, so that reset records are equal byte for byte.
template <typename From, typename To>
size_t RunSize(const From& from, const To& to) {
  return static_cast<size_t>(reinterpret_cast<const unsigned char*>(&to) -
                             reinterpret_cast<const unsigned char*>(&from));
}

size_t TailSize(const ZrCommRequest& record) {
  return sizeof record - RunSize(record, record.field31);
}

}  // namespace

void ZrCommRequest::Reset() {
  channels.clear();
  channels2.clear();
  zrcomm::detail::ClearPlainMembers(*this);
}

void zrcomm::detail::ClearPlainMembers(ZrCommRequest& record) {
  std::memset(&record.type, 0, RunSize(record.type, record.channels));
  std::memset(record.field18, 0, RunSize(record.field18, record.channels2));
  std::memset(record.field31, 0, TailSize(record));
}

// The channel's plain members lie in two runs around its DOInfo map.
void zrcomm::detail::ResetChannel(ZrChConf& channel) {
  std::memset(&channel.field23, 0, RunSize(channel.field23, channel.doInfos));
  channel.field65 = 1;
  channel.doInfos.clear();
  channel.field46 = 0;
  channel.field47 = 0;
}

ZrCommRequest& ZrCommRequest::operator=(const ZrCommRequest& other) {
  if (this == &other) return *this;
  channels = other.channels;
  channels2 = other.channels2;
  std::memcpy(&type, &other.type, RunSize(type, channels));
  std::memcpy(field18, other.field18, RunSize(field18, channels2));
  std::memcpy(field31, other.field31, TailSize(*this));
  return *this;
}
