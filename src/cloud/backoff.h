// The wait between reconnection attempts: capped exponential growth with
// jitter, so that the bridges of many shops do not all knock on a
// restarted broker in the same second.
//
// Thread safety: a pure function.
#ifndef CLOUD_BACKOFF_H_
#define CLOUD_BACKOFF_H_

namespace Zorbel::Cloud {

// The wait before retry number Attempt (0 for the first retry after a
// failure): D = MinMs * 2^Attempt, at most MaxMs, of which the upper half is
// random ("equal jitter"): D/2 + Random01 * D/2, with Random01 in [0, 1).
// MinMs 0 counts as 1; MaxMs below MinMs counts as MinMs.
unsigned BackoffDelayMs(unsigned Attempt, unsigned MinMs, unsigned MaxMs, double Random01);

}  // namespace Zorbel::Cloud

#endif  // CLOUD_BACKOFF_H_
