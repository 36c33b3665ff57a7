// The controllers' retained statuses: what the bridge last offered for each
// controller and what went to the broker, so that a status is published
// only when it changed and at most once a second per controller, and all
// of them again after a reconnection (a broker restarted without
// persistence has lost its retained messages).
//
// Thread safety: every member may be called from any thread; one lock
// guards the entries.
#ifndef CLOUD_STATUS_BOARD_H_
#define CLOUD_STATUS_BOARD_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Zorbel::Cloud {

class StatusBoard {
 public:
  static constexpr std::uint64_t MIN_INTERVAL_MS = 1000;
  static constexpr std::size_t MAX_CONTROLLERS = 64;
  static constexpr std::size_t MAX_STATUS = 64 * 1024;

  struct Item {
    std::string Controller;
    std::string Status;
  };

  // Records Status as Controller's latest. Ignored for a status longer
  // than MAX_STATUS and for a new controller beyond MAX_CONTROLLERS.
  void Offer(std::string_view Controller, std::string_view Status);
  // The statuses to publish at NowMs (monotonic milliseconds): each one
  // that differs from the one last taken for its controller, when that was
  // taken MIN_INTERVAL_MS or longer ago. They count as published.
  std::vector<Item> Take(std::uint64_t NowMs);
  // Every controller's latest status is due again (after a reconnection).
  void Forget();
  // Milliseconds from NowMs until Take has something, or UINT64_MAX when
  // nothing waits.
  std::uint64_t NextDueIn(std::uint64_t NowMs) const;

 private:
  struct Entry {
    std::string Latest;
    std::string Published;
    bool EverPublished = false;
    bool Again = false;  // due even unchanged (Forget)
    std::uint64_t PublishedAtMs = 0;
  };
  static bool Waiting(const Entry& E) {
    return E.Again || !E.EverPublished || E.Latest != E.Published;
  }

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace Zorbel::Cloud

#endif  // CLOUD_STATUS_BOARD_H_
