// One controller of the bridge: its serial line, its packet exchange, its
// answer journal, its status record, and the worker thread that runs its
// commands. Requests come from the HTTP server's thread (or the cloud
// link's) as jobs; the worker runs them one at a time, in the order they
// were submitted, and hands each answer to the job's completion. No
// controller ever waits for another: each has its own worker.
//
// The line: a port the service body opened (the first controller's, when
// it could be opened) or one of the unit's own. A line that cannot be
// opened, or that fails while in use (an adapter unplugged), makes the
// controller "down": its requests are refused at once with an error
// document naming its port, nothing queued, and the worker tries to open
// the port again every REOPEN_MS.
//
// The queue holds at most MAX_QUEUED jobs; beyond it a request is refused
// (503) and nothing is sent. A job may carry a deadline: one that waited
// past it is refused, nothing sent.
//
// Journal files: the first controller keeps "journal1.dat"/"journal2.dat"
// (a journal written before several controllers existed is read back);
// each further one has "journal-<name>-1.dat"/"-2.dat", its name in lower
// case.
//
// Thread safety: Submit(), Halt(), Name() and View() from any thread;
// Start() and Join() from the owner's thread.
#ifndef APP_CONTROLLER_UNIT_H_
#define APP_CONTROLLER_UNIT_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/bridge_status.h"
#include "app/config_params.h"
#include "app/open_document_tracker.h"
#include "vxb/common/format/mime.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/debug.h"
#include "vxp/answer_journal.h"
#include "vxp/command_core.h"
#include "vxp/journal_file.h"
#include "vxp/vardex_packet_protocol.h"

namespace Zorbel {

// How a job ended, for its completion: run (answered by the core or the
// journal), refused at once (the controller down, the bridge stopping),
// refused for its deadline, or refused for a full queue. Nothing was sent
// for any but ANSWERED.
enum class JobEnd { ANSWERED, REFUSED, EXPIRED, QUEUE_FULL };

// One request for a controller, owning what the command core needs.
struct ControllerJob {
  std::string Page;  // for the debug channel's name ("fiscal.json")
  VXB::MIME::Types ContentType = VXB::MIME::UNKNOWN;
  std::string Charset;  // as the client named it; empty for none
  std::string Document;
  std::string Client;
  bool HasKey = false;
  std::string Key;
  bool KeyTooLong = false;
  // Not a document: settle the document left open (recover.json).
  bool Recover = false;
  // Monotonic milliseconds from which on the job is refused unsent (the
  // cloud link's rule, Cloud::Expired); 0: none. The worker checks it just
  // before it would begin the job.
  std::uint64_t DeadlineMs = 0;
  // Called once with the answer, on the worker's thread (or, for a refusal
  // at Submit, on the caller's).
  std::function<void(const VXP::Zorbel::CommandAnswer& Answer, JobEnd End)> Done;
  // When it was submitted (set by Submit).
  std::uint64_t SubmittedMs = 0;
  std::chrono::steady_clock::time_point Submitted;
};

class ControllerUnit {
 public:
  static constexpr std::size_t MAX_QUEUED = 32;
  static constexpr unsigned REOPEN_MS = 3000;
  // The worker flushes the journal's last answer when idle this long.
  static constexpr unsigned IDLE_FLUSH_MS = 500;

  // Line: the port the body opened (not owned; null to open one of the
  // unit's own).
  ControllerUnit(const ControllerParams& Params, bool First, VXB::SerialPort* Line);
  ~ControllerUnit();
  ControllerUnit(const ControllerUnit&) = delete;
  ControllerUnit& operator=(const ControllerUnit&) = delete;

  // Opens the journal in Directory (none when empty) and, unless the body
  // gave an open line, the port; starts the worker. False (the reason
  // recorded) when the journal cannot be written, or, with MustOpen, when
  // the port cannot be opened.
  // RecoverAtStart: the first job is the settling of a document left open.
  bool Start(const std::string& Directory, std::uint32_t JournalSize, bool MustOpen,
             VXP::CommunicationsProtocol::EventHandlerCallback Events, bool RecoverAtStart = false);
  // Queues Job, or refuses it at once through its Done (the controller
  // down, the queue full, the bridge stopping).
  void Submit(ControllerJob Job);
  // Called on the worker's thread whenever what View() shows may have
  // changed (after each job, when the line comes up or goes down). Set
  // before Start; it must not block.
  void OnChange(std::function<void(const ControllerUnit& Unit)> Changed) {
    changed_ = std::move(Changed);
  }
  // Aborts the running exchange, refuses every later one; the worker ends
  // after it.
  void Halt();
  void Join();

  const std::string& Name() const { return params_.Name; }
  const std::string& Port() const { return params_.SerialPortName; }
  ControllerView View() const { return status_.View(); }
  VXP::Zorbel::AnswerJournal* Journal() { return journal_.get(); }

 private:
  void Work();
  void Run(ControllerJob& Job);
  // A recover.json job: the procedure, its report as the answer.
  void RunRecovery(ControllerJob& Job);
  // Opens (or opens again) the line; true when it is up.
  bool OpenLine();
  void LineDown(const char* Reason);
  // Tells changed_, when set.
  void Changed() const;
  void Refuse(ControllerJob& Job, unsigned Status, JobEnd End);
  // A job past its deadline whose key the journal already answered (an
  // earlier copy of the same request ran): answers it from there, nothing
  // sent, and returns true.
  bool ReplayedLate(ControllerJob& Job);
  ControllerLive Live() const;
  static VXP::Zorbel::CommandRequest RequestOf(const ControllerJob& Job);

  const ControllerParams params_;
  const bool first_;
  VXB::SerialPort* line_;  // the body's or own_
  VXB::SerialPort own_;
  VXP::VardexPacketProtocol protocol_{true};
  std::unique_ptr<VXP::Zorbel::JournalFile> store_;
  std::unique_ptr<VXP::Zorbel::AnswerJournal> journal_;
  ControllerStatus status_;
  VXB::Debug::Debugger debugger_;
  std::string down_reason_;       // worker's; copied into the status
  OpenDocumentTracker document_;  // worker's
  // The reports of the latest recoveries by their Idempotency-Key
  // (worker's): a resend gets the same report.
  std::deque<std::pair<std::string, std::string>> recoveries_;

  std::atomic<bool> up_{false};
  std::atomic<bool> halted_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ControllerJob> queue_;  // guarded by mutex_
  bool stop_ = false;                // guarded by mutex_
  std::function<void(const ControllerUnit&)> changed_;
  std::thread worker_;
};

}  // namespace Zorbel

#endif  // APP_CONTROLLER_UNIT_H_
