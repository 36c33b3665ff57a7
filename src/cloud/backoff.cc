/*
 * Computes one reconnection wait from the attempt number, the two bounds and a random fraction,
 * keeping no state between calls.
 */
#include "cloud/backoff.h"

#include <algorithm>
#include <cstdint>

namespace Zorbel::Cloud {

unsigned BackoffDelayMs(unsigned Attempt, unsigned MinMs, unsigned MaxMs, double Random01) {
  const std::uint64_t min = std::max(MinMs, 1u);
  const std::uint64_t max = std::max<std::uint64_t>(MaxMs, min);
  // 2^32 already exceeds any cap an unsigned can hold.
  const std::uint64_t full = min << std::min(Attempt, 32u);
  const std::uint64_t capped = std::min(full, max);
  const double r = std::clamp(Random01, 0.0, 1.0);
  const std::uint64_t half = capped / 2;
  // Example: Attempt 3, MinMs 100, MaxMs 5000 and Random01 0.5 give full 800, half 400 and jitter
  // 200, so 600 ms.
  const auto jitter = static_cast<std::uint64_t>(r * static_cast<double>(capped - half));
  return static_cast<unsigned>(std::min(half + jitter, capped));
}

}  // namespace Zorbel::Cloud
