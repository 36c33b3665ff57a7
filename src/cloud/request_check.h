// The rules a request message must meet before the bridge sees it, as pure
// functions over the parts of the message (the MQTT library's types stay in
// the link's implementation):
//
//   topic            <prefix>/<controller>/request, exactly one level for
//                    the controller (ParseRequestTopic)
//   Response Topic   exactly one, a topic a message can be published to,
//                    and none of the bridge's own (its requests, statuses)
//   Correlation Data exactly one, a valid idempotency key
//                    (VXP::Zorbel::ValidIdempotencyKey)
//   Content Type     exactly one, application/json or application/xml
//                    (text/xml too), optionally with a charset
//   Message Expiry   at most one; it brings the deadline forward
//   payload          at most VXP::Zorbel::MAX_DOCUMENT_SIZE bytes
//   retain flag      a retained request waited in the broker: stale
//
// A message without a usable Response Topic has nowhere to be answered:
// it is dropped with a log line. Every other refusal is answered with an
// error document. Nothing refused reaches the bridge.
//
// Thread safety: pure functions.
#ifndef CLOUD_REQUEST_CHECK_H_
#define CLOUD_REQUEST_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/dispatcher.h"
#include "vxb/common/format/mime.h"
#include "vxb/common/runtime/error.h"

namespace Zorbel::Cloud {

inline constexpr std::size_t MAX_RESPONSE_TOPIC = 1024;
inline constexpr std::size_t MAX_CHARSET_NAME = 40;

// One property of a message: how often it came, and its first value.
template <typename T>
struct Property {
  unsigned Count = 0;
  T Value{};
};

// A received message, as the MQTT library handed it over. The views point
// into the library's message and live as long as the callback.
struct IncomingMessage {
  std::string_view Topic;
  std::string_view Payload;
  bool Retained = false;
  Property<std::string_view> ResponseTopic;
  Property<std::string_view> CorrelationData;
  Property<std::string_view> ContentType;
  Property<std::uint32_t> MessageExpiry;  // seconds left, as the broker counts
};

// What the link does with a message.
struct Verdict {
  enum Actions { SUBMIT, ANSWER, DROP };
  Actions Action = DROP;
  // ANSWER: the refusal's status and error; the document goes out in
  // Format (JSON when the request's type could not be told).
  unsigned Status = 0;
  VXB::Error::ErrInfo Error;
  VXB::MIME::Types Format = VXB::MIME::JSON;
  // DROP: why, for the log line.
  std::string Reason;
  // ANSWER only: the refusal is of a request that waited (counted expired).
  bool Stale = false;
};

// Limits and clock of one check.
struct CheckContext {
  std::string_view Prefix;  // the TopicPrefix
  std::uint64_t NowMs = 0;  // monotonic milliseconds at arrival
  std::uint64_t MaxCommandAgeMs = 0;
};

// The controller's name from a request topic; false for any topic that is
// not exactly <Prefix>/<name>/request with a valid name (dispatcher.h).
bool ParseRequestTopic(std::string_view Prefix, std::string_view Topic, std::string& Controller);

// Parses a Content Type property: "type/subtype" with optional
// "; name=value" parameters (values as tokens or quoted strings, blanks
// around ';' and '=' allowed). Type is JSON for application/json, XML for
// application/xml and text/xml (letter case ignored), UNKNOWN for any other
// well-formed type; Charset is the charset parameter, if any. False when
// Text is malformed or its charset longer than MAX_CHARSET_NAME.
bool ParseContentType(std::string_view Text, VXB::MIME::Types& Type, std::string& Charset);

// A Response Topic the bridge may publish an answer to: 1..MAX_RESPONSE_TOPIC
// bytes, no wildcard, no NUL, not starting with '$', and none of the topics
// the bridge itself subscribes to or publishes (<Prefix>/status and
// <Prefix>/<name>/request or /status), so that an answer never comes back
// as a request or overwrites a status.
bool UsableResponseTopic(std::string_view Prefix, std::string_view Topic);

// The Content Type property of an answer in Type and Charset:
// "application/json; charset=utf-8", "application/xml; charset=iso-8859-1".
std::string AnswerContentType(VXB::MIME::Types Type, VXB::ASCII::Charsets Charset);

// Checks Message; on SUBMIT fills Out (deadline: NowMs + MaxCommandAgeMs,
// or NowMs + the expiry's seconds when that is sooner).
Verdict CheckRequest(const IncomingMessage& Message, const CheckContext& Context, Request& Out);

}  // namespace Zorbel::Cloud

#endif  // CLOUD_REQUEST_CHECK_H_
