/*
 * Keeps each controller's latest offered status and the one last handed to the broker, under one
 * mutex. Offer records statuses, Take hands out the ones that are due and marks them published,
 * Forget marks every entry due again, and NextDueIn says how long until Take would return
 * something. Waiting decides what is due: the status has changed, was never published, or was
 * forced by Forget.
 */
#include "cloud/status_board.h"

#include <limits>

namespace Zorbel::Cloud {

void StatusBoard::Offer(std::string_view Controller, std::string_view Status) {
  if (Status.size() > MAX_STATUS) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(Controller);
  if (it == entries_.end()) {
    // A new controller is dropped once the board is full, but statuses of known controllers are
    // still replaced.
    if (entries_.size() >= MAX_CONTROLLERS) return;
    it = entries_.emplace(std::string(Controller), Entry{}).first;
  }
  it->second.Latest = std::string(Status);
}

std::vector<StatusBoard::Item> StatusBoard::Take(std::uint64_t NowMs) {
  std::vector<Item> due;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [name, e] : entries_) {
    if (!Waiting(e)) continue;
    // For example, with a publication at 5000 ms, a Take at 5500 skips the entry and a Take at
    // 6000 publishes it.
    if (e.EverPublished && NowMs < e.PublishedAtMs + MIN_INTERVAL_MS) continue;
    e.Published = e.Latest;
    e.EverPublished = true;
    e.Again = false;
    e.PublishedAtMs = NowMs;
    due.push_back(Item{name, e.Latest});
  }
  return due;
}

void StatusBoard::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Due again, keeping the time of the last publication for the interval.
  for (auto& [name, e] : entries_) e.Again = true;
}

std::uint64_t StatusBoard::NextDueIn(std::uint64_t NowMs) const {
  std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [name, e] : entries_) {
    if (!Waiting(e)) continue;
    // An entry never published is due at once (0). Otherwise it is due at the last publication
    // time plus MIN_INTERVAL_MS, clamped to 0 once that time has passed.
    const std::uint64_t at = e.EverPublished ? e.PublishedAtMs + MIN_INTERVAL_MS : 0;
    next = std::min(next, at > NowMs ? at - NowMs : 0);
  }
  return next;
}

}  // namespace Zorbel::Cloud
