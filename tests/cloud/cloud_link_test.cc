// The cloud link against Debian's mosquitto broker, with Paho's Python
// client (another MQTT 5 implementation) as the point of sale in the cloud
// and a fake bridge behind the link: requests and answers with their
// correlation and content type, the refusals, the bridge's presence and
// statuses, reconnection after faults, and the "never late" rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_errno.h"
#include "cloud/fake_dispatcher.h"
#include "cloud/link.h"
#include "cloud/mqtt_rig.h"
#include "testing/scratch_dir.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/log.h"
#include "vxp/vxp_errno.h"

namespace {

using nlohmann::json;
using Testing::FakeDispatcher;
using Testing::Mqtt::BackgroundClient;
using Testing::Mqtt::Find;
using Testing::Mqtt::RunClient;
using Zorbel::Cloud::Link;
using Zorbel::Cloud::LinkCounters;
using Zorbel::Cloud::LinkState;
using Clock = std::chrono::steady_clock;

// PREFIX is the link's TopicPrefix and REQUEST_TOPIC is the request topic of controller caja1
// under it. REPLIES is where the point-of-sale client waits for answers, and the dispatcher is
// expected to see it as the request's Client after "MQTT ".
constexpr const char* PREFIX = "zorbel/shop-0042";
constexpr const char* REQUEST_TOPIC = "zorbel/shop-0042/caja1/request";
constexpr const char* REPLIES = "pos/replies/7";

// How long the link stays offline in the "never late" test; the script
// scripts/cloud-offline.sh runs it with a minute.
int OfflineSeconds() {
  const char* text = std::getenv("ZORBEL_CLOUD_OFFLINE_SECONDS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  // atoi gives 0 for an unset, non-numeric or "0" value, so all of those, and negative values,
  // fall back to 3 seconds.
  return n > 0 ? n : 3;
}

// Polls Condition for up to Limit; true as soon as it holds.
bool Eventually(const std::function<bool()>& Condition,
                std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
  const Clock::time_point end = Clock::now() + Limit;
  while (Clock::now() < end) {
    if (Condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check after the deadline, so a condition that became true during the final 20 ms
  // sleep still counts.
  return Condition();
}

class CloudLink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
    Zorbel::Cloud::Error::Init();
  }

  // Skips instead of failing when the MQTT test tools or libmosquitto are absent. Each test gets a
  // fresh scratch directory, credentials and broker. The link is aimed at the plain listener, with
  // reconnection waits kept between 100 and 1000 ms so the failure tests see many retries quickly.
  void SetUp() override {
    const std::string missing = Testing::Mqtt::MissingParts();
    if (!missing.empty()) GTEST_SKIP() << "needs" << missing;
    if (!Zorbel::Cloud::Available()) GTEST_SKIP() << "built without libmosquitto";
    dir_ = Testing::MakeScratchDir("cloud_link");
    // The link's log goes into the scratch directory so LogText can read it; TearDown points it
    // back to "log".
    VXB::Log::SetFilename((dir_ / "cloud").c_str());
    ASSERT_TRUE(credentials_.Make());
    broker_ = std::make_unique<Testing::Mqtt::Broker>(credentials_);
    ASSERT_TRUE(broker_->Start());
    settings_.Broker = "mqtt://127.0.0.1:" + std::to_string(broker_->PlainPort());
    settings_.Username = Testing::Mqtt::USER;
    settings_.Password = Testing::Mqtt::PASSWORD;
    settings_.TopicPrefix = PREFIX;
    settings_.ClientId = "zorbel-test-link";
    settings_.ReconnectMinMs = 100;
    settings_.ReconnectMaxMs = 1000;
  }

  // A failed test leaves its files (the broker's log, the link's) behind.
  void TearDown() override {
    // The link goes first, so it shuts down while its broker is still running.
    link_.reset();
    if (broker_ != nullptr && HasFailure()) broker_->Keep();
    broker_.reset();
    VXB::Log::SetFilename("log");
    // dir_ is empty when SetUp skipped before making it, and then there is nothing to remove.
    if (HasFailure() || dir_.empty()) return;
    std::filesystem::remove_all(dir_);
    std::filesystem::remove_all(credentials_.Dir);
  }

  // Starts the link and waits until it is connected.
  void StartLink() {
    link_ = std::make_unique<Link>();
    // A failed Start reports through the VXB error state, whose Context is printed.
    ASSERT_TRUE(link_->Start(settings_, dispatcher_)) << VXB::Error::GetCurrent().Context;
    // On time-out the message carries the link's last error and the broker's whole log.
    ASSERT_TRUE(Eventually([&] { return State() == LinkState::CONNECTED; }))
        << Counters().LastError << "\n"
        << broker_->Log();
  }
  // A snapshot by value, so every State() call reads the counters afresh.
  LinkCounters Counters() const { return link_->Counters(); }
  LinkState State() const { return Counters().State; }

  // A request from the point of sale, waiting for its answer.
  std::vector<json> Ask(std::vector<std::string> Extra, const char* Topic = REQUEST_TOPIC,
                        double Timeout = 5) {
    // Extra goes after the fixed arguments. RunClient gives back the client's output as parsed
    // JSON lines, from which callers pick one with Find.
    std::vector<std::string> args = {"request", "--topic", Topic, "--timeout",
                                     std::to_string(Timeout)};
    args.insert(args.end(), Extra.begin(), Extra.end());
    return RunClient(broker_->PlainPort(), args);
  }
  // args[5] is the content type value, which the first test overwrites. Key is sent as the
  // Correlation Data and comes back to the dispatcher as the IdempotencyKey.
  static std::vector<std::string> Valid(const std::string& Key) {
    return {"--response-topic", REPLIES,
            "--correlation",    Key,
            "--content-type",   "application/json",
            "--payload",        R"({"ConsultarEstado":{}})"};
  }

  // The retained message of Topic, or null when there is none.
  json Retained(const std::string& Topic) {
    // Watches for one second and takes at most one message. A message counts only when flagged
    // retain, so a live publication during that second gives null.
    const std::vector<json> lines = RunClient(
        broker_->PlainPort(), {"watch", "--topic", Topic, "--seconds", "1", "--count", "1"});
    const json m = Find(lines, "message");
    return m.is_object() && m.value("retain", false) ? m : json();
  }

  // Joins cloud1.log and cloud2.log in that order; a file that does not exist adds nothing.
  std::string LogText() const {
    std::string text;
    for (const char* name : {"cloud1.log", "cloud2.log"}) {
      std::ifstream in(dir_ / name, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      text += s.str();
    }
    return text;
  }
  unsigned LogLines(const std::string& Piece) const {
    unsigned n = 0;
    const std::string text = LogText();
    // Counts occurrences, not lines. Each search restarts one past the previous match, so
    // overlapping matches each count.
    for (std::size_t at = text.find(Piece); at != std::string::npos; at = text.find(Piece, at + 1))
      ++n;
    return n;
  }

  std::filesystem::path dir_;
  Testing::Mqtt::Credentials credentials_;
  std::unique_ptr<Testing::Mqtt::Broker> broker_;
  Zorbel::Cloud::Settings settings_;
  FakeDispatcher dispatcher_;
  std::unique_ptr<Link> link_;
};

TEST_F(CloudLink, AnswersCarryTheCorrelationAndTheContentType) {
  StartLink();
  const struct {
    const char* content_type;
    VXB::MIME::Types type;
    const char* charset;
    const char* answer_type;
  } cases[] = {
      {"application/json", VXB::MIME::JSON, "", "application/json; charset=utf-8"},
      {"application/xml; charset=UTF-8", VXB::MIME::XML, "UTF-8", "application/xml; charset=utf-8"},
  };
  unsigned n = 0;
  for (const auto& c : cases) {
    const std::string key = "line-" + std::to_string(++n);
    std::vector<std::string> args = Valid(key);
    // Replaces Valid's application/json. In the XML case the charset UTF-8 must reach the
    // dispatcher as given, while the answer in both cases declares lowercase utf-8.
    args[5] = c.content_type;
    const json answer = Find(Ask(args), "answer");
    ASSERT_TRUE(answer.is_object()) << c.content_type;
    EXPECT_EQ(answer["correlation"], key);
    EXPECT_EQ(answer["content_type"], c.answer_type);
    EXPECT_EQ(answer["payload"], R"({"ConsultarEstado":{"Secuencia":"1"}})");
    EXPECT_EQ(answer["user"]["Zorbel-Status"], "200");
    EXPECT_FALSE(answer["user"].contains("Zorbel-Replayed"));
    EXPECT_EQ(answer["qos"], 1);
    // n is 1-based after ++n, so n - 1 indexes this case's request in arrival order.
    const FakeDispatcher::Request r = dispatcher_.Requests().at(n - 1);
    EXPECT_EQ(r.Controller, "caja1");
    EXPECT_EQ(r.ContentType, c.type);
    EXPECT_EQ(r.Charset, c.charset);
    EXPECT_EQ(r.IdempotencyKey, key);
    EXPECT_EQ(r.Document, R"({"ConsultarEstado":{}})");
    EXPECT_EQ(r.Client, std::string("MQTT ") + REPLIES);
    // With no expiry and the default settings, the deadline lies 30000 ms after arrival.
    EXPECT_EQ(r.DeadlineMs - r.ArrivedMs, 30000u);
  }
  const LinkCounters k = Counters();
  EXPECT_EQ(k.MessagesIn, 2u);
  EXPECT_EQ(k.Submitted, 2u);
  EXPECT_EQ(k.Refused, 0u);
  EXPECT_GE(k.MessagesOut, 3u);  // "online" and two answers
}

TEST_F(CloudLink, ReplayedAndRefusedAnswersSayItInUserProperties) {
  StartLink();
  const struct {
    unsigned status;
    bool replayed;
  } cases[] = {{200, true}, {422, false}};
  for (const auto& c : cases) {
    // Only the 422 may count as refused; the replayed 200 is a success that merely carries
    // Zorbel-Replayed.
    dispatcher_.SetAnswer(c.status, "{}", c.replayed);
    const json answer = Find(Ask(Valid("key-" + std::to_string(c.status))), "answer");
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["user"]["Zorbel-Status"], std::to_string(c.status));
    EXPECT_EQ(answer["user"].contains("Zorbel-Replayed"), c.replayed);
    if (c.replayed) {
      EXPECT_EQ(answer["user"]["Zorbel-Replayed"], "1");
    }
  }
  EXPECT_EQ(Counters().Refused, 1u);  // the 422
}

TEST_F(CloudLink, RequestWithoutResponseTopicIsDroppedWithALogLine) {
  StartLink();
  // With no --response-topic the link has nowhere to answer. --watch "#" also records every
  // message on the broker, and 1.5 s bounds the wait for an answer that never comes.
  const std::vector<json> lines = Ask({"--correlation", "k1", "--content-type", "application/json",
                                       "--payload", "{}", "--watch", "#", "--timeout", "1.5"});
  // Polled, because the client returns on its own time-out and not when the link has handled the
  // message.
  ASSERT_TRUE(Eventually([&] { return Counters().MessagesIn == 1; }));
  EXPECT_EQ(dispatcher_.Count(), 0u);
  EXPECT_EQ(Counters().Refused, 1u);
  EXPECT_EQ(LogLines("Mensaje descartado en zorbel/shop-0042/caja1/request: sin Response Topic"),
            1u)
      << LogText();
  // Nothing was published but the request itself and the link's presence.
  for (const json& line : lines) {
    if (!line.contains("other")) continue;
    const std::string topic = line["other"]["topic"];
    EXPECT_TRUE(topic == REQUEST_TOPIC || topic == "zorbel/shop-0042/status") << topic;
  }
}

TEST_F(CloudLink, BrokenRequestsAreAnsweredWithAnErrorAndNeverSubmitted) {
  StartLink();
  // Every case must be answered on the response topic with its status and error identifier in a
  // utf-8 JSON document, and never reach the dispatcher. The size case is 1048577 bytes, one past
  // 1 << 20.
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* status;
    const char* error;
  } cases[] = {
      {"no Correlation Data",
       {"--response-topic", REPLIES, "--content-type", "application/json", "--payload", "{}"},
       "400",
       "CLOUD_INVALID_MESSAGE"},
      {"a control byte in the Correlation Data",
       {"--response-topic", REPLIES, "--correlation-hex", "6b0a31", "--content-type",
        "application/json", "--payload", "{}"},
       "400",
       "CLOUD_INVALID_MESSAGE"},
      {"no Content Type",
       {"--response-topic", REPLIES, "--correlation", "c3", "--payload", "{}"},
       "415",
       "PROTOCOL_INVALID_CONTENT_TYPE"},
      {"a Content Type of neither format",
       {"--response-topic", REPLIES, "--correlation", "c4", "--content-type", "text/plain",
        "--payload", "{}"},
       "415",
       "PROTOCOL_INVALID_CONTENT_TYPE"},
      {"a document one byte over the limit",
       {"--response-topic", REPLIES, "--correlation", "c5", "--content-type", "application/json",
        "--payload-size", std::to_string((1u << 20) + 1)},
       "413",
       "CLOUD_INVALID_MESSAGE"},
  };
  for (const auto& c : cases) {
    const json answer = Find(Ask(c.args), "answer");
    ASSERT_TRUE(answer.is_object()) << c.what;
    EXPECT_EQ(answer["user"]["Zorbel-Status"], c.status) << c.what;
    EXPECT_EQ(answer["content_type"], "application/json; charset=utf-8") << c.what;
    const json doc = json::parse(answer["payload"].get<std::string>(), nullptr, false);
    EXPECT_EQ(doc["Error"]["Identificador"], c.error) << c.what << ": " << answer["payload"];
  }
  EXPECT_EQ(dispatcher_.Count(), 0u);
  // Each broken request counts once as refused and leaves exactly one rejection line in the log.
  EXPECT_EQ(Counters().Refused, std::size(cases));
  EXPECT_EQ(LogLines("Solicitud rechazada en "), std::size(cases));
}

TEST_F(CloudLink, OnlyRequestTopicsUnderThePrefixReachTheBridge) {
  StartLink();
  for (const char* topic :
       {"zorbel/shop-0042/caja1/extra/request", "zorbel/shop-0043/caja1/request",
        "zorbel/shop-0042/request", "zorbel/shop-0042/caja1/status"}) {
    // Each stray topic doubles as its own correlation key, and 0.5 s is enough since no answer may
    // come. The topics cover an extra level, another shop's prefix, a missing controller level and
    // a status topic.
    const json answer = Find(Ask(Valid(topic), topic, 0.5), "answer");
    EXPECT_TRUE(answer.is_null()) << topic;
  }
  // A request that does belong, as a fence: everything before it arrived.
  ASSERT_TRUE(Find(Ask(Valid("fence")), "answer").is_object());
  ASSERT_EQ(dispatcher_.Count(), 1u);
  EXPECT_EQ(dispatcher_.Requests()[0].IdempotencyKey, "fence");
  EXPECT_EQ(Counters().MessagesIn, 1u);
}

TEST_F(CloudLink, APacketBeyondTheSizeTheLinkAnnouncedIsNeverDelivered) {
  StartLink();
  std::vector<std::string> big = Valid("big");
  // 2u << 20 is 2097152 bytes, twice the document limit. MessagesIn of 1 after the fence shows the
  // packet never got to the link at all, unlike the 413 case, which is counted and answered.
  big.insert(big.end(), {"--payload-size", std::to_string(2u << 20)});
  EXPECT_TRUE(Find(Ask(big, REQUEST_TOPIC, 1.5), "answer").is_null());
  ASSERT_TRUE(Find(Ask(Valid("fence")), "answer").is_object());
  EXPECT_EQ(Counters().MessagesIn, 1u);
  EXPECT_EQ(dispatcher_.Count(), 1u);
}

TEST_F(CloudLink, BrokerRestartReconnectsAndRepublishesPresenceAndStatus) {
  // The TLS listener with the CA that signed the broker's certificate, so the reconnection also
  // happens over TLS.
  settings_.Broker = "mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort());
  settings_.CAFile = credentials_.CaFile.string();
  StartLink();
  link_->PublishControllerStatus("caja1", R"({"Estado":"ok"})");
  // Waiting until the status is retained proves it reached the broker before the restart wipes it.
  ASSERT_TRUE(Eventually([&] { return Retained("zorbel/shop-0042/caja1/status").is_object(); }));
  ASSERT_TRUE(broker_->Restart());
  ASSERT_TRUE(Eventually([&] {
    // Both together: exactly one reconnection, and it has completed.
    return Counters().Reconnects == 1 && State() == LinkState::CONNECTED;
  })) << Counters().LastError;
  const json presence = Retained("zorbel/shop-0042/status");
  ASSERT_TRUE(presence.is_object());
  EXPECT_EQ(presence["payload"], "online");
  // The broker kept nothing (no persistence): the link published it again.
  ASSERT_TRUE(Eventually([&] { return Retained("zorbel/shop-0042/caja1/status").is_object(); }));
  const json status = Retained("zorbel/shop-0042/caja1/status");
  EXPECT_EQ(status["payload"], R"({"Estado":"ok"})");
  EXPECT_EQ(status["content_type"], "application/json");
  ASSERT_TRUE(Find(Ask(Valid("after")), "answer").is_object());
  // Each transition is logged exactly once, even though the link may fail several attempts while
  // the broker is down, as Failures of at least 1 requires.
  EXPECT_EQ(LogLines("Conexi\xA2n perdida con"), 1u) << LogText();
  EXPECT_EQ(LogLines("Conectado de nuevo a"), 1u) << LogText();
  EXPECT_GE(Counters().Failures, 1u);
}

// Refused credentials, a certificate that does not verify, a name that
// does not resolve: the state says why, and the log says it once however
// often the link tries again.
TEST_F(CloudLink, FailingConnectionsShowInTheStateAndAreLoggedOnce) {
  // settings_ carries over between cases. The first keeps SetUp's plain URL with a wrong password;
  // the others restore the password and switch to mqtts with either the broker's CA or another
  // one.
  const struct {
    const char* what;
    const char* host;  // null: the broker's TLS listener; empty: its plain one
    const char* password;
    bool other_ca;
    const char* reason;
  } cases[] = {
      {"wrong password", "", "wrong", false, "rechazada"},
      {"CA that did not sign the broker's certificate", nullptr, Testing::Mqtt::PASSWORD, true,
       "TLS"},
      {"a name that does not resolve", "zorbel-broker.invalid", Testing::Mqtt::PASSWORD, false,
       "Lookup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.Password = c.password;
    if (c.host == nullptr || c.host[0] != 0) {
      settings_.Broker = std::string("mqtts://") + (c.host != nullptr ? c.host : "127.0.0.1") +
                         ":" + std::to_string(broker_->TlsPort());
      settings_.CAFile = (c.other_ca ? credentials_.OtherCaFile : credentials_.CaFile).string();
    }
    // The log accumulates across cases, so only the difference from this count is checked.
    const unsigned before = LogLines("Sin conexi\xA2n con");
    link_ = std::make_unique<Link>();
    ASSERT_TRUE(link_->Start(settings_, dispatcher_));
    // Four failures prove the link kept retrying. With waits capped at 1000 ms they fit the 10 s
    // poll, yet the log must still hold one line.
    ASSERT_TRUE(Eventually([&] { return Counters().Failures >= 4; }));
    const LinkCounters k = Counters();
    EXPECT_NE(k.State, LinkState::CONNECTED);
    EXPECT_NE(k.LastError.find(c.reason), std::string::npos) << k.LastError;
    EXPECT_EQ(k.Connections, 0u);
    EXPECT_EQ(LogLines("Sin conexi\xA2n con") - before, 1u) << LogText();
    link_.reset();
  }
}

TEST_F(CloudLink, TlsWithTheBrokersCaConnectsAndServes) {
  settings_.Broker = "mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort());
  settings_.CAFile = credentials_.CaFile.string();
  StartLink();
  const json answer = Find(Ask(Valid("tls-1")), "answer");
  ASSERT_TRUE(answer.is_object());
  EXPECT_EQ(answer["correlation"], "tls-1");
}

TEST_F(CloudLink, StopLeavesOfflineRetainedAndAKilledLinkLeavesItsWill) {
  StartLink();
  EXPECT_EQ(Retained("zorbel/shop-0042/status")["payload"], "online");
  // Read right after Stop returns, without polling, so Stop must already have left "offline"
  // retained.
  link_->Stop();
  EXPECT_EQ(Retained("zorbel/shop-0042/status")["payload"], "offline");
  EXPECT_EQ(Counters().State, LinkState::STOPPED);

  // The same link in a process of its own, killed: the broker publishes the
  // Last Will in its place.
  const std::filesystem::path out = dir_ / "probe.txt";
  Testing::Mqtt::Child probe;
  // The probe gets the plain URL and no CA file; its standard output goes to out.
  ASSERT_TRUE(probe.Start({ZORBEL_CLOUD_PROBE, settings_.Broker, PREFIX, Testing::Mqtt::USER,
                           Testing::Mqtt::PASSWORD, "zorbel-test-probe"},
                          out));
  // The probe prints "connected" once the broker has accepted it, so the file's first word signals
  // readiness.
  ASSERT_TRUE(Eventually([&] {
    std::ifstream in(out);
    std::string word;
    return static_cast<bool>(in >> word) && word == "connected";
  }));
  EXPECT_EQ(Retained("zorbel/shop-0042/status")["payload"], "online");
  probe.Kill();
  // Polled, because the broker publishes the will only after it notices that the connection is
  // dead.
  EXPECT_TRUE(
      Eventually([&] { return Retained("zorbel/shop-0042/status")["payload"] == "offline"; }));
}

// The expiry the broker hands over brings the deadline forward; a worker
// that takes the request after it refuses it, and nothing is sent.
TEST_F(CloudLink, TheDeadlineHonoursExpiryAndMaxCommandAge) {
  // A MaxCommandAge of 20 caps the window at 20000 ms, which the 600 s expiry case expects
  // exactly.
  settings_.MaxCommandAge = 20;
  StartLink();
  // Held requests get no answer until Release, so a deadline can pass while a request waits.
  dispatcher_.Hold(true);
  const struct {
    const char* expiry;
    std::uint64_t longest;
    std::uint64_t shortest;
  } cases[] = {{"1", 1000, 0}, {"600", 20000, 20000}};
  unsigned n = 0;
  for (const auto& c : cases) {
    std::vector<std::string> args = Valid("exp-" + std::to_string(n));
    args.insert(args.end(), {"--expiry", c.expiry});
    // The client runs in the background because its answer comes only after Release. The lambda
    // builds the arguments on the spot.
    BackgroundClient client(broker_->PlainPort(), [&] {
      std::vector<std::string> a = {"request", "--topic", REQUEST_TOPIC, "--timeout", "10"};
      a.insert(a.end(), args.begin(), args.end());
      return a;
    }());
    // Waits until the n-th request has reached the dispatcher.
    ASSERT_TRUE(dispatcher_.WaitFor(++n, std::chrono::seconds(10)));
    const FakeDispatcher::Request r = dispatcher_.Requests().back();
    EXPECT_LE(r.DeadlineMs - r.ArrivedMs, c.longest) << c.expiry;
    EXPECT_GE(r.DeadlineMs - r.ArrivedMs, c.shortest) << c.expiry;
    if (c.longest > 1000) {
      // Within its deadline, Release is expected to report 0 and the request gets an ordinary
      // answer.
      EXPECT_EQ(dispatcher_.Release(), 0u);
      EXPECT_TRUE(Find(client.Finish(), "answer").is_object());
      continue;
    }
    // The worker comes to it after the deadline.
    ASSERT_TRUE(Eventually(
        [&] { return Zorbel::Cloud::Expired(r, VXB::System::MonotonicMilliseconds()); }));
    EXPECT_EQ(dispatcher_.Release(), 1u);
    const json answer = Find(client.Finish(), "answer");
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["user"]["Zorbel-Status"], "504");
    const json doc = json::parse(answer["payload"].get<std::string>(), nullptr, false);
    EXPECT_EQ(doc["Error"]["Identificador"], "CLOUD_COMMAND_EXPIRED");
  }
  EXPECT_EQ(Counters().Expired, 1u);
}

// Never late: requests published while the link is offline are not kept
// for it; the client's resend after its time-out is what delivers, once the
// link is back. A retained request is never served either.
TEST_F(CloudLink, NothingPublishedWhileOfflineIsDeliveredLate) {
  StartLink();
  // Destroying the link must leave "offline" retained, which is asserted before anything is
  // published.
  link_.reset();
  ASSERT_EQ(Retained("zorbel/shop-0042/status")["payload"], "offline");
  // Three ordinary requests are published while no link is subscribed, then one retained request
  // follows.
  for (const char* key : {"late-1", "late-2", "late-3"}) {
    std::vector<std::string> args = {"publish", "--topic", REQUEST_TOPIC};
    const std::vector<std::string> valid = Valid(key);
    args.insert(args.end(), valid.begin(), valid.end());
    ASSERT_TRUE(Find(RunClient(broker_->PlainPort(), args), "published").get<bool>());
  }
  std::vector<std::string> stale = {"publish", "--topic", REQUEST_TOPIC, "--retain"};
  const std::vector<std::string> retained = Valid("retained-1");
  stale.insert(stale.end(), retained.begin(), retained.end());
  ASSERT_TRUE(Find(RunClient(broker_->PlainPort(), stale), "published").get<bool>());

  const int offline = OfflineSeconds();
  // The offline time plus 20 s leaves room for the link to come back and answer a resend, which
  // goes out every second.
  std::vector<std::string> resend = {
      "request",        "--topic", REQUEST_TOPIC, "--timeout", std::to_string(offline + 20),
      "--resend-every", "1"};
  const std::vector<std::string> line = Valid("line-1");
  resend.insert(resend.end(), line.begin(), line.end());
  BackgroundClient client(broker_->PlainPort(), resend);
  std::this_thread::sleep_for(std::chrono::seconds(offline));  // the time offline

  // Taken before the link restarts. Every request the dispatcher received must have arrived after
  // it, so none dates from the offline period.
  const std::uint64_t back = VXB::System::MonotonicMilliseconds();
  StartLink();
  const std::vector<json> lines = client.Finish();
  const json answer = Find(lines, "answer");
  ASSERT_TRUE(answer.is_object());
  EXPECT_EQ(answer["correlation"], "line-1");
  unsigned sends = 0;
  for (const json& l : lines) sends += l.contains("sent") ? 1 : 0;
  EXPECT_GE(sends, 2u) << "the answer came only to a resend";
  const std::vector<FakeDispatcher::Request> requests = dispatcher_.Requests();
  ASSERT_FALSE(requests.empty());
  // Only line-1 may arrive, never late-1, late-2, late-3 or retained-1. Refused of 0 shows the
  // retained request was not even turned away.
  for (const FakeDispatcher::Request& r : requests) {
    EXPECT_EQ(r.IdempotencyKey, "line-1");
    EXPECT_GE(r.ArrivedMs, back);
  }
  EXPECT_EQ(Counters().Refused, 0u);
  std::printf("offline %d s: the client sent %u times, the bridge got %zu request(s)\n", offline,
              sends, requests.size());
}

}  // namespace
