// Helpers shared by the benchmark executables: the allocation counter as a
// per-operation figure, and the naming that the ratio table reads.
//
// A benchmark named "X@baseline" is the baseline of "X" (reported as time
// of X ÷ time of the baseline); "X#part" measures one part of the work of
// "X" (reported as its share of the time of X). A benchmark that reports
// the counters library_ns, raw_ns and rate_ratio alternates the library's
// way with a raw way in one loop (reported as raw time ÷ library time).
#ifndef ZRCOMM_BENCH_BENCH_SUPPORT_H
#define ZRCOMM_BENCH_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <new>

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
