// The cloud link: an MQTT 5 client (libmosquitto) through which a
// point-of-sale program in the cloud sends command documents to this
// bridge's controllers and gets their answers, with the bridge's presence
// and the controllers' statuses published beside them.
//
// Topics, under the TopicPrefix P:
//   P/<controller>/request  requests (the link subscribes, QoS 1)
//   <Response Topic>        each answer (QoS 1, not retained)
//   P/status                "online" / "offline", retained; "offline" is
//                           also the Last Will, published by the broker
//                           when the link vanishes without a goodbye
//   P/<controller>/status   the controller's status document (the bridge's
//                           /status.json part for it), retained
//
// A request (MQTT 5 request/response): the command document as payload, the
// same JSON or XML as over HTTP; Content Type application/json or
// application/xml (a charset parameter as in HTTP); Response Topic;
// Correlation Data = the command's idempotency key. The rules it must meet
// are in request_check.h. The answer goes to the Response Topic with the
// same Correlation Data, the answer's Content Type, and the user properties
// "Zorbel-Status" (the HTTP-style status, "200", "422", ...) and, for an
// answer repeated from the journal, "Zorbel-Replayed: 1".
//
// What a point-of-sale client must do:
//  - subscribe to its Response Topic before it publishes, and wait for the
//    answer that carries its Correlation Data;
//  - after a time-out with no answer, publish the same document again with
//    the same Correlation Data, until it is answered: the journal answers a
//    command the controller already executed from its record, so a resend
//    never prints twice ("Zorbel-Replayed: 1"); a 409 means the first copy
//    still runs: keep waiting;
//  - use a new Correlation Data for every new command (every new line), and
//    never the same one for another document (that is refused with 422);
//  - best, give each request a Message Expiry Interval no longer than the
//    time it will wait for the answer: a request the broker held that long
//    is then never delivered.
//
// Never late. A command that waited must not print minutes later into
// whatever document is open by then. The link keeps no session: it
// connects with Clean Start and a Session Expiry Interval of 0, so the
// broker keeps nothing for it while it is offline: a request published then
// reaches no one, and the client's resend after its time-out is what
// delivers it once the link is back (the journal makes that resend safe).
// Besides, the link subscribes without retained messages and refuses a
// retained request as stale, honours the Message Expiry Interval the broker
// hands over (the time the broker held the message is already taken off),
// and gives every request a deadline of arrival + MaxCommandAge, earlier
// when the expiry ends sooner; the bridge's worker refuses a request still
// waiting in its queue at the deadline (dispatcher.h).
//
// Bounds: the link tells the broker (Maximum Packet Size) not to deliver a
// packet larger than VXP::Zorbel::MAX_DOCUMENT_SIZE plus 64 KiB for topic
// and properties: a broker drops such a message unseen. A payload between
// the document limit and that size is refused with 413. At most
// MAX_PENDING_ANSWERS answers wait for a connection; beyond, the oldest is
// dropped (the client's resend is answered from the journal).
//
// Faults: the link connects in the background and, after any failure (the
// broker down or restarted, a dropped connection, a name that does not
// resolve, refused credentials, a certificate that does not verify),
// tries again after BackoffDelayMs (backoff.h). It writes one log line per
// change of state (module "Nube"), never one per attempt. HTTP and the rest
// of the bridge go on meanwhile: nothing here blocks another thread.
//
// Thread safety: Start, Stop and the destructor are called by the owning
// thread; PublishControllerStatus and Counters from any thread. The link
// runs its own thread ("Cloud::Link"), on which Dispatcher::Submit is
// called; Done may be called from any thread.
#ifndef CLOUD_LINK_H_
#define CLOUD_LINK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cloud/dispatcher.h"
#include "cloud/settings.h"

namespace VXB {
class Thread;
}

namespace Zorbel::Cloud {

inline constexpr std::size_t MAX_PENDING_ANSWERS = 256;

// True when the program was built with the MQTT library; without it, Start
// refuses with CLOUD_NOT_BUILT.
bool Available();

enum class LinkState : unsigned {
  STOPPED = 0,     // not started, or stopped
  CONNECTING = 1,  // an attempt is under way
  CONNECTED = 2,   // the broker accepted the connection
  WAITING = 3,     // the last attempt failed or the connection dropped
};

// "stopped", "connecting", "connected", "waiting".
const char* ToString(LinkState State);

// The link's state and counts since Start, as one value.
struct LinkCounters {
  LinkState State = LinkState::STOPPED;
  // Why the last attempt failed or the connection dropped (internal
  // character set; empty while connected or before any failure).
  std::string LastError;
  std::string ClientId;           // the identifier in use
  std::uint64_t Connections = 0;  // connections the broker accepted
  std::uint64_t Reconnects = 0;   // of them, after the first
  std::uint64_t Failures = 0;     // attempts that failed, connections lost
  std::uint64_t MessagesIn = 0;   // request messages received
  std::uint64_t MessagesOut = 0;  // answers and statuses handed to the broker
  std::uint64_t Submitted = 0;    // requests handed to the bridge
  std::uint64_t Refused = 0;      // answered with a status >= 400, or dropped
  std::uint64_t Expired = 0;      // of them, refused as stale or late
  std::uint64_t AnswersLost = 0;  // answers dropped while disconnected
};

class Link {
 public:
  Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  // Stops the link.
  ~Link();

  // Checks S (CheckSettings) and starts the link's thread, which connects
  // in the background; D must outlive Stop(). False, with the reason in the
  // calling thread's error record, when S fails its checks, the program
  // was built without the library (CLOUD_NOT_BUILT, "Zorbel fue construido
  // sin el enlace MQTT (libmosquitto): quite <Cloud> de proxyconfig.xml"),
  // the library refuses the TLS settings (CLOUD_LIBRARY_ERROR) or the link
  // runs already. A broker that cannot be reached is no failure here.
  bool Start(const Settings& S, Dispatcher& D);
  // Publishes "offline" (retained), disconnects and ends the thread. After
  // it returns, Submit is not called again and Done calls are dropped. A
  // connection attempt under way (a broker that does not answer) is
  // abandoned after STOP_WAIT_MS: its thread ends alone. Idempotent.
  void Stop();

  // Offers Controller's status document (JSON): published retained to
  // P/<Controller>/status when it changed, at most once a second, and
  // again after each reconnection. Never blocks; any thread.
  void PublishControllerStatus(std::string_view Controller, std::string_view Json);

  LinkCounters Counters() const;

  static constexpr unsigned STOP_WAIT_MS = 5000;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
  VXB::Thread* thread_ = nullptr;  // the link's thread while it runs
};

}  // namespace Zorbel::Cloud

#endif  // CLOUD_LINK_H_
