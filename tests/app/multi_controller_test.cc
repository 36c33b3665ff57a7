// Several controllers on one bridge, end to end: each controller's own
// emulator on its own pseudo-terminal. Requests reach the controller their
// address names and no other; journals are per controller; a long command
// on one holds nobody on another; a controller whose port is missing is
// answered at once and comes up when its port appears; a full queue is
// refused with nothing sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/front_end.h"
#include "testing/http_client.h"
#include "testing/scratch_dir.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/emulator.h"

namespace Zorbel {
namespace {

using Testing::HttpAnswer;
using Testing::HttpRequest;

// One emulated controller on its own pseudo-terminal.
struct Line {
  explicit Line(ZorbelEmulator::Options Options) {
    EXPECT_TRUE(pty.Open());
    emulator = std::make_unique<ZorbelEmulator::Emulator>(pty, std::move(Options));
    thread = std::thread([this] { emulator->Serve(); });
  }
  ~Line() {
    emulator->Stop();
    thread.join();
  }
  unsigned Executed() const { return emulator->GetStats().Executed.load(); }
  VXB::PseudoTerminal pty;
  std::unique_ptr<ZorbelEmulator::Emulator> emulator;
  std::thread thread;
};

class MultiController : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }
  // The bridge over the lines: the first is "principal", the others are
  // named Names (their ports: Ports, or the lines' own).
  void StartBridge(const std::vector<Line*>& Lines, const std::vector<std::string>& Names,
                   const std::vector<std::string>& Ports = {}) {
    ConfigParams config;
    config.HTTPPort = 0;
    config.SerialPortName = Lines[0]->pty.SlavePath();
    for (std::size_t i = 0; i < Names.size(); ++i) {
      const std::string port = i < Ports.size() ? Ports[i] : Lines[i + 1]->pty.SlavePath();
      config.Controllers.push_back({Names[i], port, 9600.0});
    }
    front_ = MakeHTTPFrontEnd(config, "zorbel");
    ASSERT_TRUE(front_->Start(nullptr, nullptr)) << VXB::Error::GetCurrent().Context;
    port_ = front_->Port();
  }
  void TearDown() override {
    if (front_) {
      front_->Stop();
      front_->WaitStopped();
    }
  }
  HttpAnswer Post(const std::string& Page, const std::string& Body, const std::string& Extra = "") {
    return HttpRequest(port_, "POST", "/" + Page, "application/json", Body, 20000, Extra);
  }
  nlohmann::json Status() {
    return nlohmann::json::parse(HttpRequest(port_, "GET", "/status.json", "", "").Body);
  }

  std::unique_ptr<FrontEnd> front_;
  unsigned port_ = 0;
};

constexpr const char* STATUS = R"({"ConsultarEstado":{}})";

TEST_F(MultiController, EachAddressReachesItsControllerOnly) {
  Line a({});
  Line b({});
  StartBridge({&a, &b}, {"caja2"});
  const struct {
    const char* page;
    int status;
    unsigned a, b;  // executions after the request
  } cases[] = {
      {"fiscal.json", 200, 1, 0},           {"principal/fiscal.json", 200, 2, 0},
      {"caja2/fiscal.json", 200, 2, 1},     {"CAJA2/fiscal.xml", 200, 2, 2},
      {"nadie/fiscal.json", 404, 2, 2},     {"caja2/status.json", 404, 2, 2},
      {"caja2/sub/fiscal.json", 404, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const HttpAnswer r = Post(c.page, STATUS);
    EXPECT_EQ(r.Status, c.status) << r.Body;
    EXPECT_EQ(a.Executed(), c.a);
    EXPECT_EQ(b.Executed(), c.b);
  }
  // The unknown name's answer names the controllers there are.
  const nlohmann::json unknown = nlohmann::json::parse(Post("nadie/fiscal.json", STATUS).Body);
  EXPECT_EQ(unknown.at("Controladores"), nlohmann::json::parse(R"(["principal","caja2"])"));
  EXPECT_EQ(unknown.at("Error").at("Contexto"), "nadie");
  // /status.json lists both, each with its own counts.
  const nlohmann::json s = Status();
  ASSERT_EQ(s.at("controllers").size(), 2u);
  EXPECT_EQ(s.at("controllers")[1].at("name"), "caja2");
  EXPECT_EQ(s.at("controllers")[1].at("counts").at("commands"), 2);
  EXPECT_TRUE(s.at("controllers")[1].at("up").get<bool>());
  EXPECT_EQ(s.at("counts").at("commands"), 2);  // the first one's, at the top
}

// The same Secuencia or Idempotency-Key on two controllers are two
// commands: each journal answers only for its own controller.
TEST_F(MultiController, KeysAndSequencesArePerController) {
  Line a({});
  Line b({});
  StartBridge({&a, &b}, {"caja2"});
  const std::string item = R"({"ImprimirTextoFiscal":{"Texto":"x","Secuencia":"5"}})";
  EXPECT_EQ(Post("fiscal.json", item).Status, 200);
  EXPECT_EQ(Post("caja2/fiscal.json", item).Status, 200);
  const std::string keyed = R"({"ImprimirTextoFiscal":{"Texto":"y"}})";
  const std::string key = "Idempotency-Key: linea-1\r\n";
  const HttpAnswer k1 = Post("fiscal.json", keyed, key);
  const HttpAnswer k2 = Post("caja2/fiscal.json", keyed, key);
  for (const HttpAnswer* k : {&k1, &k2}) {
    EXPECT_EQ(k->Body.find("\"Error\""), std::string::npos) << k->Body;
    EXPECT_EQ(k->Head.find("Zorbel-Replayed"), std::string::npos) << k->Head;
  }
  EXPECT_EQ(a.Executed(), 2u);
  EXPECT_EQ(b.Executed(), 2u);
  // Sent again to each, each is answered from its own journal.
  for (const char* page : {"fiscal.json", "caja2/fiscal.json"}) {
    const HttpAnswer again = Post(page, keyed, key);
    EXPECT_NE(again.Head.find("Zorbel-Replayed: 1"), std::string::npos) << page;
  }
  EXPECT_EQ(a.Executed(), 2u);
  EXPECT_EQ(b.Executed(), 2u);
}

// A command that prints for seconds on one controller: the other's status
// queries are all answered while it prints, and so is /status.json.
TEST_F(MultiController, ALongCommandOnOneHoldsNobodyElse) {
  ZorbelEmulator::Options slow;
  slow.SlowMs = 3000;
  Line a(slow);
  Line b({});
  StartBridge({&a, &b}, {"caja2"});
  auto report = std::async(std::launch::async, [this] {
    return Post("fiscal.json", R"({"ImprimirTextoFiscal":{"Texto":"largo"}})");
  });
  // Until the first controller has the long command, nothing is proven.
  for (int i = 0; i < 2000 && a.emulator->GetStats().Packets.load() == 0; ++i)
    VXB::System::Sleep(1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Post("caja2/fiscal.json", STATUS).Status, 200);
  EXPECT_EQ(Status().at("controllers")[1].at("counts").at("commands"), 5);
  EXPECT_EQ(report.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the long command ended before the other controller's queries";
  EXPECT_EQ(report.get().Status, 200);
  EXPECT_EQ(b.Executed(), 5u);
}

// A controller whose port is missing: the bridge starts, the controller is
// down and answered at once naming its port, nothing queued; the others
// serve. When its port appears, it comes up by itself.
TEST_F(MultiController, AMissingPortIsAnsweredAtOnceAndTriedAgain) {
  Line a({});
  Line b({});
  const auto dir = Testing::MakeScratchDir("multi");
  const std::string later = (dir / "ttyLATER").string();
  StartBridge({&a}, {"caja2"}, {later});
  const HttpAnswer down = Post("caja2/fiscal.json", STATUS);
  EXPECT_EQ(down.Status, 503);
  EXPECT_NE(down.Body.find("PROTOCOL_NO_TRANSPORT"), std::string::npos) << down.Body;
  EXPECT_NE(down.Body.find(later), std::string::npos) << down.Body;
  EXPECT_EQ(Post("fiscal.json", STATUS).Status, 200);
  EXPECT_FALSE(Status().at("controllers")[1].at("up").get<bool>());
  // The adapter is plugged in.
  std::filesystem::create_symlink(b.pty.SlavePath(), later);
  bool up = false;
  for (int i = 0; i < 200 && !up; ++i) {
    up = Status().at("controllers")[1].at("up").get<bool>();
    if (!up) VXB::System::Sleep(50);
  }
  ASSERT_TRUE(up) << "the port was not opened again";
  EXPECT_EQ(Post("caja2/fiscal.json", STATUS).Status, 200);
  EXPECT_EQ(b.Executed(), 1u);
  std::filesystem::remove_all(dir);
}

// More requests than the queue holds while the controller prints: the ones
// beyond are refused with 503 and never reach the line.
TEST_F(MultiController, AFullQueueIsRefusedWithNothingSent) {
  ZorbelEmulator::Options slow;
  slow.SlowMs = 2000;
  Line a(slow);
  StartBridge({&a}, {});
  auto first = std::async(std::launch::async, [this] {
    return Post("fiscal.json", R"({"ImprimirTextoFiscal":{"Texto":"largo"}})");
  });
  for (int i = 0; i < 2000 && a.emulator->GetStats().Packets.load() == 0; ++i)
    VXB::System::Sleep(1);
  std::vector<std::future<HttpAnswer>> more;
  for (int i = 0; i < 40; ++i)
    more.push_back(std::async(std::launch::async, [this] { return Post("fiscal.json", STATUS); }));
  unsigned refused = 0;
  unsigned answered = 0;
  for (auto& f : more) {
    const HttpAnswer r = f.get();
    if (r.Status == 503) {
      ++refused;
      EXPECT_NE(r.Body.find("PROTOCOL_COMMAND_REJECTED"), std::string::npos) << r.Body;
    } else if (r.Status == 200) {
      ++answered;
    }
  }
  EXPECT_EQ(first.get().Status, 200);
  EXPECT_GE(refused, 8u);
  EXPECT_EQ(answered + refused, 40u);
  EXPECT_EQ(a.Executed(), 1 + answered);
}

}  // namespace
}  // namespace Zorbel
