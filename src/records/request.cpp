#include <cstring>
#include <map>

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

using Channels = std::map<int32_t, ZrChConf>;
using zrcomm::detail::ChannelWrites;
using zrcomm::detail::CopyWritten;
using zrcomm::detail::kTrackedChannels;

// What assigning the channel does, member by member, with the plain members
// copied as the two blocks of bytes they lie in.
void CopyChannel(ZrChConf& to, const ZrChConf& from) {
  std::memcpy(&to.field23, &from.field23, RunSize(from.field23, from.doInfos));
  if (!to.doInfos.empty()) to.doInfos.clear();
  to.field46 = from.field46;
  to.field47 = from.field47;
}

// A host that receives into the same record again and again holds the
// channels of the last datagram, usually under the same keys: those nodes
// take the new channels in place, as long as no source channel has DOInfo
// entries, whose copies would need allocations that could fail half-way.
// Otherwise the map's own assignment, which recycles the destination's
// nodes and leaves it empty if an allocation fails; it also replaces the
// channels already copied in place. With a decoder's table of writes
// (one per map, or null), the tracked channels are copied by what was
// written into them.
void AssignChannels(Channels& to, const Channels& from,
                    const ChannelWrites (*writes)[kTrackedChannels] = nullptr) {
  if (to.size() == from.size()) {
    auto t = to.begin();
    auto f = from.begin();
    for (; f != from.end() && t->first == f->first && f->second.doInfos.empty(); ++f, ++t) {
      if (writes != nullptr && f->first >= 0 && f->first < kTrackedChannels) {
        CopyWritten(t->second, f->second, (*writes)[f->first]);
      } else {
        CopyChannel(t->second, f->second);
      }
    }
    if (f == from.end()) return;
  }
  to = from;
}

void CopyPlainMembers(ZrCommRequest& to, const ZrCommRequest& from) {
  std::memcpy(&to.type, &from.type, RunSize(from.type, from.channels));
  std::memcpy(to.field18, from.field18, RunSize(from.field18, from.channels2));
  std::memcpy(to.field31, from.field31, TailSize(from));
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
  if (!channel.doInfos.empty()) channel.doInfos.clear();
  channel.field46 = 0;
  channel.field47 = 0;
}

ZrCommRequest& ZrCommRequest::operator=(const ZrCommRequest& other) {
  if (this == &other) return *this;
  AssignChannels(channels, other.channels);
  AssignChannels(channels2, other.channels2);
  CopyPlainMembers(*this, other);
  return *this;
}

void zrcomm::detail::CopyDecodedRecord(ZrCommRequest& to, const ZrCommRequest& from,
                                       const ChannelWriteTable& writes) {
  if (&to == &from) return;
  AssignChannels(to.channels, from.channels, &writes[0]);
  AssignChannels(to.channels2, from.channels2, &writes[1]);
  CopyPlainMembers(to, from);
}
