// What the cloud link hands to the bridge and what it gets back: one
// command request taken from an MQTT message, and the answer document to
// publish. The bridge implements Dispatcher over its controllers' queues
// and runs each request through the same command core and answer journal
// as an HTTP request:
//
//   VXP::Zorbel::CommandRequest c;
//   c.ContentType = r.ContentType;
//   c.Charset = r.Charset.empty() ? nullptr : r.Charset.c_str();
//   c.Document = r.Document;
//   c.Client = r.Client.c_str();
//   c.IdempotencyKey = r.IdempotencyKey.c_str();
//   VXP::Zorbel::RunCommand(c, &exchange, &journal, &debugger, answer);
//   done(Cloud::Answer{answer.Status, answer.ContentType, answer.Charset,
//                      std::move(answer.Document), answer.Replayed, false});
//
// Never late: the controller's worker must not begin a request whose
// deadline has passed (Expired below) and answers it with ExpiredAnswer
// instead: nothing is sent to the controller, nothing is journalled.
//
// Thread safety: Submit is called on the link's own thread, one call at a
// time. Done may be called on any thread, once.
#ifndef CLOUD_DISPATCHER_H_
#define CLOUD_DISPATCHER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "vxb/common/format/mime.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/text/charset.h"

namespace Zorbel::Cloud {

// One command request as the link checked it.
struct Request {
  // The controller's name: the topic level between the prefix and
  // "request"; 1..MAX_CONTROLLER_NAME printable ASCII characters other
  // than '/', '+' and '#'. The link does not know which names exist.
  std::string Controller;
  VXB::MIME::Types ContentType = VXB::MIME::UNKNOWN;  // JSON or XML
  // The Content Type property's charset parameter as written; empty when
  // it names none. The command core decides whether it is one it reads.
  std::string Charset;
  // The payload's bytes, at most VXP::Zorbel::MAX_DOCUMENT_SIZE; not yet
  // read: bytes that are not the named format get the core's error document.
  std::string Document;
  // The Correlation Data: satisfies VXP::Zorbel::ValidIdempotencyKey.
  std::string IdempotencyKey;
  // Who sent it, for the journal and the log: "MQTT " and the response
  // topic, cut to MAX_CLIENT_LABEL characters.
  std::string Client;
  // Monotonic milliseconds (VXB::System::MonotonicMilliseconds): when the
  // link received it, and when it goes stale: ArrivedMs + MaxCommandAge,
  // earlier when the message's expiry interval ends sooner.
  std::uint64_t ArrivedMs = 0;
  std::uint64_t DeadlineMs = 0;
};

inline constexpr std::size_t MAX_CONTROLLER_NAME = 64;
inline constexpr std::size_t MAX_CLIENT_LABEL = 80;

// The answer document to publish, as the command core wrote it.
struct Answer {
  // HTTP-style status (command_core.h): 200 for every document, error
  // documents too, but for the journal's refusals (400, 409, 422) and the
  // bridge's own (404 unknown controller, 503 queue full, 504 expired).
  unsigned Status = 200;
  VXB::MIME::Types ContentType = VXB::MIME::UNKNOWN;
  VXB::ASCII::Charsets Charset = VXB::ASCII::NO_CHARSET;
  std::string Document;
  bool Replayed = false;  // answered from the journal
  bool Expired = false;   // refused because its deadline passed
};

// Takes the answer; callable from any thread, at most once, also after
// the link stopped (it is then dropped). It never blocks: the answer is
// queued for the link's thread.
using Done = std::function<void(Answer&&)>;

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Queues R for its controller and returns at once; must never wait for a
  // controller, a lock held across an exchange, or the disk. D is called
  // exactly once with the answer (on any thread, possibly before Submit
  // returns). A request the bridge cannot take is answered at once with
  // ErrorAnswer: an unknown controller with CLOUD_UNKNOWN_CONTROLLER and
  // status 404, a full queue with CLOUD_QUEUE_FULL and 503. The link counts
  // every answer with a status of 400 or more as refused.
  virtual void Submit(Request&& R, Done D) = 0;
};

// True when R's deadline has passed at NowMs (monotonic milliseconds).
bool Expired(const Request& R, std::uint64_t NowMs);

// The refusal of a request that waited too long: status 504, Expired set,
// the error document of CLOUD_COMMAND_EXPIRED (context "El comando esper\xA2
// %llu ms; l\xA1mite %llu ms") in R's format.
Answer ExpiredAnswer(const Request& R, std::uint64_t NowMs);

// The error document of E for a request of type Type (JSON for anything
// but XML), with Status; written in UTF-8.
Answer ErrorAnswer(VXB::MIME::Types Type, unsigned Status, const VXB::Error::ErrInfo& E);

}  // namespace Zorbel::Cloud

#endif  // CLOUD_DISPATCHER_H_
