// Counts the heap allocations (operator new) made on the threads of one
// name, for benchmarks that report allocations per request. Linked into a
// benchmark program, it replaces the global operator new and delete; while
// no count runs, an allocation costs one relaxed atomic load more.
//
// Thread safety: Start and Stop from one thread; allocations from any.
#ifndef BENCH_ALLOCATION_COUNTER_H_
#define BENCH_ALLOCATION_COUNTER_H_

#include <cstdint>

namespace Bench {

// Starts counting the allocations of threads named ThreadName (as the
// system keeps it: at most 15 characters), from zero. The name is read
// once per thread, at its first allocation during a count: the threads
// counted must be named before.
void StartCountingAllocations(const char* ThreadName);
// Ends the count and gives it.
std::uint64_t StopCountingAllocations();

}  // namespace Bench

#endif  // BENCH_ALLOCATION_COUNTER_H_
