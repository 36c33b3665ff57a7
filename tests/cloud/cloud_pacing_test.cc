// The cloud link's pacing rules, without a broker: the wait between
// reconnection attempts, and the controllers' retained statuses published
// only on change and at most once a second.
#include <gtest/gtest.h>

#include "cloud/backoff.h"
#include "cloud/status_board.h"

namespace Zorbel::Cloud {
namespace {

TEST(CloudBackoff, GrowsDoublingUpToTheCapWithTheUpperHalfRandom) {
  const struct {
    unsigned attempt, min, max;
    double random;
    unsigned delay;
  } cases[] = {
      {0, 1000, 60000, 0.0, 500},      {0, 1000, 60000, 0.999, 999},
      {1, 1000, 60000, 0.0, 1000},     {1, 1000, 60000, 0.5, 1500},
      {2, 1000, 60000, 0.0, 2000},     {5, 1000, 60000, 0.0, 16000},
      {6, 1000, 60000, 0.0, 30000},    {6, 1000, 60000, 0.999, 59970},
      {7, 1000, 60000, 0.5, 45000},    {32, 1000, 60000, 0.0, 30000},
      {1000, 1000, 60000, 1.0, 60000}, {0, 0, 0, 0.0, 0},
      {3, 100, 50, 0.0, 50},           {40, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0, 0x7FFFFFFFu},
  };
  // The cases follow a ceiling of min doubled per attempt, capped at max, with a delay of half the
  // ceiling plus random times the other half, rounded down. For example, attempt 1, 0.5 gives 2000
  // / 2 + 0.5 · 1000 = 1500. A max below min yields max itself, and huge values halve without
  // wrapping.
  for (const auto& c : cases) {
    EXPECT_EQ(BackoffDelayMs(c.attempt, c.min, c.max, c.random), c.delay)
        << c.attempt << " " << c.min << " " << c.max << " " << c.random;
  }
}

TEST(CloudBackoff, NeverBeyondTheCapNorBelowHalfOfIt) {
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    // Randoms outside 0 to 1 (-3, 7) must stay in bounds. The floor is half the ceiling: 500 <<
    // attempt up to attempt 5, then 30000.
    for (const double r : {0.0, 0.25, 0.999999, 1.0, -3.0, 7.0}) {
      const unsigned d = BackoffDelayMs(attempt, 1000, 60000, r);
      EXPECT_LE(d, 60000u);
      EXPECT_GE(d, attempt >= 6 ? 30000u : 500u << attempt);
    }
  }
}

using Items = std::vector<StatusBoard::Item>;

// Compares Controller and Status only, position by position, so order matters.
bool Same(const Items& a, const Items& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Controller != b[i].Controller || a[i].Status != b[i].Status) return false;
  }
  return true;
}

TEST(CloudStatusBoard, PublishesOnChangeAtMostOnceASecond) {
  StatusBoard b;
  EXPECT_TRUE(b.Take(0).empty());
  // With nothing pending, NextDueIn reports UINT64_MAX.
  EXPECT_EQ(b.NextDueIn(0), UINT64_MAX);
  b.Offer("caja1", "A");
  EXPECT_EQ(b.NextDueIn(100), 0u);
  EXPECT_TRUE(Same(b.Take(100), {{"caja1", "A"}}));
  // Unchanged: nothing, however late.
  b.Offer("caja1", "A");
  EXPECT_TRUE(b.Take(5000).empty());
  // Changed twice within the second: only the latest, once the second is up.
  b.Offer("caja1", "B");
  EXPECT_TRUE(Same(b.Take(5000), {{"caja1", "B"}}));
  b.Offer("caja1", "C");
  b.Offer("caja1", "D");
  EXPECT_TRUE(b.Take(5999).empty());
  // B went at 5000, so D, which replaced C, is due at 6000, which is 600 ms after 5400.
  EXPECT_EQ(b.NextDueIn(5400), 600u);
  EXPECT_TRUE(Same(b.Take(6000), {{"caja1", "D"}}));
  // Changed and changed back before it went: nothing to say.
  b.Offer("caja1", "E");
  // Back to D, the value last published, so nothing is pending.
  b.Offer("caja1", "D");
  EXPECT_TRUE(b.Take(9000).empty());
  EXPECT_EQ(b.NextDueIn(9000), UINT64_MAX);
}

TEST(CloudStatusBoard, ControllersArePacedApartAndRepublishedAfterReconnection) {
  StatusBoard b;
  b.Offer("caja1", "A");
  b.Offer("caja2", "X");
  EXPECT_TRUE(Same(b.Take(0), {{"caja1", "A"}, {"caja2", "X"}}));
  b.Offer("caja2", "Y");
  EXPECT_TRUE(Same(b.Take(1500), {{"caja2", "Y"}}));
  // Forget makes every status due again, but each controller keeps its own pace: caja1 last went
  // at 0 and goes at 1600, while caja2 went at 1500 and waits until 2500.
  b.Forget();
  EXPECT_TRUE(Same(b.Take(1600), {{"caja1", "A"}}));  // caja2 went 100 ms ago
  EXPECT_TRUE(Same(b.Take(2500), {{"caja2", "Y"}}));
  EXPECT_TRUE(b.Take(9000).empty());
}

TEST(CloudStatusBoard, Bounds) {
  StatusBoard b;
  for (std::size_t i = 0; i < StatusBoard::MAX_CONTROLLERS + 5; ++i)
    b.Offer("c" + std::to_string(i), "s");
  // Controllers beyond MAX_CONTROLLERS are dropped. A status longer than MAX_STATUS is ignored,
  // leaving c0's published "s" standing.
  EXPECT_EQ(b.Take(0).size(), StatusBoard::MAX_CONTROLLERS);
  b.Offer("c0", std::string(StatusBoard::MAX_STATUS + 1, 'x'));
  EXPECT_TRUE(b.Take(10000).empty());
}

}  // namespace
}  // namespace Zorbel::Cloud
