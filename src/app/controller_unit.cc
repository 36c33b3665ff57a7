/*
 * Runs one controller's commands on its own worker thread, between a job queue and the serial
 * line. Start loads the journal from disk, restores its in-doubt packet into the exchange and its
 * open document into the tracker, and can queue a recovery job first. It then attaches or opens
 * the line and launches Work. Submit either queues a job under mutex_ or refuses it at once
 * through its Done. Work takes jobs one by one and hands them to Run; when idle it flushes the
 * journal and tries a down line again. Halt sets the stop flags that end the worker loop.
 */
#include "app/controller_unit.h"

#include <chrono>
#include <utility>

#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/log.h"
#include "vxb/common/runtime/system.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/vxp_debug_modules.h"
#include "vxp/vxp_errno.h"

namespace Zorbel {

namespace {

// Uses the same monotonic clock as Job.DeadlineMs, so Run can compare the two directly.
std::uint64_t NowMs() { return VXB::System::MonotonicMilliseconds(); }

// A failure of the line itself (not a quiet or refusing controller): the
// port is closed and opened again.
bool LineFailure(VXB::Error::ErrNo E) {
  // Only codes from IO_READ_ERROR up to, but not including, IO_READ_ERROR + 250 count.
  // IO_TIMEOUT_ERROR is left out, so a silent controller keeps its port open.
  return E >= VXB::Error::IO_READ_ERROR && E < VXB::Error::IO_READ_ERROR + 250 &&
         E != VXB::Error::IO_TIMEOUT_ERROR;
}

// Builds the summary kept in the status record. Command stays empty when the catalog does not know
// the command byte. Error stays empty when the answer carries NO_CURRENT_ERROR.
CommandOutcome OutcomeOf(const VXP::Zorbel::CommandAnswer& A, std::chrono::microseconds Took) {
  CommandOutcome o;
  const auto* command = VXP::Argentina::RG3561::FindCommand(
      static_cast<VXP::Argentina::RG3561::Comandos>(A.Command.GetCommand()));
  if (command != nullptr) o.Command = command->Name;
  o.Reached = A.Sent;
  o.Busy = A.Busy;
  o.HasStatus = A.Answered;
  o.Printer = A.PrinterStatusWord;
  o.Fiscal = A.FiscalStatusWord;
  if (A.Error.Error != VXB::Error::NO_CURRENT_ERROR) o.Error = VXB::Error::ToID(A.Error.Error);
  o.Duration = Took;
  return o;
}

}  // namespace

// A null Line makes line_ point at own_. up_ starts true only when the port that was passed in
// already reports OK; in every other case Start has to open a port.
ControllerUnit::ControllerUnit(const ControllerParams& Params, bool First, VXB::SerialPort* Line)
    : params_(Params),
      first_(First),
      line_(Line != nullptr ? Line : &own_),
      status_(Params.Name, Params.SerialPortName, static_cast<unsigned>(Params.IntendedBauds)),
      debugger_(VXP::Debug::ZORBEL, Params.Name.c_str()) {
  up_.store(Line != nullptr && Line->OK());
}

// Halt has to come first: the worker only leaves its loop once stop_ is set, so Join alone would
// wait forever.
ControllerUnit::~ControllerUnit() {
  Halt();
  Join();
}

bool ControllerUnit::Start(const std::string& Directory, std::uint32_t JournalSize, bool MustOpen,
                           VXP::CommunicationsProtocol::EventHandlerCallback Events,
                           bool RecoverAtStart) {
  // Open fills records with what is on disk. With no Directory, records stays empty and the
  // journal runs with a null store.
  std::vector<std::string> records;
  if (!Directory.empty()) {
    store_ = std::make_unique<VXP::Zorbel::JournalFile>(
        VXP::Zorbel::JournalFile::StemFor(params_.Name, first_));
    // The current error is set again with the directory named in it, and that result is returned.
    if (!store_->Open(Directory, JournalSize, records)) {
      const VXB::Error::ErrInfo e = VXB::Error::GetCurrent();
      return VXB::Error::SetWithContext(e.Error, "No se puede escribir el diario en %s: %s",
                                        Directory.c_str(), e.Context);
    }
  }
  journal_ = std::make_unique<VXP::Zorbel::AnswerJournal>(store_.get());
  unsigned skipped = 0;
  // skipped receives the count of records that could not be read. The count goes into the log line
  // below.
  journal_->Load(records, skipped);
  if (store_)
    VXB::Log::Write(
        "Diario de %s: %u registros le\xA1"
        "dos, %u ilegibles, %u archivos apartados",
        params_.Name.c_str(), static_cast<unsigned>(records.size()), skipped,
        static_cast<unsigned>(store_->Damaged().size()));
  // The exchange gets the journal's doubt state before anything can be sent.
  VXP::Zorbel::RestoreDoubt(*journal_, protocol_);
  document_.Load(journal_->Entries());
  // This job is pushed without the lock, because the worker does not exist yet. That makes it the
  // first job run. It has no Done and no deadline.
  if (RecoverAtStart) {
    ControllerJob settle;
    settle.Page = "recover";
    settle.Client = "inicio";
    settle.Recover = true;
    settle.Submitted = std::chrono::steady_clock::now();
    queue_.push_back(std::move(settle));
  }
  protocol_.SetEventHandler(Events);
  // A port handed in and already up only needs attaching. An own port that fails to open is fatal
  // only with MustOpen; otherwise the worker retries every REOPEN_MS.
  if (up_.load()) {
    if (!protocol_.SetDriver(line_)) return false;
  } else if (!OpenLine() && MustOpen) {
    return false;
  }
  status_.SetLive(Live());
  // From here on, the fields marked as the worker's are used only on this thread.
  worker_ = std::thread([this] { Work(); });
  return true;
}

bool ControllerUnit::OpenLine() {
  VXB::SerialPort::BaudRates rate = VXB::SerialPort::BAUDRATE_INVALID;
  VXB::SerialParams params;
  params.StopBits = VXB::SerialPort::STOP_1;
  params.Parity = VXB::SerialPort::PARITYMODE_NONE;
  params.WordLength = VXB::SerialPort::WORD_LENGTH_8;
  params.FlowControl.Clear();
  // Closing first lets the same call reopen a port after it failed.
  line_->Close();
  // The chain stops at the first failure. The comma expression stores the baud rate only once
  // GetBaudRate has converted IntendedBauds.
  const bool ok = VXB::SerialPort::GetBaudRate(params_.IntendedBauds, rate) &&
                  line_->Open(params_.SerialPortName.c_str()) &&
                  (params.BaudRate = rate, line_->SetSerialParams(params)) &&
                  protocol_.SetDriver(line_);
  if (!ok) {
    const VXB::Error::ErrInfo e = VXB::Error::GetCurrent();
    line_->Close();
    // The text is built as Description + ": " + Context, with a null Description taken as empty.
    const std::string reason =
        std::string(e.Description != nullptr ? e.Description : "") + ": " + e.Context;
    // One log line per change, not one per attempt.
    if (reason != down_reason_ || up_.load())
      VXB::Log::Write("Controlador %s: no se puede abrir el puerto %s (%s)", params_.Name.c_str(),
                      params_.SerialPortName.c_str(), reason.c_str());
    down_reason_ = reason;
    up_.store(false);
    return false;
  }
  // A non-empty down_reason_ means an earlier failure was logged, so the recovery gets logged too.
  if (!down_reason_.empty())
    VXB::Log::Write("Controlador %s: puerto %s abierto", params_.Name.c_str(),
                    params_.SerialPortName.c_str());
  down_reason_.clear();
  up_.store(true);
  return true;
}

void ControllerUnit::LineDown(const char* Reason) {
  VXB::Log::Write("Controlador %s: falla del puerto %s (%s); se reintentar\xA0 abrirlo",
                  params_.Name.c_str(), params_.SerialPortName.c_str(), Reason);
  // The driver is detached before the port closes, so the exchange keeps no pointer to a closed
  // port.
  protocol_.SetDriver(nullptr);
  line_->Close();
  down_reason_ = Reason;
  up_.store(false);
}

// Takes a snapshot for the status record. Replay counts and the write-failure flag are filled only
// when a journal exists.
ControllerLive ControllerUnit::Live() const {
  ControllerLive l;
  l.Up = up_.load();
  l.DownReason = down_reason_;
  l.Retries = protocol_.GetRetryCounts();
  l.Doubt = protocol_.GetDoubtStatus();
  l.Document = document_.View();
  if (journal_) {
    l.Replays = journal_->CountReplays();
    l.JournalWriteFailed = journal_->StoreFailed();
  }
  return l;
}

// The request points into Job's strings, so it is valid only while Job lives. Charset and key
// become null when the job has none.
VXP::Zorbel::CommandRequest ControllerUnit::RequestOf(const ControllerJob& Job) {
  VXP::Zorbel::CommandRequest r;
  r.ContentType = Job.ContentType;
  r.Charset = Job.Charset.empty() ? nullptr : Job.Charset.c_str();
  r.Document = Job.Document;
  r.Client = Job.Client.c_str();
  r.IdempotencyKey = Job.HasKey ? Job.Key.c_str() : nullptr;
  r.IdempotencyKeyTooLong = Job.KeyTooLong;
  return r;
}

void ControllerUnit::Refuse(ControllerJob& Job, unsigned Status, JobEnd End) {
  VXP::Zorbel::CommandAnswer answer;
  // The refusal answer is built from the thread's current error, so each caller sets that error
  // first.
  VXP::Zorbel::RefuseCommand(RequestOf(Job), Status, VXB::Error::GetCurrent(), answer);
  if (Job.Done) Job.Done(answer, End);
}

bool ControllerUnit::ReplayedLate(ControllerJob& Job) {
  if (!Job.HasKey || Job.Recover) return false;
  VXP::Zorbel::CommandRequest r = RequestOf(Job);
  r.ReplayOnly = true;
  VXP::Zorbel::CommandAnswer answer;
  // Push and Pop keep the thread's error record as it was before the lookup.
  VXB::Error::Push();
  VXP::Zorbel::RunCommand(r, &protocol_, journal_.get(), &debugger_, answer);
  VXB::Error::Pop();
  if (!answer.Replayed) return false;
  if (Job.Done) Job.Done(answer, JobEnd::ANSWERED);
  return true;
}

// The timestamps are set before locking. The refusals run after unlock, so Done never runs with
// mutex_ held.
void ControllerUnit::Submit(ControllerJob Job) {
  Job.SubmittedMs = NowMs();
  Job.Submitted = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  // halted_ is checked as well as stop_, because Halt sets it before it takes the mutex.
  if (stop_ || halted_.load()) {
    lock.unlock();
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_ABORTED, "Servicio detenido");
    Refuse(Job, 503, JobEnd::REFUSED);
    return;
  }
  if (!up_.load()) {
    lock.unlock();
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_NO_TRANSPORT,
                               "Controlador %s sin l\xA1nea: puerto %s", params_.Name.c_str(),
                               params_.SerialPortName.c_str());
    Refuse(Job, 503, JobEnd::REFUSED);
    return;
  }
  if (queue_.size() >= MAX_QUEUED) {
    lock.unlock();
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_COMMAND_REJECTED,
                               "Controlador %s con %u comandos en espera", params_.Name.c_str(),
                               static_cast<unsigned>(MAX_QUEUED));
    Refuse(Job, 503, JobEnd::QUEUE_FULL);
    return;
  }
  queue_.push_back(std::move(Job));
  status_.SetQueued(queue_.size());
  lock.unlock();
  // Notifying after unlock lets the worker take the mutex at once.
  wake_.notify_one();
}

void ControllerUnit::Changed() const {
  if (changed_) changed_(*this);
}

void ControllerUnit::Halt() {
  // halted_ and protocol_.Halt() come before the lock, so a running exchange is aborted without
  // waiting for mutex_.
  halted_.store(true);
  protocol_.Halt();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void ControllerUnit::Join() {
  if (worker_.joinable()) worker_.join();
}

void ControllerUnit::Work() {
  for (;;) {
    ControllerJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The wait lasts 500 ms while the line is up, for the journal flush, and 3000 ms while it is
      // down, for the reopen.
      const unsigned wait = up_.load() ? IDLE_FLUSH_MS : REOPEN_MS;
      const bool woken = wake_.wait_for(lock, std::chrono::milliseconds(wait),
                                        [this] { return stop_ || !queue_.empty(); });
      // The loop leaves only when stopping and the queue is empty. Jobs still queued at a stop are
      // taken and run one by one.
      if (stop_ && queue_.empty()) break;
      if (!woken) {
        lock.unlock();
        // Idle: the last answer goes to the disk; a down line is tried.
        if (journal_) journal_->Flush();
        if (!up_.load() && OpenLine()) {
          status_.SetLive(Live());
          Changed();
        }
        continue;
      }
      // The job is moved out under the lock but run outside it, so Submit is not blocked during an
      // exchange.
      job = std::move(queue_.front());
      queue_.pop_front();
      status_.SetQueued(queue_.size());
    }
    Run(job);
    Changed();
  }
  // Whatever was still queued at the stop is refused: nothing more is sent.
  std::deque<ControllerJob> left;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Swapping under the lock and refusing outside it keeps Done calls free of mutex_.
    left.swap(queue_);
  }
  for (ControllerJob& j : left) {
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_ABORTED, "Servicio detenido");
    Refuse(j, 503, JobEnd::REFUSED);
  }
  if (journal_) journal_->Flush();
}

void ControllerUnit::Run(ControllerJob& Job) {
  const std::uint64_t now = NowMs();
  // A DeadlineMs of 0 means no deadline. Example: a deadline of 10000 checked at 10200 expires,
  // unless the journal already answered its key. Otherwise the message reports now - SubmittedMs.
  if (Job.DeadlineMs != 0 && now >= Job.DeadlineMs) {
    if (ReplayedLate(Job)) return;
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_COMMAND_REJECTED,
                               "Comando vencido tras %llu ms en espera",
                               static_cast<unsigned long long>(now - Job.SubmittedMs));
    Refuse(Job, 503, JobEnd::EXPIRED);
    return;
  }
  // The line may go down between Submit and this point.
  if (!up_.load()) {
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_NO_TRANSPORT,
                               "Controlador %s sin l\xA1nea: puerto %s", params_.Name.c_str(),
                               params_.SerialPortName.c_str());
    Refuse(Job, 503, JobEnd::REFUSED);
    return;
  }
  if (Job.Recover) {
    RunRecovery(Job);
    return;
  }
  debugger_.SetID("%s", Job.Page.c_str());
  VXP::Zorbel::CommandAnswer answer;
  VXP::Zorbel::RunCommand(RequestOf(Job), &protocol_, journal_.get(), &debugger_, answer);
  // The tracker sees every answer, together with the job's client, to follow the open document.
  document_.Observe(answer, Job.Client);
  // Only what the exchange met: a document cut short is an I/O error too.
  if (answer.Sent && LineFailure(answer.Error.Error)) LineDown(answer.Error.Context);
  // Duration is measured from submission, so it includes the time spent waiting in the queue.
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - Job.Submitted);
  // Recorded after a possible LineDown, so the live state already shows the port closed.
  status_.Record(OutcomeOf(answer, took), Live());
  if (Job.Done) Job.Done(answer, JobEnd::ANSWERED);
}

}  // namespace Zorbel
