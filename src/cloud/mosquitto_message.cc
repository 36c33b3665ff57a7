/*
 * Converts between libmosquitto's message types and the link's own. ReadMessage walks a received
 * message's property list and counts each property the request rules read. It copies the first
 * value of each into caller-owned PropertyCopies and returns an IncomingMessage whose views point
 * into the message and those copies. MakeAnswerProperties builds an answer's property list, all or
 * nothing. The helpers release the buffer the library allocates for each value they read.
 */
#include "cloud/mosquitto_message.h"

#include <mqtt_protocol.h>

#include <cstdlib>
#include <string>

namespace Zorbel::Cloud {
namespace {

// Reads the string property P (already known to be Identifier) into Copy.
void CopyString(const mosquitto_property* P, int Identifier, std::string& Copy) {
  // With skip_first false the library reads P itself when it carries Identifier; it allocates
  // value, which is freed below whether or not the read succeeded.
  char* value = nullptr;
  if (mosquitto_property_read_string(P, Identifier, &value, false) != nullptr && value != nullptr)
    Copy = value;
  std::free(value);
}

void CopyBinary(const mosquitto_property* P, int Identifier, std::string& Copy) {
  void* value = nullptr;
  std::uint16_t length = 0;
  if (mosquitto_property_read_binary(P, Identifier, &value, &length, false) != nullptr &&
      value != nullptr)
    Copy.assign(static_cast<const char*>(value), length);
  std::free(value);
}

}  // namespace

IncomingMessage ReadMessage(const mosquitto_message& Message, const mosquitto_property* Properties,
                            PropertyCopies& Copies) {
  IncomingMessage m;
  m.Topic = Message.topic != nullptr ? std::string_view(Message.topic) : std::string_view();
  if (Message.payload != nullptr && Message.payloadlen > 0)
    m.Payload = std::string_view(static_cast<const char*>(Message.payload),
                                 static_cast<std::size_t>(Message.payloadlen));
  m.Retained = Message.retain;
  for (const mosquitto_property* p = Properties; p != nullptr; p = mosquitto_property_next(p)) {
    const int id = mosquitto_property_identifier(p);
    if (id == MQTT_PROP_RESPONSE_TOPIC) {
      // Every occurrence is counted but only the first is copied, so a repeated property shows up
      // as Count 2 with the first value, for the request rules to refuse.
      if (m.ResponseTopic.Count++ == 0) CopyString(p, id, Copies.ResponseTopic);
    } else if (id == MQTT_PROP_CORRELATION_DATA) {
      if (m.CorrelationData.Count++ == 0) CopyBinary(p, id, Copies.CorrelationData);
    } else if (id == MQTT_PROP_CONTENT_TYPE) {
      if (m.ContentType.Count++ == 0) CopyString(p, id, Copies.ContentType);
    } else if (id == MQTT_PROP_MESSAGE_EXPIRY_INTERVAL) {
      std::uint32_t seconds = 0;
      mosquitto_property_read_int32(p, id, &seconds, false);
      if (m.MessageExpiry.Count++ == 0) m.MessageExpiry.Value = seconds;
    }
  }
  // Views are taken only after the loop, into the copies' final buffers; Copies must outlive m and
  // stay unchanged, and a missing property leaves an empty view.
  m.ResponseTopic.Value = Copies.ResponseTopic;
  m.CorrelationData.Value = Copies.CorrelationData;
  m.ContentType.Value = Copies.ContentType;
  return m;
}

mosquitto_property* MakeAnswerProperties(const AnswerProperties& A) {
  mosquitto_property* list = nullptr;
  const std::string status = std::to_string(A.Status);
  bool ok = true;
  if (!A.CorrelationData.empty())
    ok = mosquitto_property_add_binary(&list, MQTT_PROP_CORRELATION_DATA, A.CorrelationData.data(),
                                       static_cast<std::uint16_t>(A.CorrelationData.size())) ==
         MOSQ_ERR_SUCCESS;
  ok = ok && mosquitto_property_add_string(&list, MQTT_PROP_CONTENT_TYPE, A.ContentType.c_str()) ==
                 MOSQ_ERR_SUCCESS;
  ok = ok && mosquitto_property_add_string_pair(&list, MQTT_PROP_USER_PROPERTY, "Zorbel-Status",
                                                status.c_str()) == MOSQ_ERR_SUCCESS;
  if (A.Replayed)
    ok = ok && mosquitto_property_add_string_pair(&list, MQTT_PROP_USER_PROPERTY, "Zorbel-Replayed",
                                                  "1") == MOSQ_ERR_SUCCESS;
  // The chained ok stops at the first failed add; whatever was built is freed, so the caller gets
  // null instead of a partial list.
  if (!ok) mosquitto_property_free_all(&list);
  return list;
}

}  // namespace Zorbel::Cloud
