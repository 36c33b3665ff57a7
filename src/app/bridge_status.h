// What a running bridge has done, for the people who run it: per controller
// the last command and its outcome, the controller's last status words,
// whether its line is up, and counts; served as /status.json and as
// /metrics (the Prometheus text format), and read by the index page.
// Nothing here talks to a controller: each controller's worker records what
// its commands did (ControllerStatus::Record) and the pages read copies.
//
// Thread safety: every member may be called from any thread; a mutex per
// controller guards its record.
#ifndef APP_BRIDGE_STATUS_H_
#define APP_BRIDGE_STATUS_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/open_document_tracker.h"
#include "cloud/link.h"
#include "vxb/common/http/http_server.h"
#include "vxp/answer_journal.h"
#include "vxp/vardex_packet_protocol.h"

namespace Zorbel {

// One command as its controller's worker saw it.
struct CommandOutcome {
  std::string Command;     // the document's command name; empty when none was read
  bool Reached = false;    // handed to the exchange (it may have reached the controller)
  bool Busy = false;       // the controller said it was busy
  bool HasStatus = false;  // the controller answered with its status words
  std::uint16_t Printer = 0;
  std::uint16_t Fiscal = 0;
  std::string Error;  // the error's symbol; empty for a command that succeeded
  std::chrono::microseconds Duration{0};
};

// The last command and status words recorded, for the index page.
struct LastSeen {
  bool HasLast = false;
  CommandOutcome Last;
  std::chrono::system_clock::time_point LastTime;
  bool HasStatus = false;
  std::uint16_t Printer = 0;
  std::uint16_t Fiscal = 0;
};

// What a controller's running parts tell, copied by its worker after each
// command and whenever its line goes up or down.
struct ControllerLive {
  bool Up = false;         // its serial port is open and in use
  std::string DownReason;  // why not, when it is down
  VXP::RetryCounts Retries;
  VXP::DoubtStatus Doubt;
  VXP::Zorbel::ReplayCounts Replays;
  bool JournalWriteFailed = false;
  OpenDocumentView Document;  // the document it has open, as last seen
};

// The duration histogram's upper bounds, in seconds.
inline constexpr std::array<double, 12> DURATION_BUCKETS = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                            0.5,   1,    2.5,   5,    10,  30};

// A copy of one controller's record, for the pages.
struct ControllerView {
  std::string Name;
  std::string Port;
  unsigned BaudRate = 0;
  ControllerLive Live;
  std::size_t Queued = 0;  // requests waiting for the worker
  std::uint64_t Commands = 0;
  std::uint64_t Reached = 0;
  std::uint64_t Busy = 0;
  std::map<std::string, std::uint64_t> Errors;
  std::array<std::uint64_t, DURATION_BUCKETS.size()> Buckets{};  // not cumulative
  double DurationSum = 0;
  LastSeen Seen;
};

// One controller's record.
class ControllerStatus {
 public:
  ControllerStatus(std::string Name, std::string Port, unsigned BaudRate);
  // A command and what the running parts tell after it.
  void Record(const CommandOutcome& Outcome, const ControllerLive& Live);
  // The line went up or down (or its counts changed without a command).
  void SetLive(const ControllerLive& Live);
  void SetQueued(std::size_t Queued);
  ControllerView View() const;

 private:
  mutable std::mutex mutex_;
  ControllerView view_;  // guarded by mutex_
};

// The cloud link as the pages show it: whether the configuration has one,
// where it goes, and its state and counts.
struct CloudView {
  bool Configured = false;
  std::string Broker;
  std::string TopicPrefix;
  Cloud::LinkCounters Counters;
};

// One controller's part of /status.json as a document of its own: what the
// cloud link publishes, retained, as that controller's status.
std::string ControllerStatusJson(const ControllerView& Controller);

// What does not change while the bridge runs.
struct BridgeSettings {
  std::string Version;
  unsigned HttpPort = 0;
};

// "2026-12-10T18:20:05Z"
std::string IsoTime(std::chrono::system_clock::time_point Time);
// The names of the bits set in a status word, in the catalogue's order.
std::vector<std::string> PrinterBits(std::uint16_t Word);
std::vector<std::string> FiscalBits(std::uint16_t Word);
bool FiscalDocumentOpen(std::uint16_t Fiscal);

// The two pages, over every controller's view (the first is the one
// fiscal.json serves) and what the HTTP engine refused.
class BridgeStatus {
 public:
  explicit BridgeStatus(BridgeSettings Settings);

  // /status.json: the bridge, then the first controller's fields at the top
  // level (as the page had them with one controller) and every controller
  // under "controllers".
  // The "cloud" object: the link's state and counts ("configured": false
  // without a <Cloud> section).
  std::string StatusJson(const std::vector<ControllerView>& Controllers,
                         const VXB::HTTP::RefusalCounts& Refused,
                         const CloudView& Cloud = CloudView{}) const;
  // /metrics: each controller's series labelled controller="<Name>"; the
  // zorbel_cloud_* families when a link is configured.
  std::string Metrics(const std::vector<ControllerView>& Controllers,
                      const VXB::HTTP::RefusalCounts& Refused,
                      const CloudView& Cloud = CloudView{}) const;

 private:
  const BridgeSettings settings_;
  const std::chrono::steady_clock::time_point started_;
  const std::chrono::system_clock::time_point started_wall_;
};

}  // namespace Zorbel

#endif  // APP_BRIDGE_STATUS_H_
