// `zorbel-cli recover`: gets a controller left with a document open back
// to taking sales, without the bridge (vxp/open_document.h): asks the
// status; when a document is open, sends the one command that ends it by
// its type (Cancelar for a fiscal document, CerrarDocumento for a
// non-fiscal one); asks the status again; prints the report as a JSON
// document (UTF-8) on standard output: every command sent, its answer and
// the state before and after.
//
// With --trace every byte sent ("> ") and received ("< ") is shown on
// standard error as send-raw shows it, each command introduced by a line
// "# Name".
//
// Exit status: 0 when no document is open any more (or none was); 1 when
// the controller refused, did not answer or still has a document open (the
// report is printed all the same), or the port could not be opened (one
// failure line on standard error); 2 for a command line that cannot be
// used.
//
// Thread safety: as send_raw.h.
#ifndef TOOLS_ZORBEL_CLI_RECOVER_H_
#define TOOLS_ZORBEL_CLI_RECOVER_H_

#include <ostream>
#include <string>

#include "vxp/open_document.h"
#include "vxp/vardex_packet_protocol.h"
#include "zorbel_cli/send_raw.h"
#include "zorbel_cli/trace_driver.h"

namespace ZorbelCli {

struct RecoverRequest {
  std::string Port;
  unsigned Baud = 9600;
  unsigned Retries = 3;
  unsigned Timeout = 2000;  // milliseconds
  bool Trace = false;
};

extern const char* const kRecoverHelp;

// Reads the words after "recover". False with Error set (one line) when
// they cannot be used; Help set for --help.
bool ParseRecover(int argc, const char* const* argv, RecoverRequest& Out, bool& Help,
                  std::string& Error);

// Runs each command over a packet protocol with its driver attached. Trace,
// when given, gets a line "# Name" before each command and is flushed
// after it (Flush). Stop, when given and fired, refuses the command.
class ProtocolRunner : public VXP::Recovery::CommandRunner {
 public:
  ProtocolRunner(VXP::VardexPacketProtocol& Protocol, std::ostream* Trace, TraceDriver* Flush,
                 const Interruption* Stop)
      : protocol_(Protocol), trace_(Trace), flush_(Flush), stop_(Stop) {}
  void Run(VXP::Recovery::Step& Out) override;

 private:
  VXP::VardexPacketProtocol& protocol_;
  std::ostream* trace_;
  TraceDriver* flush_;
  const Interruption* stop_;
};

// The report as JSON, with a line end.
std::string ReportJson(const VXP::Recovery::Report& Report);

// Opens the port, recovers, prints; the process exit status.
int Recover(const RecoverRequest& Request, std::ostream& Out, std::ostream& Err,
            Interruption* Stop = nullptr);

// The subcommand: args are the words after "recover".
int RunRecover(int argc, const char* const* argv);

}  // namespace ZorbelCli

#endif  // TOOLS_ZORBEL_CLI_RECOVER_H_
