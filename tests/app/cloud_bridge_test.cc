// The whole zorbel program with its cloud link, end to end: `zorbel test`
// in a directory of its own, the controller emulator on a pseudo-terminal,
// Debian's mosquitto broker (TLS and plain listeners, a password file) and
// Paho's Python client as the point of sale in the cloud
// (cloud/mqtt_rig.h). What a shop relies on: a sale through the broker
// prints once, a resend with the same Correlation Data is answered from the
// journal, a request that waited too long is never sent, a broker that
// refuses the bridge leaves HTTP serving, HTTP and MQTT requests to one
// controller take turns, and neither a broker restart nor a killed bridge
// makes anything print twice.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_errno.h"
#include "cloud/link.h"
#include "cloud/mqtt_rig.h"
#include "testing/http_client.h"
#include "testing/scratch_dir.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/emulator.h"

namespace {

using nlohmann::json;
using Testing::HttpAnswer;
using Testing::HttpRequest;
using Testing::Mqtt::Find;
using Testing::Mqtt::RunClient;
using Clock = std::chrono::steady_clock;

constexpr const char* PREFIX = "zorbel/shop-7";
constexpr const char* REQUESTS = "zorbel/shop-7/caja1/request";
constexpr const char* REPLIES = "pos/replies/1";
constexpr const char* STATUS = R"({"ConsultarEstado":{}})";
constexpr const char* LONG = R"({"ImprimirTextoFiscal":{"Texto":"largo"}})";

const char* const SALE[] = {
    R"({"AbrirDocumento":{"CodigoComprobante":"83"}})",
    R"({"ImprimirItem":{"Descripcion":"Cafe","Cantidad":"1","PrecioUnitario":"2.50",)"
    R"("CondicionIVA":"7","AlicuotaIVA":"21.00","OperacionMonto":"M",)"
    R"("MagnitudImpuestoInterno":"0","ModoBaseTotal":"T"}})",
    R"({"ImprimirPago":{"Descripcion":"Efectivo","Monto":"2.50","Operacion":"T"}})",
    R"({"CerrarDocumento":{}})",
};

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Eventually(const std::function<bool()>& Condition,
                std::chrono::milliseconds Limit = std::chrono::seconds(15)) {
  const Clock::time_point end = Clock::now() + Limit;
  while (Clock::now() < end) {
    if (Condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return Condition();
}

// The answer's "Error" object (at the top or under the command's name), or
// null.
json ErrorOf(const json& Answer) {
  const json doc = json::parse(Answer.value("payload", ""), nullptr, false);
  if (!doc.is_object()) return nullptr;
  if (doc.contains("Error")) return doc["Error"];
  for (const auto& item : doc.items())
    if (item.value().is_object() && item.value().contains("Error")) return item.value()["Error"];
  return nullptr;
}

class CloudBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
    Zorbel::Cloud::Error::Init();
  }

  void SetUp() override {
    const std::string missing = Testing::Mqtt::MissingParts();
    if (!missing.empty()) GTEST_SKIP() << "needs" << missing;
    if (!Zorbel::Cloud::Available()) GTEST_SKIP() << "built without libmosquitto";
    dir_ = Testing::MakeScratchDir("cloud_bridge");
    ASSERT_TRUE(pty_.Open());
    ASSERT_TRUE(credentials_.Make());
    broker_ = std::make_unique<Testing::Mqtt::Broker>(credentials_);
    ASSERT_TRUE(broker_->Start());
    http_port_ = Testing::Mqtt::FreePort();
  }

  void TearDown() override {
    if (program_) program_->Terminate();
    if (emulator_) emulator_->Stop();
    if (thread_.joinable()) thread_.join();
    if (HasFailure() && broker_) std::fprintf(stderr, "log:\n%s\n", Log().c_str());
  }

  void StartEmulator(ZorbelEmulator::Options Options = {}) {
    emulator_ = std::make_unique<ZorbelEmulator::Emulator>(pty_, std::move(Options));
    thread_ = std::thread([this] { emulator_->Serve(); });
  }

  // The <Cloud> section to the plain listener with the test's user.
  std::string PlainCloud(const std::string& Password = Testing::Mqtt::PASSWORD,
                         unsigned MaxAge = 30) const {
    return "<Cloud><Broker>mqtt://127.0.0.1:" + std::to_string(broker_->PlainPort()) +
           "</Broker><TopicPrefix>" + PREFIX + "</TopicPrefix><Username>" + Testing::Mqtt::USER +
           "</Username><Password>" + Password + "</Password><MaxCommandAge>" +
           std::to_string(MaxAge) + "</MaxCommandAge></Cloud>";
  }

  // Starts `zorbel test` with Cloud as its <Cloud> section; waits until it
  // serves HTTP and, when Connected, until its link is connected.
  void StartProgram(const std::string& Cloud, bool Connected = true) {
    std::ofstream(dir_ / "proxyconfig.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n  <SerialPort>"
        << pty_.SlavePath() << "</SerialPort>\n  <BaudRate>9600</BaudRate>\n  <HttpPort>"
        << http_port_ << "</HttpPort>\n  <ControllerName>caja1</ControllerName>\n  "
        << "<DebugLevel>1</DebugLevel>\n  " << Cloud << "\n</config>\n";
    program_ = std::make_unique<Testing::Mqtt::Child>();
    ASSERT_TRUE(program_->Start({ZORBEL_PROGRAM, "test"}, dir_ / "out.txt"));
    ASSERT_TRUE(Eventually([&] {
      return HttpRequest(http_port_, "GET", "/status.json", "", "", 500).Status == 200;
    })) << ReadFile(dir_ / "out.txt");
    if (Connected)
      ASSERT_TRUE(Eventually([&] { return CloudStatus().value("connected", false); }))
          << CloudStatus().dump();
  }

  json StatusJson() {
    return json::parse(HttpRequest(http_port_, "GET", "/status.json", "", "", 2000).Body, nullptr,
                       false);
  }
  json CloudStatus() {
    const json s = StatusJson();
    return s.is_object() && s.contains("cloud") ? s["cloud"] : json::object();
  }

  // One request through the broker, waiting for its answer; with Resend,
  // published again every second until answered.
  json Ask(const std::string& Key, const std::string& Document, std::vector<std::string> Extra = {},
           const char* Topic = REQUESTS) {
    std::vector<std::string> args = {"request",
                                     "--topic",
                                     Topic,
                                     "--response-topic",
                                     REPLIES,
                                     "--correlation",
                                     Key,
                                     "--content-type",
                                     "application/json",
                                     "--payload",
                                     Document,
                                     "--timeout",
                                     "15"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    return Find(RunClient(broker_->PlainPort(), args), "answer");
  }

  HttpAnswer Post(const std::string& Document) {
    return HttpRequest(http_port_, "POST", "/fiscal.json", "application/json", Document, 20000);
  }

  unsigned Executed() const { return emulator_->GetStats().Executed.load(); }
  std::string Log() const { return ReadFile(dir_ / "zorbel.log1.log"); }

  // Waits until the controller has a packet beyond Packets.
  void UntilPacket(unsigned Packets) {
    for (int i = 0; i < 5000 && emulator_->GetStats().Packets.load() <= Packets; ++i)
      VXB::System::Sleep(1);
  }

  std::filesystem::path dir_;
  VXB::PseudoTerminal pty_;
  Testing::Mqtt::Credentials credentials_;
  std::unique_ptr<Testing::Mqtt::Broker> broker_;
  std::unique_ptr<ZorbelEmulator::Emulator> emulator_;
  std::thread thread_;
  std::unique_ptr<Testing::Mqtt::Child> program_;
  unsigned http_port_ = 0;
};

// A sale line by line, each with a new Correlation Data: every answer is
// its own command's, with the same Correlation Data and Zorbel-Status 200;
// a resend of a line is answered from the journal, marked, and prints
// nothing; the key on another document is refused.
TEST_F(CloudBridge, AWholeSalePrintsOnceAndAResendIsReplayed) {
  StartEmulator();
  StartProgram(PlainCloud());
  std::vector<json> answers;
  for (std::size_t i = 0; i < std::size(SALE); ++i) {
    SCOPED_TRACE(SALE[i]);
    const json a = Ask("sale-1-line-" + std::to_string(i), SALE[i]);
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a["correlation"], "sale-1-line-" + std::to_string(i));
    EXPECT_EQ(a["user"]["Zorbel-Status"], "200");
    EXPECT_FALSE(a["user"].contains("Zorbel-Replayed"));
    EXPECT_EQ(a["content_type"], "application/json; charset=utf-8");
    EXPECT_TRUE(ErrorOf(a).is_null()) << a["payload"];
    const std::string command = json::parse(SALE[i]).begin().key();
    EXPECT_EQ(json::parse(a["payload"].get<std::string>()).begin().key(), command);
    answers.push_back(a);
  }
  EXPECT_EQ(Executed(), std::size(SALE));
  const struct {
    const char* what;
    std::size_t line;
    const char* document;  // null: the line's own
    const char* status;
    bool replayed;
  } again[] = {
      {"the same line again", 1, nullptr, "200", true},
      {"the last line again", 3, nullptr, "200", true},
      {"its key on another document", 1, STATUS, "422", false},
  };
  for (const auto& c : again) {
    SCOPED_TRACE(c.what);
    const json a = Ask("sale-1-line-" + std::to_string(c.line),
                       c.document != nullptr ? c.document : SALE[c.line]);
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a["user"]["Zorbel-Status"], c.status);
    EXPECT_EQ(a["user"].contains("Zorbel-Replayed"), c.replayed);
    if (c.replayed) {
      EXPECT_EQ(a["user"]["Zorbel-Replayed"], "1");
      EXPECT_EQ(a["payload"], answers[c.line]["payload"]);
    }
  }
  EXPECT_EQ(Executed(), std::size(SALE));
  const json cloud = CloudStatus();
  EXPECT_EQ(cloud["state"], "connected");
  EXPECT_EQ(cloud["messages_in"], std::size(SALE) + std::size(again));
  EXPECT_EQ(cloud["refused"], 1);
  EXPECT_EQ(cloud["expired"], 0);
}

// The controller's status is published retained under its name when it
// changes, at most once a second; the pages show the link.
TEST_F(CloudBridge, TheControllersStatusIsRetainedAndThePagesShowTheLink) {
  StartEmulator();
  StartProgram(PlainCloud());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Ask("status-" + std::to_string(i), STATUS).is_object());
  const std::string topic = std::string(PREFIX) + "/caja1/status";
  json status;
  ASSERT_TRUE(Eventually([&] {
    const json m = Find(RunClient(broker_->PlainPort(),
                                  {"watch", "--topic", topic, "--seconds", "2", "--count", "1"}),
                        "message");
    if (!m.is_object()) return false;
    status = m;
    const json doc = json::parse(m["payload"].get<std::string>(), nullptr, false);
    return doc.is_object() && doc["counts"]["commands"] == 3;
  })) << status.dump();
  EXPECT_TRUE(status["retain"].get<bool>());
  const json doc = json::parse(status["payload"].get<std::string>());
  EXPECT_EQ(doc["name"], "caja1");
  EXPECT_TRUE(doc["up"].get<bool>());
  // A burst of commands over HTTP: the status changes with each, and goes
  // out at most once a second (and the latest one last).
  Testing::Mqtt::BackgroundClient watch(broker_->PlainPort(),
                                        {"watch", "--topic", topic, "--seconds", "3.5"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  constexpr int BURST = 15;
  const Clock::time_point begun = Clock::now();
  for (int i = 0; i < BURST; ++i) ASSERT_EQ(Post(STATUS).Status, 200);
  const double took = std::chrono::duration<double>(Clock::now() - begun).count();
  std::vector<json> seen;
  for (const json& line : watch.Finish())
    if (line.contains("message")) seen.push_back(line["message"]);
  ASSERT_FALSE(seen.empty());
  // The retained one first, then at most one a second after it.
  EXPECT_LE(seen.size(), 2u + static_cast<std::size_t>(took) + 1u) << seen.size();
  EXPECT_LT(seen.size(), static_cast<std::size_t>(BURST));
  EXPECT_EQ(json::parse(seen.back()["payload"].get<std::string>())["counts"]["commands"],
            3 + BURST);
  const json presence =
      Find(RunClient(broker_->PlainPort(), {"watch", "--topic", std::string(PREFIX) + "/status",
                                            "--seconds", "2", "--count", "1"}),
           "message");
  ASSERT_TRUE(presence.is_object());
  EXPECT_EQ(presence["payload"], "online");
  const std::string metrics = HttpRequest(http_port_, "GET", "/metrics", "", "").Body;
  for (const char* line : {"zorbel_cloud_connected 1", "zorbel_cloud_messages_received_total 3",
                           "zorbel_cloud_requests_expired_total 0"})
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  const std::string index = HttpRequest(http_port_, "GET", "/", "", "").Body;
  EXPECT_NE(index.find("Nube (MQTT)"), std::string::npos);
  EXPECT_NE(index.find("conectado a mqtt://127.0.0.1"), std::string::npos);
}

// A request that would wait behind a long command past its expiry interval
// or past MaxCommandAge is refused when its turn comes: 504, nothing sent.
TEST_F(CloudBridge, ARequestThatWaitedTooLongIsNeverSent) {
  ZorbelEmulator::Options slow;
  slow.SlowMs = 3000;
  StartEmulator(slow);
  StartProgram(PlainCloud(Testing::Mqtt::PASSWORD, 2));
  const struct {
    const char* what;
    std::vector<std::string> extra;
  } cases[] = {
      {"an expiry interval of 1 s", {"--expiry", "1"}},
      {"MaxCommandAge of 2 s", {}},
  };
  unsigned n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const unsigned packets = emulator_->GetStats().Packets.load();
    const unsigned before = Executed();
    auto long_one = std::async(std::launch::async, [this] { return Post(LONG); });
    UntilPacket(packets);
    const json a = Ask("late-" + std::to_string(++n), STATUS, c.extra);
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a["user"]["Zorbel-Status"], "504");
    EXPECT_EQ(ErrorOf(a).value("Identificador", ""), "CLOUD_COMMAND_EXPIRED") << a["payload"];
    EXPECT_EQ(long_one.get().Status, 200);
    EXPECT_EQ(Executed(), before + 1);  // the long command only
  }
  EXPECT_EQ(CloudStatus()["expired"], std::size(cases));
}

// A broker that refuses the bridge: the reason in /status.json and the
// log, and HTTP serves all along.
TEST_F(CloudBridge, ARefusedConnectionIsLoggedAndHttpServes) {
  StartEmulator();
  const std::string tls_other_ca =
      "<Cloud><Broker>mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort()) +
      "</Broker><TopicPrefix>" + PREFIX + "</TopicPrefix><Username>" + Testing::Mqtt::USER +
      "</Username><Password>" + Testing::Mqtt::PASSWORD + "</Password><CAFile>" +
      credentials_.OtherCaFile.string() + "</CAFile></Cloud>";
  const struct {
    const char* what;
    std::string cloud;
    const char* reason;
  } cases[] = {
      {"a wrong password", PlainCloud("wrong"), "rechazada"},
      {"a CA that did not sign the broker's certificate", tls_other_ca, "TLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartProgram(c.cloud, false);
    ASSERT_TRUE(Eventually([&] { return CloudStatus().value("failures", 0) >= 1; }));
    const json cloud = CloudStatus();
    EXPECT_FALSE(cloud["connected"].get<bool>());
    EXPECT_NE(cloud["last_error"].get<std::string>().find(c.reason), std::string::npos)
        << cloud.dump();
    EXPECT_EQ(Post(STATUS).Status, 200);
    EXPECT_NE(Log().find("Sin conexi"), std::string::npos) << Log();
    program_->Terminate();
    std::filesystem::remove(dir_ / "zorbel.log1.log");
  }
}

// HTTP and MQTT requests for one controller at once: each answered with its
// own command's answer (its Secuencia), one at a time on the line.
TEST_F(CloudBridge, HttpAndMqttRequestsTakeTurns) {
  StartEmulator();
  StartProgram(PlainCloud());
  constexpr unsigned EACH = 4;
  const auto document = [](unsigned Sequence) {
    return R"({"ConsultarEstado":{"Secuencia":")" + std::to_string(Sequence) + R"("}})";
  };
  std::vector<std::unique_ptr<Testing::Mqtt::BackgroundClient>> clients;
  for (unsigned i = 1; i <= EACH; ++i) {
    const std::string replies = std::string(REPLIES) + "/" + std::to_string(i);
    clients.push_back(std::make_unique<Testing::Mqtt::BackgroundClient>(
        broker_->PlainPort(),
        std::vector<std::string>{"request", "--topic", REQUESTS, "--response-topic", replies,
                                 "--correlation", "turn-" + std::to_string(i), "--content-type",
                                 "application/json", "--payload", document(i), "--timeout", "20"}));
  }
  std::vector<std::future<HttpAnswer>> posts;
  for (unsigned i = 1; i <= EACH; ++i) {
    const std::string body = document(40 + i);
    posts.push_back(std::async(std::launch::async, [this, body] { return Post(body); }));
  }
  for (unsigned i = 1; i <= EACH; ++i) {
    const HttpAnswer h = posts[i - 1].get();
    EXPECT_EQ(h.Status, 200);
    EXPECT_EQ(json::parse(h.Body)["ConsultarEstado"]["Secuencia"], std::to_string(40 + i))
        << h.Body;
    const json a = Find(clients[i - 1]->Finish(), "answer");
    ASSERT_TRUE(a.is_object()) << i;
    EXPECT_EQ(json::parse(a["payload"].get<std::string>())["ConsultarEstado"]["Secuencia"],
              std::to_string(i))
        << a["payload"];
  }
  EXPECT_EQ(Executed(), 2 * EACH);
  EXPECT_EQ(emulator_->GetStats().BadPackets.load(), 0u);
}

// The broker restarted in the middle of a sale: the point of sale resends
// each line with the same Correlation Data until it is answered; the link
// comes back and every line prints once.
TEST_F(CloudBridge, ABrokerRestartMidSalePrintsEachLineOnce) {
  StartEmulator();
  StartProgram(PlainCloud());
  for (std::size_t i = 0; i < std::size(SALE); ++i) {
    SCOPED_TRACE(SALE[i]);
    if (i == 2) ASSERT_TRUE(broker_->Restart());
    const json a = Ask("sale-2-line-" + std::to_string(i), SALE[i],
                       {"--resend-every", "1", "--timeout", "30"});
    ASSERT_TRUE(a.is_object());
    EXPECT_EQ(a["user"]["Zorbel-Status"], "200");
    EXPECT_TRUE(ErrorOf(a).is_null()) << a["payload"];
  }
  EXPECT_EQ(Executed(), std::size(SALE));
  EXPECT_GE(CloudStatus().value("reconnects", 0), 1);
}

// The bridge killed while the controller prints a command from the cloud:
// started again, the resend with the same Correlation Data is answered and
// the command is not executed a second time.
TEST_F(CloudBridge, ABridgeKilledAfterTheCommandReachedTheControllerPrintsItOnce) {
  ZorbelEmulator::Options slow;
  slow.SlowMs = 1500;
  StartEmulator(slow);
  StartProgram(PlainCloud());
  ASSERT_TRUE(Ask("kill-0", SALE[0]).is_object());
  const unsigned packets = emulator_->GetStats().Packets.load();
  Testing::Mqtt::BackgroundClient first(
      broker_->PlainPort(),
      {"request", "--topic", REQUESTS, "--response-topic", REPLIES, "--correlation", "kill-1",
       "--content-type", "application/json", "--payload", SALE[1], "--timeout", "3"});
  UntilPacket(packets);
  ASSERT_GT(emulator_->GetStats().Packets.load(), packets);
  program_->Kill();
  first.Finish();
  StartProgram(PlainCloud());
  const json a = Ask("kill-1", SALE[1], {"--resend-every", "2", "--timeout", "30"});
  ASSERT_TRUE(a.is_object());
  EXPECT_EQ(a["user"]["Zorbel-Status"], "200");
  EXPECT_TRUE(ErrorOf(a).is_null()) << a["payload"];
  EXPECT_EQ(Executed(), 2u);
}

}  // namespace

// A program built without libmosquitto refuses a <Cloud> section at start,
// saying why, and serves nothing (runs in such a build only).
TEST(CloudBridgeWithoutTheLibrary, ACloudSectionIsRefusedAtStart) {
  if (Zorbel::Cloud::Available()) GTEST_SKIP() << "built with libmosquitto";
  const std::filesystem::path dir = Testing::MakeScratchDir("cloud_unbuilt");
  VXB::PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  const unsigned port = Testing::Mqtt::FreePort();
  std::ofstream(dir / "proxyconfig.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><SerialPort>" << pty.SlavePath()
      << "</SerialPort><HttpPort>" << port
      << "</HttpPort><Cloud><Broker>mqtt://127.0.0.1:1883</Broker><TopicPrefix>zorbel/x"
      << "</TopicPrefix></Cloud></config>\n";
  Testing::Mqtt::Child program;
  ASSERT_TRUE(program.Start({ZORBEL_PROGRAM, "test"}, dir / "out.txt"));
  ASSERT_TRUE(Eventually([&] { return !program.Running(); }, std::chrono::seconds(30)));
  const std::string out = ReadFile(dir / "out.txt");
  EXPECT_NE(out.find("Zorbel fue construido sin el enlace MQTT (libmosquitto): quite <Cloud> de "
                     "proxyconfig.xml"),
            std::string::npos)
      << out;
  EXPECT_NE(HttpRequest(port, "GET", "/", "", "", 500).Status, 200);
}
