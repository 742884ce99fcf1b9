// Counts the calls of every global allocation function of the program. The
// counting replacements live in allocation_counter.cpp; linking that file
// into an executable replaces operator new and delete in all their forms,
// for the executable and for every shared library it loads.
#ifndef ZRCOMM_TESTS_ALLOC_ALLOCATION_COUNTER_H
#define ZRCOMM_TESTS_ALLOC_ALLOCATION_COUNTER_H

#include <cstdint>

namespace zrtest {

struct AllocationTally {
  int64_t allocations = 0;
  int64_t deallocations = 0;
};

// Counts since the program started.
AllocationTally AllocationsSoFar();

// Counts the allocations made between its construction and each query.
class AllocationWindow {
 public:
  AllocationWindow() : start_(AllocationsSoFar()) {}
  int64_t Allocations() const { return AllocationsSoFar().allocations - start_.allocations; }
  int64_t Deallocations() const { return AllocationsSoFar().deallocations - start_.deallocations; }

 private:
  AllocationTally start_;
};

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_ALLOC_ALLOCATION_COUNTER_H
