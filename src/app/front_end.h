// Where the HTTP side of the bridge meets the service body.
//
// The service body opens and configures the first controller's serial port
// (see zorbel_service.h for when it must open), then hands it to a
// FrontEnd: the HTTP server, one unit per configured controller (each with
// its own packet exchange, journal and worker; app/controller_unit.h), the
// pages (fiscal.json, fiscal.xml, /<Name>/fiscal.json, the index page) and
// the command processing behind them. The body only starts it, asks it to
// stop and waits for it.
//
// Contract of an implementation:
//   - Start attaches the first port (null: the first controller's port is
//     to be opened, and tried again, by its unit) and opens every further
//     controller's port, installs Events as each exchange's event callback
//     before any request can be served, then opens the listening socket on
//     the configured port and starts the serving thread. It returns only
//     when the socket listens; when it cannot listen (port in use, no
//     permission) or a journal cannot be written it returns false with the
//     reason in the thread's error record and no thread running.
//   - Stop may be called from the body's thread while commands run: every
//     controller's exchange is halted (a running one ends with
//     PROTOCOL_ABORTED, its client still getting the error document), and
//     nothing is sent afterwards.
//   - WaitStopped returns once the workers and the serving thread have
//     ended and the listening socket is closed; the object may then be
//     destroyed.
//   - Destruction stops and waits as well when the owner did not.
#ifndef APP_FRONT_END_H_
#define APP_FRONT_END_H_

#include <memory>

#include "app/config_params.h"
#include "vxb/common/io/serial_port.h"
#include "vxp/protocol.h"

namespace Zorbel {

class FrontEnd {
 public:
  FrontEnd() = default;
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;
  virtual ~FrontEnd() = default;

  virtual bool Start(VXB::SerialPort* First,
                     VXP::CommunicationsProtocol::EventHandlerCallback Events) = 0;
  virtual void Stop() = 0;
  virtual void WaitStopped() = 0;
  // The TCP port the server listens on once started (the configured one,
  // or the free port chosen for 0); 0 when not listening.
  virtual unsigned Port() const { return 0; }
};

// Builds the front end for Config (its HTTPPort, AllowedClients) under the
// debug channel name Name. Not started.
using FrontEndFactory = std::unique_ptr<FrontEnd> (*)(const ConfigParams& Config, const char* Name);

// The program's own front end: the bridge's HTTP server.
std::unique_ptr<FrontEnd> MakeHTTPFrontEnd(const ConfigParams& Config, const char* Name);

}  // namespace Zorbel

#endif  // APP_FRONT_END_H_
