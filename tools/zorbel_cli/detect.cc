/*
 * Implements the detect subcommand, which looks for fiscal controllers on serial ports without
 * sending anything that prints or changes state. RunDetect parses the command line and hands the
 * request to Detect. Detect chooses the ports, either the system list or the named ones, and
 * DetectOn probes each one in turn through ProbePort. ProbePort opens the port in probe mode and
 * calls TrySpeed for each speed from DetectSpeeds. TrySpeed sends the status query and, on an
 * answer, the version query. Each result becomes a tab-separated ReportLine and, with --config, a
 * Controller element. One Interruption is passed all the way down so Ctrl-C can stop a query in
 * progress or the loop between ports.
 */
#include "zorbel_cli/detect.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <set>

#include "common/tool_support.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/text/charset.h"
#include "vxp/argentina/code_table.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/vardex_data_container.h"
#include "vxp/vxp_errno.h"

namespace ZorbelCli {

// The exit statuses listed here are the ones DetectOn and RunDetect return.
const char* const kDetectHelp =
    "usage: zorbel-cli detect [--ports LIST] [--config]\n"
    "\n"
    "Looks for fiscal controllers on the serial ports: on Linux the\n"
    "/dev/ttyS* with a UART behind them, /dev/ttyUSB* and /dev/ttyACM*; on\n"
    "Windows the COM ports the system lists; or the ports of LIST, separated\n"
    "by commas (names as send-raw takes them). A port the system console is\n"
    "on is not probed unless LIST names it.\n"
    "\n"
    "Each port is asked the status (ConsultarEstado) once at each speed, 400\n"
    "ms each, 8 data bits, no parity, one stop bit, in this order: 9600, the\n"
    "speed controllers leave the factory with; then 19200, 38400, 57600 and\n"
    "115200, since a controller's speed (CambiarVelocidadPuerto) is mostly\n"
    "changed to go faster; then 4800, 2400 and 1200, rare and the slowest to\n"
    "try. At the first speed that answers, the version (ConsultarVersion) is\n"
    "asked. Nothing else is sent: nothing that prints or changes the\n"
    "controller's state. A port another program holds (a running bridge) is\n"
    "reported busy and left alone. A silent port takes about 3 seconds.\n"
    "\n"
    "One line per port, tab-separated UTF-8:\n"
    "  PORT  encontrado     SPEED  PRINTER  FISCAL  VERSION...\n"
    "  PORT  ocupado        reason\n"
    "  PORT  sin-respuesta  reason\n"
    "  PORT  sin-permiso, no-existe, no-es-serie, consola or falla, reason\n"
    "SPEED in bits per second, PRINTER and FISCAL the status words (four\n"
    "hexadecimal digits), then the version answer's fields (Version, Marca,\n"
    "NombreProducto, VersionMotor, FechaFirmware, VersionProtocolo), or \"-\".\n"
    "\n"
    "--config prints instead, on standard output, one <Controller> element\n"
    "per controller found (Name, SerialPort, BaudRate) to paste into the\n"
    "configuration; the lines above then go to standard error.\n"
    "\n"
    "Exit status: 0 a controller was found; 1 none was, or the search was\n"
    "interrupted (Ctrl-C); 2 the command line cannot be used.\n";

namespace {

namespace RG3561 = VXP::Argentina::RG3561;
using OpenResult = VXB::SerialPort::OpenResult;

// Tried first by DetectSpeeds and used there as the pivot between faster and slower speeds.
constexpr unsigned kFactorySpeed = 9600;
// Upper bound on generated controller names; ControllerElements cuts the base so that a numeric
// suffix still fits.
constexpr std::size_t kMaxName = 32;
// Bytes left on the line by an earlier speed are discarded, this many reads
// at most, so that a line that keeps talking cannot hold the probe.
constexpr unsigned kMaxDrainReads = 16;

struct OutcomeRow {
  ProbeOutcome Outcome;
  const char* Word;
};

// Words printed in the second column of each report line; WordOf falls back to "falla" for an
// outcome missing here.
constexpr OutcomeRow kOutcomes[] = {
    {ProbeOutcome::FOUND, "encontrado"},        {ProbeOutcome::BUSY, "ocupado"},
    {ProbeOutcome::NO_ANSWER, "sin-respuesta"}, {ProbeOutcome::DENIED, "sin-permiso"},
    {ProbeOutcome::NOT_FOUND, "no-existe"},     {ProbeOutcome::NOT_SERIAL, "no-es-serie"},
    {ProbeOutcome::CONSOLE, "consola"},         {ProbeOutcome::FAILED, "falla"},
};

struct OpenRow {
  OpenResult Result;
  ProbeOutcome Outcome;
};

// Only these four open results have their own outcome; OutcomeOf turns any other result into
// FAILED.
constexpr OpenRow kOpenOutcomes[] = {
    {OpenResult::BUSY, ProbeOutcome::BUSY},
    {OpenResult::DENIED, ProbeOutcome::DENIED},
    {OpenResult::NOT_FOUND, ProbeOutcome::NOT_FOUND},
    {OpenResult::NOT_SERIAL, ProbeOutcome::NOT_SERIAL},
};

const char* WordOf(ProbeOutcome o) {
  for (const OutcomeRow& r : kOutcomes) {
    if (r.Outcome == o) return r.Word;
  }
  return "falla";
}

ProbeOutcome OutcomeOf(OpenResult r) {
  for (const OpenRow& row : kOpenOutcomes) {
    if (row.Result == r) return row.Outcome;
  }
  return ProbeOutcome::FAILED;
}

// Context of the last recorded error made printable for the terminal, or empty when no error is
// recorded.
std::string LastContext() {
  const VXB::Error::ErrInfo* e = VXB::Error::GetLastError();
  return e != nullptr ? ZorbelTools::ToTerminal(e->Context) : std::string();
}

// NO_CURRENT_ERROR stands in when nothing is recorded, so callers can compare without a null
// check.
VXB::Error::ErrNo LastErrNo() {
  const VXB::Error::ErrInfo* e = VXB::Error::GetLastError();
  return e != nullptr ? e->Error : VXB::Error::NO_CURRENT_ERROR;
}

// A failure of the port itself (it went away, an I/O error), as opposed
// to a controller that did not answer at this speed.
bool PortFailed(VXB::Error::ErrNo e) {
  // Treats every error from IO_READ_ERROR through IO_OPERATION_ERROR as a port failure. A timeout
  // is left out because silence at a wrong speed shows up as a timeout.
  return e >= VXB::Error::IO_READ_ERROR && e <= VXB::Error::IO_OPERATION_ERROR &&
         e != VXB::Error::IO_TIMEOUT_ERROR;
}

// Up to 16 reads of 256 bytes, 4096 bytes at most. A read with timeout 0 that returns nothing also
// ends the loop.
void Drain(VXB::SerialPort& Port) {
  VXB::Byte junk[256];
  for (unsigned n = 0; n < kMaxDrainReads && Port.Peek() > 0; ++n) {
    if (Port.ReadBuffer(junk, sizeof junk, 0) == 0) break;
  }
}

// One query without fields; true when it was answered.
bool Ask(VXP::VardexPacketProtocol& Protocol, VXB::Byte Command) {
  VXP::VardexDataContainer query(Command);
  query.SetEncoding(VXB::ASCII::CP437);
  return Protocol.SendCommand(query);
}

// Replaces Fields with a copy of every field of the last answer, so nothing from an earlier answer
// remains.
void TakeAnswer(const VXP::VardexPacketProtocol& Protocol, std::vector<std::string>& Fields) {
  const VXP::VardexDataContainer& answer = Protocol.GetAnswer();
  Fields.clear();
  for (unsigned n = 0; n < answer.GetNumberOfFields(); ++n) Fields.emplace_back(answer.GetField(n));
}

// ANSWERED ends the probe as found; SILENT moves on to the next speed; STOPPED ends the probe as a
// failure.
enum class Attempt { ANSWERED, SILENT, STOPPED };

// The status query at one speed, then the version query when it answered.
Attempt TrySpeed(VXB::SerialPort& Port, unsigned Baud, unsigned Timeout, Interruption* Stop,
                 ProbeReport& Report) {
  // A line that cannot be set up ends the whole port, not just this speed.
  if (!SetControllerLine(Port, Baud)) {
    Report.Reason = ZorbelTools::FailureLine();
    return Attempt::STOPPED;
  }
  Drain(Port);
  // A fresh protocol for each speed, so no framing state carries over from the speed before.
  VXP::VardexPacketProtocol protocol(true);
  protocol.Configure(1, Timeout);
  protocol.SetDriver(&Port);
  // Attached so an interruption can reach the protocol and port during a query; it is detached
  // again before the protocol goes out of scope.
  if (Stop != nullptr) Stop->Attach(&protocol, &Port);
  Attempt result = Attempt::SILENT;
  // Checked after attaching, so an interruption that came before the attach is not missed.
  if (Stop != nullptr && Stop->Fired()) {
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_ABORTED, "detect");
    result = Attempt::STOPPED;
  } else if (Ask(protocol, RG3561::CMD_CONSULTAR_ESTADO)) {
    result = Attempt::ANSWERED;
    Report.Baud = Baud;
    Report.PrinterStatus = protocol.GetPrinterStatusWord();
    Report.FiscalStatus = protocol.GetFiscalStatusWord();
    // A controller busy with its work has the status query in hand; it
    // tells its version once it is free.
    if (!protocol.IsBusy() && Ask(protocol, RG3561::CMD_CONSULTAR_VERSION) && !protocol.IsBusy())
      TakeAnswer(protocol, Report.Version);
  } else if (LastErrNo() == VXP::Error::PROTOCOL_ABORTED || PortFailed(LastErrNo())) {
    result = Attempt::STOPPED;
  }
  // Gives a stopped probe a reason when none was set.
  if (result == Attempt::STOPPED && Report.Reason.empty())
    Report.Reason = ZorbelTools::FailureLine();
  if (Stop != nullptr) Stop->Detach();
  protocol.RemoveDriver();
  return result;
}

// Speeds joined with single spaces, e.g. {9600, 19200} gives "9600 19200".
std::string SpeedList() {
  std::string list;
  for (unsigned bps : DetectSpeeds()) list += (list.empty() ? "" : " ") + std::to_string(bps);
  return list;
}

// Each character whose XML entity GetEscape knows is written as that entity; all others are copied
// as they are.
void AppendEscaped(std::string& Out, std::string_view Text) {
  for (char c : Text) {
    const char* escape = VXB::ASCII::GetEscape(c, VXB::ASCII::XML_ENTITIES);
    if (escape != nullptr) {
      Out += escape;
    } else {
      Out += c;
    }
  }
}

}  // namespace

// Reads the "Baudios" code table and skips values SerialPort cannot map. 9600 goes first when the
// table has it or when there is no table; then faster speeds rise and slower speeds fall. Table
// {1200, 4800, 9600, 19200, 2400} gives 9600, 19200, 4800, 2400, 1200. A table without 9600 never
// tries it, and a missing table tries only 9600.
std::vector<unsigned> DetectSpeeds() {
  std::vector<unsigned> faster, slower;
  const RG3561::CodeTable* table = RG3561::FindCodeTable("Baudios");
  bool factory = false;
  if (table != nullptr) {
    for (const RG3561::CodeEntry& e : table->Codes) {
      VXB::SerialPort::BaudRates rate;
      if (!VXB::SerialPort::GetBaudRate(static_cast<double>(e.Value), rate)) continue;
      if (e.Value == kFactorySpeed) {
        factory = true;
      } else {
        (e.Value > kFactorySpeed ? faster : slower).push_back(e.Value);
      }
    }
  }
  std::vector<unsigned> speeds;
  if (factory || table == nullptr) speeds.push_back(kFactorySpeed);
  std::sort(faster.begin(), faster.end());
  std::sort(slower.rbegin(), slower.rend());
  speeds.insert(speeds.end(), faster.begin(), faster.end());
  speeds.insert(speeds.end(), slower.begin(), slower.end());
  return speeds;
}

ProbeReport ProbePort(const std::string& Port, unsigned Timeout, Interruption* Stop) {
  ProbeReport report;
  report.Port = Port;
  VXB::SerialPort port;
  // Any result other than OPENED returns at once with the mapped outcome and the error context as
  // reason.
  const OpenResult opened = port.TryOpen(Port.c_str(), VXB::SerialPort::OpenMode::PROBE);
  if (opened != OpenResult::OPENED) {
    report.Outcome = OutcomeOf(opened);
    report.Reason = LastContext();
    return report;
  }
  // The first speed that answers ends the search; a stop keeps the reason TrySpeed recorded.
  for (unsigned bps : DetectSpeeds()) {
    switch (TrySpeed(port, bps, Timeout, Stop, report)) {
      case Attempt::ANSWERED:
        report.Outcome = ProbeOutcome::FOUND;
        return report;
      case Attempt::STOPPED:
        report.Outcome = ProbeOutcome::FAILED;
        return report;
      case Attempt::SILENT:
        break;
    }
  }
  report.Outcome = ProbeOutcome::NO_ANSWER;
  // The reason names every speed that was tried.
  report.Reason = "ninguna respuesta a " + SpeedList() + " bps";
  return report;
}

// Ports not found get only the word and reason. Found ones add the speed in decimal and both
// status words as four uppercase hex digits (0x600 gives "0600"), then the version fields, or "-"
// when there are none.
std::string ReportLine(const ProbeReport& Report) {
  std::string line = Report.Port + "\t" + WordOf(Report.Outcome);
  if (Report.Outcome != ProbeOutcome::FOUND) return line + "\t" + Report.Reason + "\n";
  char words[48];
  std::snprintf(words, sizeof words, "\t%u\t%04X\t%04X", Report.Baud,
                static_cast<unsigned>(Report.PrinterStatus),
                static_cast<unsigned>(Report.FiscalStatus));
  line += words;
  if (Report.Version.empty()) return line + "\t-\n";
  for (const std::string& field : Report.Version) line += "\t" + ZorbelTools::ToTerminal(field);
  return line + "\n";
}

// Takes the last path part; when that starts with a digit and a folder precedes it, the folder is
// prefixed, so "/dev/pts/3" gives "pts3" and "/dev/ttyUSB0" gives "ttyUSB0". Any character other
// than a letter, digit, '-' or '_' becomes '_'; the result is cut at 32 characters, and an empty
// result becomes "controlador".
std::string ControllerName(std::string_view Port) {
  const std::size_t cut = Port.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? Port : Port.substr(cut + 1);
  std::string raw(last);
  if (!last.empty() && last[0] >= '0' && last[0] <= '9' && cut != std::string_view::npos) {
    // A bare number (/dev/pts/3): the folder says what kind of line it is.
    const std::string_view before = Port.substr(0, cut);
    const std::size_t parent = before.find_last_of("/\\");
    raw = std::string(parent == std::string_view::npos ? before : before.substr(parent + 1)) + raw;
  }
  std::string name;
  for (char c : raw) {
    if (name.size() == kMaxName) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    name += plain ? c : '_';
  }
  return name.empty() ? "controlador" : name;
}

// Only found ports produce elements. A repeated name gets "-2", "-3" and so on, with the base cut
// so the whole name stays within kMaxName. The name needs no escaping because it holds only plain
// characters, but the port text is escaped.
std::string ControllerElements(const std::vector<ProbeReport>& Reports) {
  std::set<std::string> taken;
  std::string out;
  for (const ProbeReport& r : Reports) {
    if (r.Outcome != ProbeOutcome::FOUND) continue;
    const std::string base = ControllerName(r.Port);
    std::string name = base;
    for (unsigned n = 2; taken.count(name) != 0; ++n) {
      const std::string suffix = "-" + std::to_string(n);
      name = base.substr(0, kMaxName - suffix.size()) + suffix;
    }
    taken.insert(name);
    out += "<Controller><Name>" + name + "</Name><SerialPort>";
    AppendEscaped(out, r.Port);
    out += "</SerialPort><BaudRate>" + std::to_string(r.Baud) + "</BaudRate></Controller>\n";
  }
  return out;
}

// The words start at the first option. Out is only added to, never reset, so the caller's defaults
// for fields not named remain. --help returns at once and leaves later words unchecked. --ports
// may repeat, and a name already listed is skipped.
bool ParseDetect(int argc, const char* const* argv, DetectRequest& Out, bool& Help,
                 std::string& Error) {
  Help = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word(argv[i]);
    if (word == "--help" || word == "-h") {
      Help = true;
      return true;
    }
    if (word == "--config") {
      Out.Config = true;
      continue;
    }
    if (word != "--ports") {
      Error = std::string("unknown option or operand: ") + argv[i];
      return false;
    }
    if (i + 1 >= argc) {
      Error = "missing value for --ports";
      return false;
    }
    std::string_view list(argv[++i]);
    while (true) {
      const std::size_t comma = list.find(',');
      const std::string_view name = list.substr(0, comma);
      // An empty entry, as from "a,,b" or a trailing comma, is refused along with any name longer
      // than MAX_DEVICE_NAME.
      if (name.empty() || name.size() > VXB::SerialPort::MAX_DEVICE_NAME) {
        Error = "--ports: an empty or overlong port name";
        return false;
      }
      if (std::find(Out.Ports.begin(), Out.Ports.end(), name) == Out.Ports.end())
        Out.Ports.emplace_back(name);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return true;
}

std::vector<VXB::SerialPort::PresentPort> PortsToProbe(const DetectRequest& Request) {
  // Named ports are marked as not being the console, so they are probed even if the console is on
  // one.
  if (Request.Ports.empty()) return VXB::SerialPort::ListPorts();
  std::vector<VXB::SerialPort::PresentPort> ports;
  for (const std::string& p : Request.Ports) ports.push_back({p, false});
  return ports;
}

int Detect(const DetectRequest& Request, std::ostream& Out, std::ostream& Err, Interruption* Stop) {
  return DetectOn(PortsToProbe(Request), Request, Out, Err, Stop);
}

int DetectOn(const std::vector<VXB::SerialPort::PresentPort>& Ports, const DetectRequest& Request,
             std::ostream& Out, std::ostream& Err, Interruption* Stop) {
  if (Ports.empty()) {
    Err << "zorbel-cli detect: no hay puertos serie\n";
    return 1;
  }
  // With --config the status lines go to Err, so that Out holds only the elements.
  std::ostream& lines = Request.Config ? Err : Out;
  std::vector<ProbeReport> reports;
  bool found = false;
  for (const VXB::SerialPort::PresentPort& p : Ports) {
    // Checked before each port; a port already probed still has its line written.
    if (Stop != nullptr && Stop->Fired()) break;
    ProbeReport r;
    if (p.Console) {
      r.Port = p.Name;
      r.Outcome = ProbeOutcome::CONSOLE;
      r.Reason = "consola del sistema: no se prueba sin --ports";
    } else {
      r = ProbePort(p.Name, Request.Timeout, Stop);
    }
    found = found || r.Outcome == ProbeOutcome::FOUND;
    lines << ReportLine(r);
    // Flushed per port so each line appears as soon as its probe ends rather than at the end of
    // the run.
    lines.flush();
    reports.push_back(std::move(r));
  }
  if (Request.Config) {
    Out << ControllerElements(reports);
    Out.flush();
  }
  const bool interrupted = Stop != nullptr && Stop->Fired();
  // 0 only when a controller was found, nothing interrupted the run and Out is still good.
  return found && !interrupted && Out.good() ? 0 : 1;
}

int RunDetect(int argc, const char* const* argv) {
  DetectRequest request;
  bool help = false;
  std::string error;
  if (!ParseDetect(argc, argv, request, help, error)) {
    std::cerr << "zorbel-cli detect: " << error << " (try --help)\n";
    return 2;
  }
  if (help) {
    std::cout << kDetectHelp;
    return 0;
  }
  Interruption stop;
  // The watcher lives for the whole run and fires stop on Ctrl-C, which Detect checks between
  // ports and during queries.
  SignalWatcher watcher(stop);
  return Detect(request, std::cout, std::cerr, &stop);
}

}  // namespace ZorbelCli
