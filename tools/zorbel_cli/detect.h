// `zorbel-cli detect`: looks for fiscal controllers on the machine's serial
// ports (SerialPort::ListPorts) or on the ports named with --ports. Each
// port is opened for probing (SerialPort::OpenMode::PROBE: a port another
// program holds is reported busy and left alone) and, at each speed of
// DetectSpeeds() in turn, asked the status (ConsultarEstado, no fields)
// once, with a short time-out; at the first speed that answers it is asked
// the version (ConsultarVersion) and left. Nothing else goes out (no
// command that prints or changes the controller's state), and the port's
// line settings are put back when it is closed. A port the system's console
// is on is not probed unless --ports names it.
//
// Output: one line per port, as soon as it is known, fields separated by
// TAB, UTF-8:
//
//   PORT  encontrado     SPEED  PRINTER  FISCAL  VERSION...
//   PORT  ocupado        REASON
//   PORT  sin-respuesta  REASON
//   PORT  sin-permiso | no-existe | no-es-serie | consola | falla  REASON
//
// SPEED is the speed that answered in bits per second, PRINTER and FISCAL
// the status words (four upper-case hexadecimal digits each), VERSION the
// fields of the version answer, one per column (Version, Marca,
// NombreProducto, VersionMotor, FechaFirmware, VersionProtocolo), or one
// "-" when the version was not given. REASON says why not in words.
//
// With --config, standard output gets instead one <Controller> element per
// controller found, one per line, to paste into the configuration, and the
// lines above go to standard error:
//
//   <Controller><Name>ttyUSB0</Name><SerialPort>/dev/ttyUSB0</SerialPort>
//   <BaudRate>9600</BaudRate></Controller>          (on one line)
//
// Exit status: 0 when a controller was found; 1 when none was (no port,
// none answered) or the search was interrupted; 2 for a command line that
// cannot be used.
//
// Thread safety: as send_raw.h.
#ifndef TOOLS_ZORBEL_CLI_DETECT_H_
#define TOOLS_ZORBEL_CLI_DETECT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vxb/common/io/serial_port.h"
#include "zorbel_cli/send_raw.h"

namespace ZorbelCli {

// Time-out of each speed tried, in milliseconds: the packet protocol's
// shortest. A controller acknowledges a packet within milliseconds of its
// last byte, and every further byte restarts the wait.
inline constexpr unsigned DETECT_TIMEOUT_MS = 400;

enum class ProbeOutcome {
  FOUND,
  BUSY,        // held by another program
  NO_ANSWER,   // opened, and no speed answered
  DENIED,      // no permission to open it
  NOT_FOUND,   // no such device
  NOT_SERIAL,  // no serial line
  CONSOLE,     // the system's console: not probed
  FAILED,      // anything else, an interruption included
};

struct ProbeReport {
  std::string Port;
  ProbeOutcome Outcome = ProbeOutcome::FAILED;
  unsigned Baud = 0;  // FOUND: the speed that answered
  std::uint16_t PrinterStatus = 0;
  std::uint16_t FiscalStatus = 0;
  std::vector<std::string> Version;  // the version answer's fields (internal set)
  std::string Reason;                // why not (UTF-8)
};

struct DetectRequest {
  std::vector<std::string> Ports;  // empty: the machine's ports
  bool Config = false;
  unsigned Timeout = DETECT_TIMEOUT_MS;
};

extern const char* const kDetectHelp;

// The speeds tried, in order: those of the catalogue's Baudios table (the
// speeds CambiarVelocidadPuerto can set) that the serial port has; 9600
// first, then the faster ones upwards, then the slower ones downwards.
std::vector<unsigned> DetectSpeeds();

// Probes one port as described above; Stop, when given, ends the probe.
ProbeReport ProbePort(const std::string& Port, unsigned Timeout, Interruption* Stop = nullptr);

// The report's output line, with its newline.
std::string ReportLine(const ProbeReport& Report);

// The <Name> of a controller on Port: the port's last path part (after '/'
// or '\'), with the parent folder's name before it when it begins with a
// digit ("pts3"), every character but letters, digits, '-' and '_' turned
// into '_', at most 32 characters; "controlador" when nothing is left.
std::string ControllerName(std::string_view Port);

// The <Controller> elements of the reports FOUND, one per line, their
// names made distinct ("-2", "-3"... after a repeated one).
std::string ControllerElements(const std::vector<ProbeReport>& Reports);

// Reads the words after "detect". False with Error set (one line) when
// they cannot be used; Help set for --help.
bool ParseDetect(int argc, const char* const* argv, DetectRequest& Out, bool& Help,
                 std::string& Error);

// The ports the request names, or else the machine's.
std::vector<VXB::SerialPort::PresentPort> PortsToProbe(const DetectRequest& Request);

// Probes every port of the request; the process exit status.
int Detect(const DetectRequest& Request, std::ostream& Out, std::ostream& Err,
           Interruption* Stop = nullptr);
// The same over Ports (Request.Ports not used): a console is not probed.
int DetectOn(const std::vector<VXB::SerialPort::PresentPort>& Ports, const DetectRequest& Request,
             std::ostream& Out, std::ostream& Err, Interruption* Stop = nullptr);

// The subcommand: args are the words after "detect".
int RunDetect(int argc, const char* const* argv);

}  // namespace ZorbelCli

#endif  // TOOLS_ZORBEL_CLI_DETECT_H_
