/*
 * While counting is on, the replacement operator new adds one to a total and, on threads whose
 * system name matches the one given to the start, to a named count. The start resets both counts
 * and bumps the generation before enabling counting, so each thread rereads its name once per
 * count. Excluded threads add to neither count.
 */
#include "allocation_counter.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Bench {
namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> total{0};
std::atomic<std::uint64_t> named{0};
char counted_name[16] = {};
// Bumped by each start, so that a thread looks at its name again.
std::atomic<unsigned> generation{0};
thread_local bool excluded = false;

// Whether this thread has the name counted apart.
bool Named() {
  thread_local unsigned seen = 0;  // the generation this thread last looked in
  thread_local bool is_named = false;
  const unsigned g = generation.load(std::memory_order_acquire);
  if (seen != g) {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    // An empty counted name (null or "" at the start) matches no thread, so Named stays zero.
    is_named = counted_name[0] != 0 && std::strcmp(name, counted_name) == 0;
    seen = g;
  }
  return is_named;
}

void Count() {
  if (excluded) return;
  total.fetch_add(1, std::memory_order_relaxed);
  if (Named()) named.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void StartCountingAllocations(const char* ThreadName) {
  std::snprintf(counted_name, sizeof(counted_name), "%.15s",
                ThreadName != nullptr ? ThreadName : "");
  total.store(0);
  named.store(0);
  // Release pairs with Named's acquire load, so a thread that sees the new generation also sees
  // the new name.
  generation.fetch_add(1, std::memory_order_release);
  counting.store(true);
}

AllocationCount StopCountingAllocations() {
  counting.store(false);
  return {total.load(), named.load()};
}

void DoNotCountThisThread() { excluded = true; }

}  // namespace Bench

void* operator new(std::size_t Size) {
  if (Bench::counting.load(std::memory_order_relaxed)) Bench::Count();
  // A zero-byte request gets one byte, so each new returns a distinct non-null pointer.
  if (void* p = std::malloc(Size != 0 ? Size : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
