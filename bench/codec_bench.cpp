// The codec in memory: compose and parse of each sample datagram, against
// the work that any compose or parse of the same bytes cannot avoid, and
// against protobuf's encoder and decoder on the same content.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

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

void Compose(benchmark::State& state, const Sample& sample) {
  auto packet = std::make_unique<UDPPacket>();
  zrbench::AllocationsPerOperation allocations;
  for (auto _ : state) {
    if (packet->UDPPacketCompose(sample.request) != kOk) {
      state.SkipWithError("compose failed");
      break;
    }
    benchmark::DoNotOptimize(packet->Data());
    benchmark::ClobberMemory();
  }
  allocations.Report(state);
  zrbench::ReportBytes(state, sample.datagram.size());
}

// Writing every byte of the datagram once and checksumming it.
void ComposeBaseline(benchmark::State& state, const Sample& sample) {
  auto buffer = std::make_unique<unsigned char[]>(kZrMaxDatagram);
  size_t length = sample.datagram.size();
  benchmark::DoNotOptimize(length);
  for (auto _ : state) {
    std::memcpy(buffer.get(), sample.datagram.data(), length);
    benchmark::ClobberMemory();
    unsigned char sum = Xor(buffer.get() + kZrMagicSize, CoveredBytes(sample));
    benchmark::DoNotOptimize(sum);
  }
  zrbench::ReportBytes(state, length);
}

// What the receive socket does with a datagram: parse it and copy the
// record out.
void Parse(benchmark::State& state, const Sample& sample) {
  auto unpacket = std::make_unique<UDPUnpacket>();
  auto record = std::make_unique<ZrCommRequest>();
  const int length = static_cast<int>(sample.datagram.size());
  // The first copy-out creates the record's channel nodes; every later one
  // reuses them, as a host's receive loop does.
  unpacket->UDPUnpacketParse(sample.datagram.data(), length);
  unpacket->UDPUnpacketGet(*record);
  zrbench::AllocationsPerOperation allocations;
  for (auto _ : state) {
    if (unpacket->UDPUnpacketParse(sample.datagram.data(), length) != kOk ||
        unpacket->UDPUnpacketGet(*record) != kOk) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(record.get());
    benchmark::ClobberMemory();
  }
  allocations.Report(state);
  zrbench::ReportBytes(state, sample.datagram.size());
}

// The part of a parse that does not depend on the content: the record
// reset twice and copied out once, as plain memory of the record's size,
// and the checksum over the datagram.
void ParseBaseline(benchmark::State& state, const Sample& sample) {
  // Hidden from the optimiser, so that these are calls of the C library's
  // memset and memcpy, as in the library, not inlined string instructions.
  size_t recordSize = sizeof(ZrCommRequest);
  benchmark::DoNotOptimize(recordSize);
  auto own = std::make_unique<unsigned char[]>(recordSize);
  auto out = std::make_unique<unsigned char[]>(recordSize);
  for (auto _ : state) {
    std::memset(own.get(), 0, recordSize);
    benchmark::ClobberMemory();
    std::memset(own.get(), 0, recordSize);
    benchmark::ClobberMemory();
    unsigned char sum = Xor(sample.datagram.data() + kZrMagicSize, CoveredBytes(sample));
    benchmark::DoNotOptimize(sum);
    std::memcpy(out.get(), own.get(), recordSize);
    benchmark::ClobberMemory();
  }
  zrbench::ReportBytes(state, sample.datagram.size());
}

// protobuf's SerializeToArray of a message of the same content, into a
// buffer of the datagram size (it computes the message's size first).
void ProtobufSerialize(benchmark::State& state, const Sample& sample) {
  const std::unique_ptr<google::protobuf::Message> message = zrbench::SameContent(sample);
  auto buffer = std::make_unique<unsigned char[]>(kZrMaxDatagram);
  const size_t size = message->ByteSizeLong();
  for (auto _ : state) {
    if (!message->SerializeToArray(buffer.get(), kZrMaxDatagram)) {
      state.SkipWithError("serialize failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
  }
  zrbench::ReportBytes(state, size);
}

// protobuf's ParseFromArray of those bytes into one message, reused as the
// parser's record is.
void ProtobufParse(benchmark::State& state, const Sample& sample) {
  const std::unique_ptr<google::protobuf::Message> source = zrbench::SameContent(sample);
  const std::string bytes = source->SerializeAsString();
  std::unique_ptr<google::protobuf::Message> message(source->New());
  message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  zrbench::AllocationsPerOperation allocations;
  for (auto _ : state) {
    if (!message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(message.get());
    benchmark::ClobberMemory();
  }
  allocations.Report(state);
  zrbench::ReportBytes(state, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  for (const Sample& sample : zrbench::CodecSamples()) {
    const std::string compose = "compose:" + sample.name;
    const std::string parse = "parse:" + sample.name;
    const bool comparable = zrbench::SameContent(sample) != nullptr;
    benchmark::RegisterBenchmark(compose.c_str(), Compose, sample);
    benchmark::RegisterBenchmark((compose + "@baseline").c_str(), ComposeBaseline, sample);
    if (comparable) {
      benchmark::RegisterBenchmark((compose + "@protobuf").c_str(), ProtobufSerialize, sample);
    }
    benchmark::RegisterBenchmark(parse.c_str(), Parse, sample);
    benchmark::RegisterBenchmark((parse + "@baseline").c_str(), ParseBaseline, sample);
    if (comparable) {
      benchmark::RegisterBenchmark((parse + "@protobuf").c_str(), ProtobufParse, sample);
    }
  }
  // The same 16 channels with a channelCount of 2147483647: the compose
  // visits the keys present, so it costs what the channelCount of 16 does.
  const Sample config16 = zrbench::ConfigRequest(16);
  Sample anyCount = config16;
  anyCount.name = "config_16_channelCount_max";
  anyCount.request.channelCount = INT_MAX;
  benchmark::RegisterBenchmark(("compose:" + anyCount.name).c_str(), Compose, anyCount);
  benchmark::RegisterBenchmark(("compose:" + anyCount.name + "@baseline").c_str(), Compose,
                               config16);
  // The C library's copy of 32768 bytes is sensitive, on some CPUs, to the
  // distance between source and destination modulo the page size.
  const ZrCommRequest request = zrbench::InfoRequest().request;
  benchmark::RegisterBenchmark("copy-out:same_alignment", zrbench::CopyOut, request, 0);
  benchmark::RegisterBenchmark("copy-out:destination_16_bytes_on", zrbench::CopyOut, request, 16);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
