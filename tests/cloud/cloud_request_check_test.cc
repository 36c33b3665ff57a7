// The rules a request message must meet before the bridge sees it, the
// answer's content type, and the error documents of refused requests.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "cloud/cloud_errno.h"
#include "cloud/dispatcher.h"
#include "cloud/request_check.h"
#include "vxb/common/runtime/error.h"
#include "vxp/command_core.h"
#include "vxp/vxp_errno.h"

namespace Zorbel::Cloud {
namespace {

constexpr std::string_view PREFIX = "zorbel/shop-0042";

class CloudRequestCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
    Error::Init();
  }
  // A request that meets every rule.
  static IncomingMessage Good() {
    IncomingMessage m;
    m.Topic = "zorbel/shop-0042/caja1/request";
    m.Payload = R"({"ConsultarEstado":{}})";
    m.ResponseTopic = {1, "pos/replies/7"};
    m.CorrelationData = {1, "line-0001"};
    m.ContentType = {1, "application/json"};
    return m;
  }
  static CheckContext Context(std::uint64_t Now = 5000) {
    CheckContext c;
    c.Prefix = PREFIX;
    c.NowMs = Now;
    c.MaxCommandAgeMs = 30000;
    return c;
  }
};

TEST_F(CloudRequestCheck, RequestTopics) {
  const struct {
    const char* topic;
    const char* controller;  // null: refused
  } cases[] = {
      {"zorbel/shop-0042/caja1/request", "caja1"},
      {"zorbel/shop-0042/Caja_2.b/request", "Caja_2.b"},
      {"zorbel/shop-0042/request", nullptr},
      {"zorbel/shop-0042//request", nullptr},
      {"zorbel/shop-0042/a/b/request", nullptr},
      {"zorbel/shop-0043/caja1/request", nullptr},
      {"zorbel/shop-00421/caja1/request", nullptr},
      {"other/zorbel/shop-0042/caja1/request", nullptr},
      {"zorbel/shop-0042/caja1/requests", nullptr},
      {"zorbel/shop-0042/caja1/status", nullptr},
      {"zorbel/shop-0042/ca ja/request", nullptr},
      {"zorbel/shop-0042/+/request", nullptr},
      {"zorbel/shop-0042/#/request", nullptr},
      {"zorbel/shop-0042/caja\x01/request", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string controller;
    const bool ok = ParseRequestTopic(PREFIX, c.topic, controller);
    EXPECT_EQ(ok, c.controller != nullptr) << c.topic;
    if (ok) {
      EXPECT_EQ(controller, c.controller) << c.topic;
    }
  }
  std::string controller;
  const std::string longest =
      "zorbel/shop-0042/" + std::string(MAX_CONTROLLER_NAME, 'c') + "/request";
  EXPECT_TRUE(ParseRequestTopic(PREFIX, longest, controller));
  const std::string longer =
      "zorbel/shop-0042/" + std::string(MAX_CONTROLLER_NAME + 1, 'c') + "/request";
  EXPECT_FALSE(ParseRequestTopic(PREFIX, longer, controller));
}

TEST_F(CloudRequestCheck, ContentTypes) {
  const struct {
    const char* text;
    bool ok;
    VXB::MIME::Types type;
    const char* charset;
  } cases[] = {
      {"application/json", true, VXB::MIME::JSON, ""},
      {"Application/JSON; charset=UTF-8", true, VXB::MIME::JSON, "UTF-8"},
      {"application/xml;charset=\"iso-8859-1\"", true, VXB::MIME::XML, "iso-8859-1"},
      {"text/xml ; version=1 ; charset = latin1 ", true, VXB::MIME::XML, "latin1"},
      {"application/xml; note=\"a;b\"; charset=utf-8", true, VXB::MIME::XML, "utf-8"},
      {"text/plain", true, VXB::MIME::UNKNOWN, ""},
      {"application/json+x", true, VXB::MIME::UNKNOWN, ""},
      {"application", false},
      {"application/", false},
      {"/json", false},
      {"application/json; charset", false},
      {"application/json; charset=", false},
      {"application/json; charset=\"utf-8", false},
      {"application/json; =utf-8", false},
      {"appli cation/json", false},
      {"", false},
  };
  for (const auto& c : cases) {
    VXB::MIME::Types type = VXB::MIME::BINARY;
    std::string charset = "unchanged";
    const bool ok = ParseContentType(c.text, type, charset);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!ok) continue;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(charset, c.charset) << c.text;
  }
  VXB::MIME::Types type;
  std::string charset;
  EXPECT_FALSE(ParseContentType(
      "application/json; charset=" + std::string(MAX_CHARSET_NAME + 1, 'u'), type, charset));
}

// An answer must never land where the bridge listens or keeps its status.
TEST_F(CloudRequestCheck, ResponseTopics) {
  const struct {
    const char* topic;
    bool usable;
  } cases[] = {
      {"pos/replies/7", true},
      {"zorbel/shop-0042/pos1/replies", true},
      {"zorbel/shop-0042/caja1/answers/1", true},
      {"zorbel/shop-0043/caja1/request", true},
      {"zorbel/shop-0042/caja1/request", false},
      {"zorbel/shop-0042/caja2/status", false},
      {"zorbel/shop-0042/status", false},
      {"pos/+/replies", false},
      {"pos/#", false},
      {"$SYS/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(UsableResponseTopic(PREFIX, c.topic), c.usable) << c.topic;
  EXPECT_FALSE(UsableResponseTopic(PREFIX, std::string(MAX_RESPONSE_TOPIC + 1, 'r')));
  EXPECT_FALSE(UsableResponseTopic(PREFIX, std::string("pos/\0x", 6)));
}

TEST_F(CloudRequestCheck, AGoodRequestIsSubmittedWhole) {
  Request r;
  IncomingMessage m = Good();
  m.ContentType = {1, "application/xml; charset=ISO-8859-1"};
  const Verdict v = CheckRequest(m, Context(), r);
  ASSERT_EQ(v.Action, Verdict::SUBMIT);
  EXPECT_EQ(r.Controller, "caja1");
  EXPECT_EQ(r.ContentType, VXB::MIME::XML);
  EXPECT_EQ(r.Charset, "ISO-8859-1");
  EXPECT_EQ(r.Document, m.Payload);
  EXPECT_EQ(r.IdempotencyKey, "line-0001");
  EXPECT_EQ(r.Client, "MQTT pos/replies/7");
  EXPECT_EQ(r.ArrivedMs, 5000u);
  EXPECT_EQ(r.DeadlineMs, 35000u);
  // The largest document there may be.
  const std::string largest(VXP::Zorbel::MAX_DOCUMENT_SIZE, ' ');
  m.Payload = largest;
  EXPECT_EQ(CheckRequest(m, Context(), r).Action, Verdict::SUBMIT);
}

TEST_F(CloudRequestCheck, TheExpiryBringsTheDeadlineForward) {
  const struct {
    unsigned count;
    std::uint32_t seconds;
    std::uint64_t deadline;
  } cases[] = {{0, 0, 35000}, {1, 10, 15000}, {1, 0, 5000}, {1, 30, 35000}, {1, 3600, 35000}};
  for (const auto& c : cases) {
    IncomingMessage m = Good();
    m.MessageExpiry = {c.count, c.seconds};
    Request r;
    ASSERT_EQ(CheckRequest(m, Context(), r).Action, Verdict::SUBMIT);
    EXPECT_EQ(r.DeadlineMs, c.deadline) << c.seconds;
    EXPECT_EQ(Expired(r, c.deadline - 1), false) << c.seconds;
    EXPECT_EQ(Expired(r, c.deadline), true) << c.seconds;
  }
}

TEST_F(CloudRequestCheck, BrokenRequestsAreRefused) {
  const std::string oversized(VXP::Zorbel::MAX_DOCUMENT_SIZE + 1, ' ');
  const struct {
    const char* what;
    void (*change)(IncomingMessage&, const std::string&);
    Verdict::Actions action;
    unsigned status;
    VXB::Error::ErrNo error;
  } cases[] = {
      {"no response topic", [](IncomingMessage& m, const std::string&) { m.ResponseTopic = {}; },
       Verdict::DROP},
      {"two response topics",
       [](IncomingMessage& m, const std::string&) { m.ResponseTopic.Count = 2; }, Verdict::DROP},
      {"answer into the request topic",
       [](IncomingMessage& m, const std::string&) {
         m.ResponseTopic = {1, "zorbel/shop-0042/caja1/request"};
       },
       Verdict::DROP},
      {"outside the prefix",
       [](IncomingMessage& m, const std::string&) { m.Topic = "zorbel/other/caja1/request"; },
       Verdict::ANSWER, 400, Error::CLOUD_INVALID_MESSAGE},
      {"extra level",
       [](IncomingMessage& m, const std::string&) { m.Topic = "zorbel/shop-0042/a/b/request"; },
       Verdict::ANSWER, 400, Error::CLOUD_INVALID_MESSAGE},
      {"retained", [](IncomingMessage& m, const std::string&) { m.Retained = true; },
       Verdict::ANSWER, 504, Error::CLOUD_COMMAND_EXPIRED},
      {"no correlation", [](IncomingMessage& m, const std::string&) { m.CorrelationData = {}; },
       Verdict::ANSWER, 400, Error::CLOUD_INVALID_MESSAGE},
      {"two correlations",
       [](IncomingMessage& m, const std::string&) { m.CorrelationData.Count = 2; }, Verdict::ANSWER,
       400, Error::CLOUD_INVALID_MESSAGE},
      {"control byte in the key",
       [](IncomingMessage& m, const std::string&) {
         m.CorrelationData = {1, "line\n1"};
       },
       Verdict::ANSWER, 400, Error::CLOUD_INVALID_MESSAGE},
      {"empty key",
       [](IncomingMessage& m, const std::string&) {
         m.CorrelationData = {1, ""};
       },
       Verdict::ANSWER, 400, Error::CLOUD_INVALID_MESSAGE},
      {"no content type", [](IncomingMessage& m, const std::string&) { m.ContentType = {}; },
       Verdict::ANSWER, 415, VXP::Error::PROTOCOL_INVALID_CONTENT_TYPE},
      {"two content types", [](IncomingMessage& m, const std::string&) { m.ContentType.Count = 2; },
       Verdict::ANSWER, 400, Error::CLOUD_INVALID_MESSAGE},
      {"another content type",
       [](IncomingMessage& m, const std::string&) {
         m.ContentType = {1, "text/html"};
       },
       Verdict::ANSWER, 415, VXP::Error::PROTOCOL_INVALID_CONTENT_TYPE},
      {"malformed content type",
       [](IncomingMessage& m, const std::string&) {
         m.ContentType = {1, "json"};
       },
       Verdict::ANSWER, 415, VXP::Error::PROTOCOL_INVALID_CONTENT_TYPE},
      {"two expiries",
       [](IncomingMessage& m, const std::string&) {
         m.MessageExpiry = {2, 5};
       },
       Verdict::ANSWER, 400, Error::CLOUD_INVALID_MESSAGE},
      {"oversized", [](IncomingMessage& m, const std::string& big) { m.Payload = big; },
       Verdict::ANSWER, 413, Error::CLOUD_INVALID_MESSAGE},
  };
  for (const auto& c : cases) {
    IncomingMessage m = Good();
    c.change(m, oversized);
    Request r;
    r.Controller = "untouched";
    const Verdict v = CheckRequest(m, Context(), r);
    EXPECT_EQ(v.Action, c.action) << c.what;
    EXPECT_EQ(r.Controller, "untouched") << c.what;
    if (c.action == Verdict::DROP) {
      EXPECT_FALSE(v.Reason.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(v.Status, c.status) << c.what;
    EXPECT_EQ(v.Error.Error, c.error) << c.what << ": " << v.Error.Context;
    EXPECT_NE(v.Error.Context[0], 0) << c.what;
    EXPECT_EQ(v.Stale, c.status == 504) << c.what;
  }
}

TEST_F(CloudRequestCheck, RefusalsAnswerInTheRequestsFormat) {
  IncomingMessage m = Good();
  m.CorrelationData = {};
  Request r;
  EXPECT_EQ(CheckRequest(m, Context(), r).Format, VXB::MIME::JSON);
  m.ContentType = {1, "application/xml"};
  EXPECT_EQ(CheckRequest(m, Context(), r).Format, VXB::MIME::XML);
  m.ContentType = {1, "text/plain"};
  EXPECT_EQ(CheckRequest(m, Context(), r).Format, VXB::MIME::JSON);
}

TEST_F(CloudRequestCheck, AnswerContentTypes) {
  EXPECT_EQ(AnswerContentType(VXB::MIME::JSON, VXB::ASCII::UTF8),
            "application/json; charset=utf-8");
  EXPECT_EQ(AnswerContentType(VXB::MIME::XML, VXB::ASCII::UTF8), "application/xml; charset=utf-8");
  EXPECT_EQ(AnswerContentType(VXB::MIME::XML, VXB::ASCII::LATIN1),
            "application/xml; charset=iso-8859-1");
}

TEST_F(CloudRequestCheck, ErrorDocumentsAreTheCoresInEitherFormat) {
  const VXB::Error::ErrInfo e(Error::CLOUD_INVALID_MESSAGE, "Sin Correlation Data");
  const Answer json = ErrorAnswer(VXB::MIME::JSON, 400, e);
  EXPECT_EQ(json.Status, 400u);
  EXPECT_EQ(json.ContentType, VXB::MIME::JSON);
  EXPECT_EQ(json.Charset, VXB::ASCII::UTF8);
  const nlohmann::json doc = nlohmann::json::parse(json.Document, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << json.Document;
  EXPECT_EQ(doc["Error"]["Identificador"], "CLOUD_INVALID_MESSAGE");
  EXPECT_EQ(doc["Error"]["Descripcion"], "Mensaje MQTT inv\xC3\xA1lido");
  EXPECT_EQ(doc["Error"]["Contexto"], "Sin Correlation Data");
  const Answer xml = ErrorAnswer(VXB::MIME::XML, 415, e);
  EXPECT_EQ(xml.ContentType, VXB::MIME::XML);
  EXPECT_NE(xml.Document.find("encoding=\"UTF-8\""), std::string::npos) << xml.Document;
  EXPECT_NE(xml.Document.find("<Identificador>CLOUD_INVALID_MESSAGE</Identificador>"),
            std::string::npos)
      << xml.Document;
}

TEST_F(CloudRequestCheck, ExpiredAnswerSaysHowLongItWaited) {
  Request r;
  r.ContentType = VXB::MIME::XML;
  r.ArrivedMs = 1000;
  r.DeadlineMs = 31000;
  const Answer a = ExpiredAnswer(r, 31500);
  EXPECT_TRUE(a.Expired);
  EXPECT_EQ(a.Status, 504u);
  EXPECT_EQ(a.ContentType, VXB::MIME::XML);
  EXPECT_NE(a.Document.find("CLOUD_COMMAND_EXPIRED"), std::string::npos) << a.Document;
  EXPECT_NE(a.Document.find("30500 ms"), std::string::npos) << a.Document;
  EXPECT_NE(a.Document.find("30000 ms"), std::string::npos) << a.Document;
}

}  // namespace
}  // namespace Zorbel::Cloud
