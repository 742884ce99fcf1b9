// Helpers shared by the benchmark executables: the paired rounds that
// every ratio comes from, the allocation counter as a per-operation figure,
// and the naming that the ratio table reads.
//
// A comparison is one benchmark named "X@Y": case X against Y (a floor of
// the same work, another library doing it, the raw system calls), the two
// timed in alternation in one loop, so that both meet the same machine.
// Each repetition of it is a round; it reports per round the counters
// ours_ns and theirs_ns (time per operation of X and of Y) and either
// time_ratio (ours / theirs, for work in memory) or rate_ratio (theirs /
// ours, for sockets: X's rate as a share of Y's). The ratio table takes the
// median of the rounds and their spread. "X#part" measures one part of the
// work of X alone (reported as its share of the time of X).
#ifndef ZRCOMM_BENCH_BENCH_SUPPORT_H
#define ZRCOMM_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "allocation_counter.h"
#include "zrcomm/udppacket.h"

namespace zrbench {

// Reports the heap allocations of the timed loop, per iteration.
class AllocationsPerOperation {
 public:
  void Report(benchmark::State& state) const {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(window_.Allocations()),
                                                  benchmark::Counter::kAvgIterations);
  }

 private:
  zrtest::AllocationWindow window_;
};

// The spread of the rounds, beside Google Benchmark's median: the smallest
// and the largest value of each counter.
inline benchmark::internal::Benchmark* WithSpread(benchmark::internal::Benchmark* bench) {
  return bench
      ->ComputeStatistics("min",
                          [](const std::vector<double>& v) {
                            return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
                          })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
      });
}

// Times `ours` and `theirs` in turn, kChunk operations each, for as long as
// the benchmark's loop runs; which goes first alternates from chunk to
// chunk. Each returns false on a failure, which ends the benchmark. Reports
// ours_ns, theirs_ns, time_ratio and ours' heap allocations per operation.
template <typename Ours, typename Theirs>
void TimeInTurn(benchmark::State& state, Ours&& ours, Theirs&& theirs) {
  using Clock = std::chrono::steady_clock;
  constexpr int kChunk = 64;
  Clock::duration oursTime{};
  Clock::duration theirsTime{};
  int64_t allocations = 0;
  bool oursFirst = true;
  const auto runOurs = [&] {
    const int64_t before = zrtest::AllocationsSoFar().allocations;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kChunk; ++i) {
      if (!ours()) return false;
    }
    oursTime += Clock::now() - start;
    allocations += zrtest::AllocationsSoFar().allocations - before;
    return true;
  };
  const auto runTheirs = [&] {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kChunk; ++i) {
      if (!theirs()) return false;
    }
    theirsTime += Clock::now() - start;
    return true;
  };
  for (auto _ : state) {
    const bool done = oursFirst ? runOurs() && runTheirs() : runTheirs() && runOurs();
    if (!done) return state.SkipWithError("an operation failed");
    oursFirst = !oursFirst;
  }
  const double operations = static_cast<double>(state.iterations()) * kChunk;
  const auto perOperation = [operations](Clock::duration total) {
    return std::chrono::duration<double, std::nano>(total).count() / operations;
  };
  state.counters["ours_ns"] = perOperation(oursTime);
  state.counters["theirs_ns"] = perOperation(theirsTime);
  state.counters["time_ratio"] =
      std::chrono::duration<double>(oursTime) / std::chrono::duration<double>(theirsTime);
  state.counters["allocs"] = static_cast<double>(allocations) / operations;
}

inline void ReportBytes(benchmark::State& state, size_t bytesPerOperation) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytesPerOperation));
  state.counters["bytes"] = static_cast<double>(bytesPerOperation);
}

// UDPPacketGet of a composed request: the copy of the whole 32768-byte
// buffer into a staging buffer whose distance from the builder's buffer,
// modulo the 4096-byte page, is destinationShift.
inline void CopyOut(benchmark::State& state, const ZrCommRequest& request,
                    size_t destinationShift) {
  constexpr size_t kPage = 4096;
  void* storage = std::aligned_alloc(kPage, (sizeof(UDPPacket) / kPage + 1) * kPage);
  auto* packet = new (storage) UDPPacket();
  auto* staging = static_cast<unsigned char*>(std::aligned_alloc(kPage, kZrMaxDatagram + kPage));
  if (packet->UDPPacketCompose(request) == kOk) {
    const auto sourceOffset =
        static_cast<size_t>(packet->Data() - static_cast<const unsigned char*>(storage));
    unsigned char* destination = staging + (sourceOffset + destinationShift) % kPage;
    int length = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(packet->UDPPacketGet(destination, length));
      benchmark::ClobberMemory();
    }
    ReportBytes(state, kZrMaxDatagram);
  } else {
    state.SkipWithError("compose failed");
  }
  packet->~UDPPacket();
  std::free(storage);
  std::free(staging);
}

}  // namespace zrbench

#endif  // ZRCOMM_BENCH_BENCH_SUPPORT_H
