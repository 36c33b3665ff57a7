/*
 * Implements the send-raw subcommand. It parses the words after "send-raw" into a SendRawRequest
 * and checks that every field and the framed packet fit before the port is opened. It then opens
 * the controller line at 8 data bits, no parity, one stop bit and no flow control, and sends one
 * command through the packet protocol, optionally through a TraceDriver that echoes the bytes to
 * the error stream. The answer is printed as tab-separated lines. Interruption and SignalWatcher
 * together let SIGINT or SIGTERM abort the exchange: the handler only sets a flag, a watcher
 * thread polls that flag and calls Fire, and Fire aborts whatever protocol and port are attached
 * at that moment.
 */
#include "zorbel_cli/send_raw.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <thread>

#include "common/tool_support.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/text/charset.h"
#include "vxb/common/text/fields.h"
#include "vxp/vardex_data_container.h"
#include "vxp/vxp_errno.h"
#include "zorbel_cli/trace_driver.h"

namespace ZorbelCli {

const char* const kSendRawHelp =
    "usage: zorbel-cli send-raw --port PORT [--baud N] [--sequence S] [--trace]\n"
    "                           COMMAND_HEX [FIELD ...]\n"
    "\n"
    "Sends one command to the fiscal controller on PORT (8 data bits, no\n"
    "parity, one stop bit, N bits per second, default 9600) with the packet\n"
    "protocol (busy-state variant, 3 retries, 2000 ms) and prints the answer\n"
    "as tab-separated UTF-8 lines:\n"
    "  command   0x2A        the answer's command byte\n"
    "  sequence  32          the answer's packet number\n"
    "  printer   0000        printer status word\n"
    "  fiscal    0200        fiscal status word\n"
    "  busy      yes|no      answered with the busy-state answer\n"
    "  field     n  text     answer fields after the status words, from 0\n"
    "\n"
    "PORT is a port number in any of the forms COM3, com3, \\\\.\\COM3 or 3\n"
    "(port n is /dev/ttyS<n-1>), or a device path: /dev/ttyUSB0,\n"
    "/dev/ttyACM0, /dev/serial/by-id/..., the path zorbel-emulator prints.\n"
    "COMMAND_HEX is the command byte in hexadecimal (2A or 0x2A); the words\n"
    "after it are the command's fields, in order (an empty word is an empty\n"
    "field). Options may come anywhere; after \"--\" every word is an operand\n"
    "(for a field that begins with \"--\"). A field longer than a packet field\n"
    "holds, or a packet longer than the protocol sends, is refused, never cut.\n"
    "--sequence gives the packet's sequence number (32 to 126); without it\n"
    "the first packet is numbered 32. A controller that has just answered a\n"
    "packet with the same number and content repeats that answer without\n"
    "executing the command again. --trace shows every byte sent (\"> \") and\n"
    "received (\"< \") on standard error.\n"
    "\n"
    "Exit status: 0 the answer was printed; 1 the command failed, was\n"
    "refused before sending, or was interrupted (Ctrl-C, SIGTERM: the port is\n"
    "closed at once), with one line SYMBOL: description: context on standard\n"
    "error; 2 the command line cannot be used.\n";

namespace {

using ZorbelTools::ParseUnsigned;

// A command byte: one or two hexadecimal digits, optionally after 0x. The
// control bytes below 0x20 would break the frame.
bool ParseCommand(std::string_view s, VXB::Byte& command) {
  // The prefix is removed only when something follows it, so "0x2A" becomes "2A" (42), while a
  // bare "0x" is left for ParseUnsigned to judge.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  unsigned value = 0;
  // After the prefix at most two digits may remain, so the value cannot pass 0xFF: "7" parses to
  // 0x07 and is refused by the lower bound, and "1F0" is refused by its length.
  if (s.size() > 2 || !ParseUnsigned(s, value, 16) || value < 0x20) return false;
  command = static_cast<VXB::Byte>(value);
  return true;
}

// Converts a UTF-8 text to the internal set and appends it; false when it
// cannot be converted.
bool AppendConverted(std::string& out, const char* text) {
  // The output buffer is twice the input length plus one; only the n bytes the conversion reports
  // are appended, so the terminator is never copied.
  const std::size_t size = std::strlen(text) * 2 + 1;
  std::string buf(size, '\0');
  const unsigned n =
      VXB::ASCII::FromUTF8(text, buf.data(), static_cast<unsigned>(size), VXB::ASCII::NO_ENTITIES);
  // On failure nothing is appended and out keeps whatever it held before.
  if (n == VXB::ASCII::CONVERSION_FAILED) return false;
  out.append(buf.data(), n);
  return true;
}

// Exactly these options consume the following word as their value; any other "--" word except
// "--", --help and --trace is reported as unknown.
bool TakesValue(std::string_view word) {
  return word == "--port" || word == "--baud" || word == "--sequence";
}

}  // namespace

unsigned MaxFieldSize() { return VXB::Fields::MAX_FIELD; }

unsigned MaxPacketSize() { return VXP::CommunicationsProtocol::MAX_BUFFER; }

// Each field adds one separator byte plus its own length. For example, fields "AB" and "" give 5 +
// CHECKSUM_DIGITS + 3 + 1 bytes. The total is capped at the largest unsigned, so a huge request
// still compares above MaxPacketSize instead of wrapping to a small number.
unsigned FramedSize(const SendRawRequest& Request) {
  // STX, sequence, ESC, command, ETX and the checksum digits.
  std::size_t size = 5 + VXP::VardexFrame::CHECKSUM_DIGITS;
  for (const std::string& f : Request.Fields) size += 1 + f.size();
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(size);
}

// Fields are checked first, so the error names the first oversized field by its index from 0; the
// whole frame is checked only when every field fits.
bool CheckFits(const SendRawRequest& Request) {
  for (std::size_t n = 0; n < Request.Fields.size(); ++n) {
    if (Request.Fields[n].size() > MaxFieldSize()) {
      return VXB::Error::SetWithContext(
          VXP::Error::PROTOCOL_SIZE, "field %u has %zu bytes; at most %u can be sent",
          static_cast<unsigned>(n), Request.Fields[n].size(), MaxFieldSize());
    }
  }
  const unsigned framed = FramedSize(Request);
  if (framed > MaxPacketSize()) {
    return VXB::Error::SetWithContext(VXP::Error::PROTOCOL_SIZE,
                                      "packet of %u bytes; at most %u can be sent", framed,
                                      MaxPacketSize());
  }
  return true;
}

// When Fire has already happened, the objects being attached are aborted at once. An interruption
// that arrives between creating the protocol and attaching it is therefore not lost. Detach passes
// two nulls through the same path.
void Interruption::Attach(VXP::VardexPacketProtocol* Protocol, VXB::Driver::Generic* Port) {
  std::lock_guard<std::mutex> lock(mutex_);
  protocol_ = Protocol;
  port_ = Port;
  if (fired_.load()) {
    if (protocol_ != nullptr) protocol_->Abort();
    if (port_ != nullptr) port_->Abort();
  }
}

// The flag is stored before the lock is taken. Either Attach, which reads the flag under the lock,
// sees it, or this call finds the newly attached objects once Attach releases the lock; in both
// orders the exchange is aborted.
void Interruption::Fire() {
  fired_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  if (protocol_ != nullptr) protocol_->Abort();
  if (port_ != nullptr) port_->Abort();
}

// Words are scanned left to right. --help or -h returns at once without validating the rest, and
// the checks for a missing port or command run only after every word has been read, so a missing
// port is reported before a missing command.
bool ParseSendRaw(int argc, const char* const* argv, SendRawRequest& Out, bool& Help,
                  std::string& Error) {
  Help = false;
  std::vector<const char*> operands;
  bool options_ended = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word(argv[i]);
    // A word is an option only before "--" and only when it begins with "--". A single-dash word
    // such as "-5", or any word after "--", is an operand.
    if (options_ended || word.size() < 2 || word.substr(0, 2) != "--") {
      // "-h" means help only before "--"; after it, "-h" is an ordinary field.
      if (word == "-h" && !options_ended) {
        Help = true;
        return true;
      }
      operands.push_back(argv[i]);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (word == "--help") {
      Help = true;
      return true;
    }
    if (word == "--trace") {
      Out.Trace = true;
      continue;
    }
    if (!TakesValue(word)) {
      Error = std::string("unknown option: ") + argv[i];
      return false;
    }
    if (i + 1 >= argc) {
      Error = std::string("missing value for ") + argv[i];
      return false;
    }
    // The next word is taken as the value even when it begins with "--", so "--port --trace" names
    // a port "--trace".
    const char* value = argv[++i];
    if (word == "--port") {
      Out.Port = value;
    } else if (word == "--baud") {
      // The speed must be one the serial layer's rate table knows; the number itself stays in
      // Out.Baud for OpenControllerPort.
      VXB::SerialPort::BaudRates rate;
      if (!ParseUnsigned(value, Out.Baud) ||
          !VXB::SerialPort::GetBaudRate(static_cast<double>(Out.Baud), rate)) {
        Error = std::string("unsupported speed: ") + value;
        return false;
      }
    } else {
      // The range is not checked here; SetNextSequence judges it when ExchangeRaw runs.
      if (!ParseUnsigned(value, Out.Sequence)) {
        Error = std::string("not a sequence number: ") + value;
        return false;
      }
      Out.HasSequence = true;
    }
  }
  if (Out.Port.empty()) {
    Error = "--port is missing";
    return false;
  }
  if (operands.empty()) {
    Error = "COMMAND_HEX is missing";
    return false;
  }
  if (!ParseCommand(operands[0], Out.Command)) {
    Error = std::string("not a command byte (20 to FF, hexadecimal): ") + operands[0];
    return false;
  }
  // Fields are cleared so that a reused request keeps none of its earlier fields. Each operand is
  // converted to the internal set before the control-byte check, so the check sees the bytes that
  // will actually be sent; an empty operand becomes an empty field.
  Out.Fields.clear();
  for (std::size_t n = 1; n < operands.size(); ++n) {
    std::string field;
    if (!AppendConverted(field, operands[n])) {
      Error = std::string("field cannot be converted: ") + operands[n];
      return false;
    }
    for (char c : field) {
      if (static_cast<unsigned char>(c) < 0x20) {
        Error = "fields cannot hold control characters";
        return false;
      }
    }
    Out.Fields.push_back(std::move(field));
  }
  return true;
}

// The size check comes first so that nothing partial goes out, and the sequence is set before the
// send so the packet carries it. Fields are added through "%s", so a '%' inside a field is sent
// literally.
bool ExchangeRaw(VXP::VardexPacketProtocol& Protocol, const SendRawRequest& Request) {
  if (!CheckFits(Request)) return false;
  if (Request.HasSequence && !Protocol.SetNextSequence(Request.Sequence)) return false;
  VXP::VardexDataContainer data(Request.Command);
  data.SetEncoding(VXB::ASCII::CP437);
  for (const std::string& f : Request.Fields) data.AddField("%s", f.c_str());
  return Protocol.SendCommand(data);
}

bool WriteAnswer(std::ostream& Out, const VXP::VardexPacketProtocol& Protocol) {
  const VXP::VardexDataContainer& answer = Protocol.GetAnswer();
  char head[160];
  std::snprintf(
      head, sizeof head, "command\t0x%02X\nsequence\t%u\nprinter\t%04X\nfiscal\t%04X\nbusy\t%s\n",
      static_cast<unsigned>(answer.GetCommand()), Protocol.GetReceivedSequence(),
      static_cast<unsigned>(Protocol.GetPrinterStatusWord()),
      static_cast<unsigned>(Protocol.GetFiscalStatusWord()), Protocol.IsBusy() ? "yes" : "no");
  // The whole answer is built into one string and written in a single call; the stream's state
  // after the flush decides the exit status.
  std::string text = head;
  const unsigned count = answer.GetNumberOfFields();
  for (unsigned n = 0; n < count; ++n) {
    text +=
        "field\t" + std::to_string(n) + "\t" + ZorbelTools::ToTerminal(answer.GetField(n)) + "\n";
  }
  Out << text;
  Out.flush();
  return Out.good();
}

void WriteFailure(std::ostream& Err) {
  Err << ZorbelTools::FailureLine() << "\n";
  Err.flush();
}

namespace {

// The line every subcommand talks to a controller on; false with
// IO_PARAM_ERROR for a speed the port does not have.
bool ControllerLine(unsigned Baud, VXB::SerialParams& Params) {
  Params.WordLength = VXB::SerialPort::WORD_LENGTH_8;
  Params.Parity = VXB::SerialPort::PARITYMODE_NONE;
  Params.StopBits = VXB::SerialPort::STOP_1;
  // The packet protocol has its own handshake; the line carries every byte.
  Params.FlowControl.Clear();
  // Only the speed varies between callers. GetBaudRate maps bits per second to the port's rate
  // value and fails for a speed the port lacks.
  if (!VXB::SerialPort::GetBaudRate(static_cast<double>(Baud), Params.BaudRate))
    return VXB::Error::SetWithContext(VXB::Error::IO_PARAM_ERROR, "Velocidad %u", Baud);
  return true;
}

}  // namespace

bool OpenControllerPort(VXB::SerialPort& Port, const std::string& Name, unsigned Baud) {
  VXB::SerialParams params;
  // Evaluation stops at the first failure, so an unsupported speed never opens the port.
  return ControllerLine(Baud, params) && Port.Open(Name.c_str()) && Port.SetSerialParams(params);
}

bool SetControllerLine(VXB::SerialPort& Port, unsigned Baud) {
  VXB::SerialParams params;
  return ControllerLine(Baud, params) && Port.SetSerialParams(params);
}

int SendRaw(const SendRawRequest& Request, std::ostream& Out, std::ostream& Err,
            Interruption* Stop) {
  VXB::SerialPort port;
  // Refused before the port is touched: nothing may go out cut.
  if (!CheckFits(Request) || !OpenControllerPort(port, Request.Port, Request.Baud)) {
    WriteFailure(Err);
    return 1;
  }
  TraceDriver trace(port, Err);
  // With --trace the protocol talks to the TraceDriver wrapped around the port, while the
  // interruption aborts the bare port directly.
  VXB::Driver::Generic& line = Request.Trace ? static_cast<VXB::Driver::Generic&>(trace) : port;
  VXP::VardexPacketProtocol protocol(true);
  protocol.Configure(Request.Retries, Request.Timeout);
  protocol.SetDriver(&line);
  // A signal that came before this Attach makes Attach abort at once. The Fired check then skips
  // the exchange altogether and records PROTOCOL_ABORTED, so the failure line names the
  // interruption.
  if (Stop != nullptr) Stop->Attach(&protocol, &port);
  bool ok = false;
  if (Stop != nullptr && Stop->Fired()) {
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_ABORTED, "SendCommand");
  } else {
    ok = ExchangeRaw(protocol, Request);
  }
  // Detach runs before the driver is removed and before the locals are destroyed, so a late Fire
  // cannot reach objects that are going away.
  if (Stop != nullptr) Stop->Detach();
  // The trace is flushed even on failure, so the bytes shown on the error stream come before the
  // failure line.
  trace.Flush();
  protocol.RemoveDriver();
  if (!ok) {
    WriteFailure(Err);
    return 1;
  }
  // When the answer cannot be written to standard output, the status is 1 with no failure line.
  return WriteAnswer(Out, protocol) ? 0 : 1;
}

namespace {

// This flag is the only thing the handler touches. It is never reset, so once a signal arrives the
// watcher fires on every poll until it is destroyed; Fire may safely be repeated.
volatile std::sig_atomic_t g_signalled = 0;

extern "C" void OnStopSignal(int) { g_signalled = 1; }

}  // namespace

// The handlers are installed before the thread starts; the thread is started last, after every
// member it reads has been initialised.
SignalWatcher::SignalWatcher(Interruption& Stop) : stop_(Stop) {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  thread_ = std::thread([this] { Watch(); });
}

// done_ is set under the lock so that the wait predicate cannot miss it. The thread is joined
// before the default handlers are restored.
SignalWatcher::~SignalWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

// The lock is held except while waiting. Each pass fires when the flag is set, then sleeps for up
// to 50 ms or until the destructor sets done_.
void SignalWatcher::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_) {
    if (g_signalled != 0) stop_.Fire();
    wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
  }
}

// Returns 2 for an unusable command line, 0 for help, and otherwise the result of SendRaw. The
// watcher is declared after stop, so it is destroyed first and its thread is joined before the
// Interruption goes away.
int RunSendRaw(int argc, const char* const* argv) {
  SendRawRequest request;
  bool help = false;
  std::string error;
  if (!ParseSendRaw(argc, argv, request, help, error)) {
    std::cerr << "zorbel-cli send-raw: " << error << " (try --help)\n";
    return 2;
  }
  if (help) {
    std::cout << kSendRawHelp;
    return 0;
  }
  Interruption stop;
  SignalWatcher watcher(stop);
  return SendRaw(request, std::cout, std::cerr, &stop);
}

}  // namespace ZorbelCli
