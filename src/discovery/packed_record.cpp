// The packed form: for each run of plain members (the record's three runs
// around its two maps, a channel's two around its DOInfo map), a count of
// segments, then each segment as its first word, its number of words and
// those words; the words not in a segment are those of a new record or a
// new channel. Then, for each map, its channels: key, the channel's
// segments, its DOInfo entries. Native byte order: the form lives in memory
// only. Every run starts and ends on an 8-byte boundary (both records hold
// maps, which are 8-byte aligned), so whole words cover it.
#include "zrcomm/packed_record.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace {

constexpr size_t kWord = 8;

struct Run {
  size_t at;     // bytes from the start of the record
  size_t words;  // its size in words
};

template <typename Record, typename From, typename To>
Run RunBetween(const Record& record, const From& from, const To& to) {
  const auto* base = reinterpret_cast<const unsigned char*>(&record);
  const auto* first = reinterpret_cast<const unsigned char*>(&from);
  const auto* end = reinterpret_cast<const unsigned char*>(&to);
  return Run{static_cast<size_t>(first - base), static_cast<size_t>(end - first) / kWord};
}

template <typename Record, typename From>
Run RunToEnd(const Record& record, const From& from) {
  const auto* base = reinterpret_cast<const unsigned char*>(&record);
  const size_t at = static_cast<size_t>(reinterpret_cast<const unsigned char*>(&from) - base);
  return Run{at, (sizeof record - at) / kWord};
}

struct RecordRuns {
  Run runs[3];
  RecordRuns() {
    const ZrCommRequest r;
    runs[0] = RunBetween(r, r.type, r.channels);
    runs[1] = RunBetween(r, r.field18, r.channels2);
    runs[2] = RunToEnd(r, r.field31);
  }
};

struct ChannelRuns {
  Run runs[2];
  ChannelRuns() {
    const ZrChConf c;
    runs[0] = RunBetween(c, c.field23, c.doInfos);
    runs[1] = RunToEnd(c, c.field46);
  }
};

const RecordRuns& OfRecord() {
  static const RecordRuns runs;
  return runs;
}

const ChannelRuns& OfChannel() {
  static const ChannelRuns runs;
  return runs;
}

const ZrChConf& NewChannel() {
  static const ZrChConf channel;
  return channel;
}

uint64_t WordAt(const unsigned char* bytes, size_t word) {
  uint64_t value;
  std::memcpy(&value, bytes + word * kWord, kWord);
  return value;
}

// Appends plain bytes to the form: into room of its own while they fit,
// which a record without channels always does, then on the heap.
class Writer {
 public:
  template <typename T>
  void Put(const T& value) {
    Bytes(&value, sizeof value);
  }
  void Bytes(const void* data, size_t size) {
    if (heap_.empty() && size_ + size > sizeof room_) heap_.assign(room_, room_ + size_);
    if (heap_.empty()) {
      std::memcpy(room_ + size_, data, size);
    } else {
      heap_.resize(size_ + size);
      std::memcpy(heap_.data() + size_, data, size);
    }
    size_ += size;
  }
  size_t Mark() const { return size_; }
  template <typename T>
  void PutAt(size_t at, const T& value) {
    std::memcpy((heap_.empty() ? room_ : heap_.data()) + at, &value, sizeof value);
  }
  const unsigned char* Data() const { return heap_.empty() ? room_ : heap_.data(); }
  size_t Size() const { return size_; }

 private:
  // The largest plain form: every word of the record, in one segment per run.
  unsigned char room_[sizeof(ZrCommRequest) + 64];
  size_t size_ = 0;
  std::vector<unsigned char> heap_;
};

// The segments of one run whose words differ from the reference's (null:
// from zero). The words equal to it are skipped eight at a time.
void PackRun(Writer& out, const unsigned char* bytes, const unsigned char* reference, Run run) {
  const unsigned char* words = bytes + run.at;
  const unsigned char* same = reference != nullptr ? reference + run.at : nullptr;
  const auto differs = [&](size_t w) {
    return WordAt(words, w) != (same != nullptr ? WordAt(same, w) : 0);
  };
  const size_t countAt = out.Mark();
  uint16_t segments = 0;
  out.Put(segments);
  size_t w = 0;
  while (w < run.words) {
    while (w + 8 <= run.words) {
      uint64_t any = 0;
      for (size_t k = 0; k < 8; ++k)
        any |= WordAt(words, w + k) ^ (same != nullptr ? WordAt(same, w + k) : 0);
      if (any != 0) break;
      w += 8;
    }
    while (w < run.words && !differs(w)) ++w;
    if (w == run.words) break;
    const size_t first = w;
    while (w < run.words && differs(w)) ++w;
    out.Put(static_cast<uint16_t>(first));
    out.Put(static_cast<uint16_t>(w - first));
    out.Bytes(words + first * kWord, (w - first) * kWord);
    ++segments;
  }
  out.PutAt(countAt, segments);
}

// Reads the form back.
class Reader {
 public:
  explicit Reader(const std::vector<unsigned char>& in) : at_(in.data()) {}
  template <typename T>
  T Take() {
    T value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  const unsigned char* Skip(size_t size) {
    const unsigned char* start = at_;
    at_ += size;
    return start;
  }

 private:
  const unsigned char* at_;
};

void UnpackRun(Reader& in, unsigned char* bytes, Run run) {
  const uint16_t segments = in.Take<uint16_t>();
  for (uint16_t s = 0; s < segments; ++s) {
    const size_t first = in.Take<uint16_t>();
    const size_t count = in.Take<uint16_t>();
    std::memcpy(bytes + run.at + first * kWord, in.Skip(count * kWord), count * kWord);
  }
}

using Channels = std::map<int32_t, ZrChConf>;

void PackChannels(Writer& out, const Channels& channels) {
  const auto* reference = reinterpret_cast<const unsigned char*>(&NewChannel());
  out.Put(static_cast<uint32_t>(channels.size()));
  for (const auto& [key, channel] : channels) {
    out.Put(key);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&channel);
    for (const Run& run : OfChannel().runs) PackRun(out, bytes, reference, run);
    out.Put(static_cast<uint32_t>(channel.doInfos.size()));
    for (const auto& [entryKey, entry] : channel.doInfos) {
      out.Put(entryKey);
      out.Put(entry);
    }
  }
}

void UnpackChannels(Reader& in, Channels& channels) {
  const uint32_t count = in.Take<uint32_t>();
  for (uint32_t c = 0; c < count; ++c) {
    const int32_t key = in.Take<int32_t>();
    ZrChConf& channel = channels.emplace_hint(channels.end(), key, ZrChConf())->second;
    auto* bytes = reinterpret_cast<unsigned char*>(&channel);
    for (const Run& run : OfChannel().runs) UnpackRun(in, bytes, run);
    const uint32_t entries = in.Take<uint32_t>();
    for (uint32_t e = 0; e < entries; ++e) {
      const int32_t entryKey = in.Take<int32_t>();
      channel.doInfos.emplace_hint(channel.doInfos.end(), entryKey, in.Take<DOInfo>());
    }
  }
}

}  // namespace

void ZrPackedRecord::Pack(const ZrCommRequest& record) {
  Writer out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (const Run& run : OfRecord().runs) PackRun(out, bytes, nullptr, run);
  PackChannels(out, record.channels);
  PackChannels(out, record.channels2);
  // A block of the exact size: a fleet's worth of these is kept.
  if (bytes_.capacity() > out.Size()) std::vector<unsigned char>().swap(bytes_);
  bytes_.assign(out.Data(), out.Data() + out.Size());
}

void ZrPackedRecord::UnpackInto(ZrCommRequest& record) const {
  record.Reset();
  if (bytes_.empty()) return;
  Reader in(bytes_);
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  for (const Run& run : OfRecord().runs) UnpackRun(in, bytes, run);
  UnpackChannels(in, record.channels);
  UnpackChannels(in, record.channels2);
}

ZrCommRequest ZrPackedRecord::Unpack() const {
  ZrCommRequest record;
  UnpackInto(record);
  return record;
}
