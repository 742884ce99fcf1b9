// Replacements for every form of the global operator new and delete that
// count their calls and hand the work to the C library's allocator.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant initialization sets both counters before any dynamic initializer runs, so allocations
// made by global constructors are counted too. Relaxed order is enough, since the counts guard no
// other data.
std::atomic<int64_t> allocations{0};
std::atomic<int64_t> deallocations{0};

// The call is counted before its outcome is known, so a failed allocation counts as well. A size
// of 0 becomes 1 because malloc(0) may return null, which would look like a failure.
void* Allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* block = nullptr;
  const std::size_t align = static_cast<std::size_t>(alignment);
  // posix_memalign accepts only powers of two that are multiples of the pointer size. With 8-byte
  // pointers, an alignment of 4 is raised to 8 and one of 64 stays.
  if (posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) !=
      0) {
    return nullptr;
  }
  return block;
}

void* AllocateOrThrow(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Deleting null releases nothing, so it is not counted. free takes blocks from both malloc and
// posix_memalign, which lets every form of delete end here.
void Release(void* block) {
  if (block == nullptr) return;
  deallocations.fetch_add(1, std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

namespace zrtest {

// The two loads are separate, so while other threads allocate the pair need not belong to one
// instant.
AllocationTally AllocationsSoFar() {
  AllocationTally tally;
  tally.allocations = allocations.load(std::memory_order_relaxed);
  tally.deallocations = deallocations.load(std::memory_order_relaxed);
  return tally;
}

}  // namespace zrtest

// The throwing forms must not return null, so the result passes through AllocateOrThrow.
void* operator new(std::size_t size) {
  return AllocateOrThrow(Allocate(size));
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(Allocate(size));
}
// The nothrow forms hand null back to the caller; an exception leaving a noexcept function would
// end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}

void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
// The size is not needed, because free knows the extent of its block.
void operator delete(void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  Release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(block);
}
