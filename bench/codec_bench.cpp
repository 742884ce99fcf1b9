// The codec in memory: compose and parse of each sample datagram, against
// the work that any compose or parse of the same bytes cannot avoid, and
// against protobuf's encoder and decoder on the same content.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "protobuf_samples.h"
#include "sample_requests.h"
#include "zrcomm/udppacket.h"

namespace {

using zrbench::Sample;

unsigned char Xor(const unsigned char* bytes, size_t count) {
  unsigned char sum = 0;
  for (size_t i = 0; i < count; ++i) sum ^= bytes[i];
  return sum;
}

// Bytes that the checksum covers: everything after the magic, up to the
// checksum field (3 bytes) at the end.
size_t CoveredBytes(const Sample& sample) {
  return sample.datagram.size() - kZrMagicSize - 3;
}

int Length(const Sample& sample) {
  return static_cast<int>(sample.datagram.size());
}

// Each way of doing an operation is an object whose call does it once and
// returns false on a failure; TimeInTurn times two of them in alternation.

// UDPPacketCompose into one builder.
class Compose {
 public:
  explicit Compose(const Sample& sample) : sample_(sample), packet_(new UDPPacket) {}
  bool operator()() {
    if (packet_->UDPPacketCompose(sample_.request) != kOk) return false;
    benchmark::DoNotOptimize(packet_->Data());
    benchmark::ClobberMemory();
    return true;
  }

 private:
  const Sample& sample_;
  std::unique_ptr<UDPPacket> packet_;
};

// Writing every byte of the datagram once and checksumming it.
class ComposeFloor {
 public:
  explicit ComposeFloor(const Sample& sample)
      : sample_(sample), buffer_(new unsigned char[kZrMaxDatagram]) {}
  bool operator()() {
    size_t length = sample_.datagram.size();
    benchmark::DoNotOptimize(length);
    std::memcpy(buffer_.get(), sample_.datagram.data(), length);
    benchmark::ClobberMemory();
    unsigned char sum = Xor(buffer_.get() + kZrMagicSize, CoveredBytes(sample_));
    benchmark::DoNotOptimize(sum);
    return true;
  }

 private:
  const Sample& sample_;
  std::unique_ptr<unsigned char[]> buffer_;
};

// What the receive socket does with a datagram: parse it and copy the
// record out into the host's, which is reused.
class ParseAndCopyOut {
 public:
  explicit ParseAndCopyOut(const Sample& sample)
      : sample_(sample), unpacket_(new UDPUnpacket), record_(new ZrCommRequest) {
    // The first copy-out creates the record's channel nodes; every later one
    // reuses them, as a host's receive loop does.
    (*this)();
  }
  bool operator()() {
    if (unpacket_->UDPUnpacketParse(sample_.datagram.data(), Length(sample_)) != kOk ||
        unpacket_->UDPUnpacketGet(*record_) != kOk) {
      return false;
    }
    benchmark::DoNotOptimize(record_.get());
    benchmark::ClobberMemory();
    return true;
  }

 private:
  const Sample& sample_;
  std::unique_ptr<UDPUnpacket> unpacket_;
  std::unique_ptr<ZrCommRequest> record_;
};

// A parse whose record the caller reads in place (UDPUnpacketView), as a
// reader of protobuf's reused message does.
class ParseAndView {
 public:
  explicit ParseAndView(const Sample& sample) : sample_(sample), unpacket_(new UDPUnpacket) {}
  bool operator()() {
    if (unpacket_->UDPUnpacketParse(sample_.datagram.data(), Length(sample_)) != kOk) return false;
    const ZrCommRequest* view = unpacket_->UDPUnpacketView();
    benchmark::DoNotOptimize(view);
    benchmark::ClobberMemory();
    return view != nullptr;
  }

 private:
  const Sample& sample_;
  std::unique_ptr<UDPUnpacket> unpacket_;
};

// The part of a parse that does not depend on the content: the record
// reset twice and copied out once, as plain memory of the record's size,
// and the checksum over the datagram.
class ParseFloor {
 public:
  explicit ParseFloor(const Sample& sample)
      : sample_(sample),
        own_(new unsigned char[sizeof(ZrCommRequest)]),
        out_(new unsigned char[sizeof(ZrCommRequest)]) {}
  bool operator()() {
    // Hidden from the optimiser, so that these are calls of the C library's
    // memset and memcpy, as in the library, not inlined string instructions.
    size_t recordSize = sizeof(ZrCommRequest);
    benchmark::DoNotOptimize(recordSize);
    std::memset(own_.get(), 0, recordSize);
    benchmark::ClobberMemory();
    std::memset(own_.get(), 0, recordSize);
    benchmark::ClobberMemory();
    unsigned char sum = Xor(sample_.datagram.data() + kZrMagicSize, CoveredBytes(sample_));
    benchmark::DoNotOptimize(sum);
    std::memcpy(out_.get(), own_.get(), recordSize);
    benchmark::ClobberMemory();
    return true;
  }

 private:
  const Sample& sample_;
  std::unique_ptr<unsigned char[]> own_;
  std::unique_ptr<unsigned char[]> out_;
};

// protobuf's SerializeToArray of a message of the same content, into a
// buffer of the datagram size (it computes the message's size first).
class ProtobufSerialize {
 public:
  ProtobufSerialize(const Sample& sample, zrbench::ProtobufForm form)
      : message_(zrbench::SameContent(sample, form)), buffer_(new unsigned char[kZrMaxDatagram]) {}
  bool operator()() {
    if (!message_->SerializeToArray(buffer_.get(), kZrMaxDatagram)) return false;
    benchmark::DoNotOptimize(buffer_.get());
    benchmark::ClobberMemory();
    return true;
  }

 private:
  std::unique_ptr<google::protobuf::Message> message_;
  std::unique_ptr<unsigned char[]> buffer_;
};

// protobuf's ParseFromArray of those bytes into one message, reused as the
// parser's record is.
class ProtobufParse {
 public:
  ProtobufParse(const Sample& sample, zrbench::ProtobufForm form) {
    const std::unique_ptr<google::protobuf::Message> source = zrbench::SameContent(sample, form);
    bytes_ = source->SerializeAsString();
    message_.reset(source->New());
    (*this)();
  }
  bool operator()() {
    if (!message_->ParseFromArray(bytes_.data(), static_cast<int>(bytes_.size()))) return false;
    benchmark::DoNotOptimize(message_.get());
    benchmark::ClobberMemory();
    return true;
  }

 private:
  std::string bytes_;
  std::unique_ptr<google::protobuf::Message> message_;
};

// Registers "X@Y": ours against theirs, made afresh for each round.
template <typename MakeOurs, typename MakeTheirs>
void Pair(const std::string& name, size_t bytes, MakeOurs makeOurs, MakeTheirs makeTheirs) {
  zrbench::WithSpread(benchmark::RegisterBenchmark(
      name.c_str(), [bytes, makeOurs, makeTheirs](benchmark::State& state) {
        auto ours = makeOurs();
        auto theirs = makeTheirs();
        zrbench::TimeInTurn(state, ours, theirs);
        zrbench::ReportBytes(state, bytes);
      }));
}

const char* ProtobufSuffix(zrbench::ProtobufForm form) {
  return form == zrbench::ProtobufForm::kBest ? "@protobuf" : "@protobuf3";
}

}  // namespace

int main(int argc, char** argv) {
  // The samples live as long as the benchmarks that refer to them.
  static const std::vector<Sample> samples = zrbench::CodecSamples();
  using zrbench::ProtobufForm;
  for (const Sample& sample : samples) {
    const std::string compose = "compose:" + sample.name;
    const std::string parse = "parse:" + sample.name;
    const std::string view = "view:" + sample.name;
    const size_t bytes = sample.datagram.size();
    const Sample* s = &sample;
    Pair(
        compose + "@baseline", bytes, [s] { return Compose(*s); },
        [s] { return ComposeFloor(*s); });
    Pair(
        parse + "@baseline", bytes, [s] { return ParseAndCopyOut(*s); },
        [s] { return ParseFloor(*s); });
    if (zrbench::SameContent(sample) == nullptr) continue;
    for (const ProtobufForm form : {ProtobufForm::kBest, ProtobufForm::kProto3}) {
      const std::string against = ProtobufSuffix(form);
      Pair(
          compose + against, bytes, [s] { return Compose(*s); },
          [s, form] { return ProtobufSerialize(*s, form); });
      Pair(
          parse + against, bytes, [s] { return ParseAndCopyOut(*s); },
          [s, form] { return ProtobufParse(*s, form); });
      Pair(
          view + against, bytes, [s] { return ParseAndView(*s); },
          [s, form] { return ProtobufParse(*s, form); });
    }
  }
  // The same 16 channels with a channelCount of 2147483647: the compose
  // visits the keys present, so it costs what the channelCount of 16 does.
  static const Sample config16 = zrbench::ConfigRequest(16);
  static Sample anyCount = config16;
  anyCount.name = "config_16_channelCount_max";
  anyCount.request.channelCount = INT_MAX;
  Pair(
      "compose:" + anyCount.name + "@baseline", config16.datagram.size(),
      [] { return Compose(anyCount); }, [] { return Compose(config16); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
