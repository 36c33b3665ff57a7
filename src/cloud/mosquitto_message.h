// The link's two contacts with libmosquitto's message types: a received
// message's topic, payload and properties as an IncomingMessage
// (request_check.h), and the properties of an answer. Internal to the
// link's implementation; only src/cloud includes mosquitto.h.
//
// Thread safety: pure functions over their arguments.
#ifndef CLOUD_MOSQUITTO_MESSAGE_H_
#define CLOUD_MOSQUITTO_MESSAGE_H_

#include <mosquitto.h>

#include <string>
#include <string_view>

#include "cloud/request_check.h"

namespace Zorbel::Cloud {

// The first value of each property the request rules read, copied out of
// the library's list; an IncomingMessage points into it.
struct PropertyCopies {
  std::string ResponseTopic;
  std::string CorrelationData;
  std::string ContentType;
};

// Message's parts and Properties' counts and first values; the views point
// into Message and Copies.
IncomingMessage ReadMessage(const mosquitto_message& Message, const mosquitto_property* Properties,
                            PropertyCopies& Copies);

// What an answer carries besides its payload.
struct AnswerProperties {
  std::string_view CorrelationData;  // empty: none (the request had none)
  std::string ContentType;
  unsigned Status = 200;
  bool Replayed = false;
};

// The property list of an answer: Correlation Data, Content Type, and the
// user properties "Zorbel-Status" and, when replayed, "Zorbel-Replayed: 1".
// The caller frees it with mosquitto_property_free_all; null when the
// library ran out of memory.
mosquitto_property* MakeAnswerProperties(const AnswerProperties& A);

}  // namespace Zorbel::Cloud

#endif  // CLOUD_MOSQUITTO_MESSAGE_H_
