// Counts the heap allocations (operator new) of a benchmark's threads, for
// benchmarks that report allocations per request or per document. Linked
// into a benchmark program, it replaces the global operator new and delete;
// while no count runs, an allocation costs one relaxed atomic load more.
//
// What is counted: the allocations of every thread except those that said
// DoNotCountThisThread() (a benchmark's client and its controller emulator),
// so that the work a request causes on any of the bridge's threads counts;
// and, apart, those of the threads of one name.
//
// Thread safety: Start and Stop from one thread; allocations and
// DoNotCountThisThread from any.
#ifndef BENCH_ALLOCATION_COUNTER_H_
#define BENCH_ALLOCATION_COUNTER_H_

#include <cstdint>

namespace Bench {

struct AllocationCount {
  std::uint64_t Total = 0;  // on every counted thread
  std::uint64_t Named = 0;  // on the threads of the name given to the start
};

// Starts counting from zero. ThreadName (as the system keeps it: at most 15
// characters; null for none) names the threads counted apart; a thread's
// name is read once per count, at its first allocation: name the threads
// before.
void StartCountingAllocations(const char* ThreadName = nullptr);
// Ends the count and gives it.
AllocationCount StopCountingAllocations();
// The calling thread's allocations are never counted from now on.
void DoNotCountThisThread();

}  // namespace Bench

#endif  // BENCH_ALLOCATION_COUNTER_H_
