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

// Whether a map assignment can copy channel into channel, node for node:
// the destination has the source's keys in the same order, and no source
// channel has DOInfo entries, whose copies would need allocations that
// could fail half-way.
bool SameKeysWithoutEntries(const Channels& to, const Channels& from) {
  if (to.size() != from.size()) return false;
  for (auto t = to.begin(), f = from.begin(); f != from.end(); ++t, ++f) {
    if (t->first != f->first || !f->second.doInfos.empty()) return false;
  }
  return true;
}

// What assigning the channel does, member by member, with the plain members
// copied as the two blocks of bytes they lie in.
void CopyChannel(ZrChConf& to, const ZrChConf& from) {
  std::memcpy(&to.field23, &from.field23, RunSize(from.field23, from.doInfos));
  to.doInfos.clear();
  to.field46 = from.field46;
  to.field47 = from.field47;
}

// A host that receives into the same record again and again holds the
// channels of the last datagram, usually under the same keys: those nodes
// take the new channels in place. Otherwise the map's own assignment,
// which recycles the destination's nodes and leaves it empty if an
// allocation fails.
void AssignChannels(Channels& to, const Channels& from) {
  if (!SameKeysWithoutEntries(to, from)) {
    to = from;
    return;
  }
  auto t = to.begin();
  for (const auto& entry : from) CopyChannel((t++)->second, entry.second);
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
  AssignChannels(channels, other.channels);
  AssignChannels(channels2, other.channels2);
  std::memcpy(&type, &other.type, RunSize(type, channels));
  std::memcpy(field18, other.field18, RunSize(field18, channels2));
  std::memcpy(field31, other.field31, TailSize(*this));
  return *this;
}
