/*
 * RunRecover parses the words, puts a SignalWatcher over an Interruption and calls Recover.
 * Recover opens the port, optionally layers a byte trace over it, configures the packet protocol
 * and hands a ProtocolRunner to VXP::Recovery::Recover, which chooses the commands. Each command
 * passes through ProtocolRunner::Run, which sends it and copies the answer and status words into
 * the step. The report is printed as one JSON document.
 */
#include "zorbel_cli/recover.h"

#include <iostream>
#include <string_view>

#include "common/tool_support.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/error.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/vxp_errno.h"
#include "zorbel_cli/document_formats.h"

namespace ZorbelCli {

const char* const kRecoverHelp =
    "usage: zorbel-cli recover --port PORT [--baud N] [--trace]\n"
    "\n"
    "Gets a fiscal controller left with a document open (the till stopped\n"
    "between an item and the payment, a cable pulled) back to taking sales,\n"
    "without the bridge: asks its status (ConsultarEstado); when a document is\n"
    "open, sends the one command that ends it by its type: Cancelar voids a\n"
    "fiscal document (invoice, note, receipt, ticket), CerrarDocumento closes a\n"
    "non-fiscal one; then asks the status again. When the controller refuses,\n"
    "its reason is asked too (ConsultarUltimoError); nothing else is sent.\n"
    "With nothing open only the status is asked.\n"
    "\n"
    "Standard output gets one JSON document (UTF-8): RecuperarDocumento with\n"
    "Resultado (NadaAbierto, DocumentoCancelado, DocumentoCerrado,\n"
    "ComandoRechazado, DocumentoSigueAbierto, ControladorOcupado,\n"
    "SinRespuesta), the state before and after (Antes, Despues), the command\n"
    "chosen (Accion) and every command sent with its answer (Comandos).\n"
    "\n"
    "PORT and --baud as for send-raw (8 data bits, no parity, one stop bit,\n"
    "default 9600). --trace (or --verbose) shows every byte sent (\"> \") and\n"
    "received (\"< \") on standard error, each command after a line \"# Name\".\n"
    "\n"
    "Exit status: 0 no document is open any more (or none was); 1 the\n"
    "controller refused, did not answer or still has a document open (the\n"
    "report is printed), or the port could not be opened (one line SYMBOL:\n"
    "description: context on standard error); 2 the command line cannot be\n"
    "used.\n";

// Out is filled in place. --help stops at once and returns true even if later words are bad. A
// repeated --port or --baud replaces the earlier value. When the speed check fails, Out.Baud has
// already been written.
bool ParseRecover(int argc, const char* const* argv, RecoverRequest& Out, bool& Help,
                  std::string& Error) {
  Help = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word(argv[i]);
    if (word == "--help" || word == "-h") {
      Help = true;
      return true;
    }
    if (word == "--trace" || word == "--verbose") {
      Out.Trace = true;
      continue;
    }
    if (word != "--port" && word != "--baud") {
      Error = std::string("unknown option or operand: ") + argv[i];
      return false;
    }
    if (i + 1 >= argc) {
      Error = std::string("missing value for ") + argv[i];
      return false;
    }
    const char* value = argv[++i];
    if (word == "--port") {
      Out.Port = value;
      continue;
    }
    VXB::SerialPort::BaudRates rate;
    if (!ZorbelTools::ParseUnsigned(value, Out.Baud) ||
        !VXB::SerialPort::GetBaudRate(static_cast<double>(Out.Baud), rate)) {
      Error = std::string("unsupported speed: ") + value;
      return false;
    }
  }
  if (Out.Port.empty()) {
    Error = "--port is missing";
    return false;
  }
  return true;
}

// When Stop has fired, a PROTOCOL_ABORTED error is recorded instead of sending, so the step reads
// as unanswered. The trace is flushed after every command, answered or not. Busy, Answer and the
// status words are copied only from a successful exchange.
void ProtocolRunner::Run(VXP::Recovery::Step& Out) {
  const auto command = static_cast<VXP::Argentina::RG3561::Comandos>(Out.Request.GetCommand());
  if (trace_ != nullptr) {
    *trace_ << "# " << VXP::Argentina::RG3561::ToStringOrCode(command) << "\n";
    trace_->flush();
  }
  bool ok = false;
  if (stop_ != nullptr && stop_->Fired()) {
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_ABORTED, "SendCommand");
  } else {
    ok = protocol_.SendCommand(Out.Request);
  }
  if (flush_ != nullptr) flush_->Flush();
  Out.Answered = ok;
  if (!ok) {
    Out.Failure = VXB::Error::GetCurrent();
    return;
  }
  Out.Busy = protocol_.IsBusy();
  Out.Answer = protocol_.GetAnswer();
  Out.PrinterStatus = protocol_.GetPrinterStatusWord();
  Out.FiscalStatus = protocol_.GetFiscalStatusWord();
}

// An empty result means the writer could not be made or WriteReport failed; Recover then prints
// the current error.
std::string ReportJson(const VXP::Recovery::Report& Report) {
  VXB::Driver::StringSink sink;
  std::unique_ptr<DocumentWriter> writer = MakeDocumentWriter(DocumentFormat::JSON, &sink);
  if (writer == nullptr || !VXP::Recovery::WriteReport(writer->Tokens(), Report)) return "";
  return sink.Text() + "\n";
}

int Recover(const RecoverRequest& Request, std::ostream& Out, std::ostream& Err,
            Interruption* Stop) {
  VXB::SerialPort port;
  if (!OpenControllerPort(port, Request.Port, Request.Baud)) {
    WriteFailure(Err);
    return 1;
  }
  TraceDriver trace(port, Err);
  // With --trace the protocol talks through TraceDriver, which was built over port, so the same
  // port carries the bytes either way.
  VXB::Driver::Generic& line = Request.Trace ? static_cast<VXB::Driver::Generic&>(trace) : port;
  VXP::VardexPacketProtocol protocol(true);
  protocol.Configure(Request.Retries, Request.Timeout);
  protocol.SetDriver(&line);
  // Stop is attached only while recovery runs and is detached before the protocol's driver is
  // removed.
  if (Stop != nullptr) Stop->Attach(&protocol, &port);
  ProtocolRunner runner(protocol, Request.Trace ? &Err : nullptr, Request.Trace ? &trace : nullptr,
                        Stop);
  const VXP::Recovery::Report report = VXP::Recovery::Recover(runner);
  if (Stop != nullptr) Stop->Detach();
  protocol.RemoveDriver();
  const std::string json = ReportJson(report);
  if (json.empty()) {
    WriteFailure(Err);
    return 1;
  }
  Out << json;
  Out.flush();
  // Exit 0 needs both a recovered controller and an output stream still good. A refusal or a
  // document left open prints the report and still gives 1.
  return report.Recovered() && Out.good() ? 0 : 1;
}

int RunRecover(int argc, const char* const* argv) {
  RecoverRequest request;
  bool help = false;
  std::string error;
  if (!ParseRecover(argc, argv, request, help, error)) {
    std::cerr << "zorbel-cli recover: " << error << " (try --help)\n";
    return 2;
  }
  if (help) {
    std::cout << kRecoverHelp;
    return 0;
  }
  // The watcher is built over stop and lives until Recover returns.
  Interruption stop;
  SignalWatcher watcher(stop);
  return Recover(request, std::cout, std::cerr, &stop);
}

}  // namespace ZorbelCli
