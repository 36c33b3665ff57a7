// A controller unit's recover.json job: the procedure that settles a
// document left open (vxp/open_document.h), run on the unit's worker like
// any command (so never between another command's packets), every step
// journaled and logged, the report as the answer.
#include <utility>

#include "app/controller_unit.h"
#include "vxb/common/format/document_codec.h"
#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/log.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/open_document.h"
#include "vxp/vxp_errno.h"
#include "vxp/zorbel.h"

namespace Zorbel {

namespace {

// Reports kept for resends by Idempotency-Key.
constexpr std::size_t KEPT_RECOVERIES = 32;

// Each step through the command core, on the unit's exchange and journal.
class UnitRunner final : public VXP::Recovery::CommandRunner {
 public:
  // Holds references only, so the runner must not outlive the unit, Name or Client. RunRecovery
  // keeps it on its own stack for exactly that reason.
  UnitRunner(VXP::VardexPacketProtocol& Protocol, VXP::Zorbel::AnswerJournal* Journal,
             const std::string& Name, const std::string& Client, VXB::Debug::Debugger& Debugger,
             OpenDocumentTracker& Document)
      : protocol_(Protocol),
        journal_(Journal),
        name_(Name),
        client_(Client),
        debugger_(Debugger),
        document_(Document) {}

  // Each step is sent through RunPacket, so it goes through the same exchange and journal as an
  // ordinary command. The answer fields are then copied into the Step the procedure reads.
  void Run(VXP::Recovery::Step& Out) override {
    VXP::Zorbel::CommandAnswer a;
    VXP::Zorbel::RunPacket(Out.Request, protocol_, journal_, client_.c_str(), &debugger_, a);
    Out.Answered = a.Answered;
    Out.Busy = a.Busy;
    Out.Answer = a.Reply;
    Out.PrinterStatus = a.PrinterStatusWord;
    Out.FiscalStatus = a.FiscalStatusWord;
    Out.Failure = a.Error;
    // Feeding every step to the tracker keeps its view of the open document current, including for
    // commands the recovery itself sent.
    document_.Observe(a, client_);
    // ToString may give null for a code with no name, which is logged as "?".
    const char* command = VXP::Argentina::RG3561::ToString(
        static_cast<VXP::Argentina::RG3561::Comandos>(Out.Request.GetCommand()));
    VXB::Log::Write(
        "Controlador %s: documento abierto: %s %s (%04X %04X)", name_.c_str(),
        command != nullptr ? command : "?", a.Answered ? "respondido" : a.Error.Description,
        static_cast<unsigned>(a.PrinterStatusWord), static_cast<unsigned>(a.FiscalStatusWord));
  }

 private:
  VXP::VardexPacketProtocol& protocol_;
  VXP::Zorbel::AnswerJournal* journal_;
  const std::string& name_;
  const std::string& client_;
  VXB::Debug::Debugger& debugger_;
  OpenDocumentTracker& document_;
};

// The report, or the error document of the thread's error record, as JSON.
std::string Document(const VXP::Recovery::Report* Report) {
  VXB::Driver::StringSink sink;
  auto codec = VXB::GenericDataFormat::MakeCodec(
      VXB::MIME::JSON, static_cast<VXB::Driver::Generic*>(nullptr), &sink);
  // When Report is null, the document is built from the thread's current error record, so the
  // caller must set that error first, as the key check below does.
  VXB::Error::Push();
  if (Report != nullptr)
    VXP::Recovery::WriteReport(codec->GetWriter(), *Report);
  else
    VXP::Zorbel::WriteLastError(codec->GetWriter(), nullptr, VXB::Error::GetCurrent(), 0);
  codec->Flush();
  VXB::Error::Pop();
  return sink.Text();
}

}  // namespace

void ControllerUnit::RunRecovery(ControllerJob& Job) {
  VXP::Zorbel::CommandAnswer answer;
  answer.ContentType = VXB::MIME::JSON;
  answer.Charset = VXB::ASCII::UTF8;
  // Checked before the replay lookup, so a malformed or over-long key is answered 400 and never
  // matches a stored report.
  if (Job.HasKey && (Job.KeyTooLong || !VXP::Zorbel::ValidIdempotencyKey(Job.Key))) {
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_SYNTAX_ERROR,
                               "Idempotency-Key inv\xA0lida (1 a %u caracteres visibles)",
                               static_cast<unsigned>(VXP::Zorbel::MAX_IDEMPOTENCY_KEY));
    answer.Status = 400;
    answer.Error = VXB::Error::GetCurrent();
    answer.Document = Document(nullptr);
    if (Job.Done) Job.Done(answer, JobEnd::ANSWERED);
    return;
  }
  if (Job.HasKey) {
    // A linear search over at most KEPT_RECOVERIES entries. A match resends the stored document
    // without contacting the controller.
    for (const auto& [key, report] : recoveries_) {
      if (key != Job.Key) continue;
      answer.Replayed = true;
      answer.Document = report;
      if (Job.Done) Job.Done(answer, JobEnd::ANSWERED);
      return;
    }
  }
  // The debugger's ID becomes the requested page for the steps that follow.
  debugger_.SetID("%s", Job.Page.c_str());
  UnitRunner runner(protocol_, journal_.get(), params_.Name, Job.Client, debugger_, document_);
  const VXP::Recovery::Report report = VXP::Recovery::Recover(runner);
  VXB::Log::Write("Controlador %s: documento abierto: %s", params_.Name.c_str(),
                  VXP::Recovery::ToString(report.Result));
  answer.Document = Document(&report);
  // Sent is true only when the procedure issued at least one step.
  answer.Sent = !report.Steps.empty();
  if (Job.HasKey) {
    recoveries_.emplace_back(Job.Key, answer.Document);
    // The 33rd stored report evicts the oldest, so only the latest 32 keys can be replayed.
    if (recoveries_.size() > KEPT_RECOVERIES) recoveries_.pop_front();
  }
  CommandOutcome o;
  o.Command = "RecuperarDocumento";
  o.Reached = answer.Sent;
  if (!report.Recovered()) o.Error = VXP::Recovery::ToString(report.Result);
  // Printer and fiscal status are recorded only when the last step got an answer.
  if (!report.Steps.empty() && report.Steps.back().Answered) {
    o.HasStatus = true;
    o.Printer = report.Steps.back().PrinterStatus;
    o.Fiscal = report.Steps.back().FiscalStatus;
  }
  // Measured from submission, so the recorded duration includes time spent waiting in the queue.
  o.Duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - Job.Submitted);
  status_.Record(o, Live());
  if (Job.Done) Job.Done(answer, JobEnd::ANSWERED);
}

}  // namespace Zorbel
