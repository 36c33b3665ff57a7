// The bridge's dispatcher of cloud requests over real controller units,
// each on a pseudo-terminal with the controller emulator behind it: the
// controller found in any letter case, the refusals (unknown controller,
// full queue, controller down, a deadline passed on arrival or while
// queued) with nothing sent, and the Correlation Data working as the
// Idempotency-Key of the journal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cloud_dispatcher.h"
#include "app/controller_unit.h"
#include "cloud/cloud_errno.h"
#include "testing/scratch_dir.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/emulator.h"

namespace Zorbel {
namespace {

constexpr const char* STATUS = R"({"ConsultarEstado":{}})";
constexpr const char* LONG = R"({"ImprimirTextoFiscal":{"Texto":"largo"}})";

// The answers handed back, in the order they came.
class Answers {
 public:
  Cloud::Done Taker() {
    return [this](Cloud::Answer&& A) {
      const std::lock_guard<std::mutex> lock(mutex_);
      got_.push_back(std::move(A));
      changed_.notify_all();
    };
  }
  // Waits (bounded) until N answers came; a copy of them.
  std::vector<Cloud::Answer> Wait(std::size_t N) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return got_.size() >= N; });
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Cloud::Answer> got_;
};

class CloudDispatcher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
    Cloud::Error::Init();
  }
  void SetUp() override {
    ASSERT_TRUE(pty_.Open());
    dir_ = Testing::MakeScratchDir("cloud_dispatcher");
  }
  void Start(ZorbelEmulator::Options Options, const std::string& Port = "") {
    emulator_ = std::make_unique<ZorbelEmulator::Emulator>(pty_, std::move(Options));
    thread_ = std::thread([this] { emulator_->Serve(); });
    ControllerParams p{"caja1", Port.empty() ? pty_.SlavePath() : Port, 9600.0};
    units_.push_back(std::make_unique<ControllerUnit>(p, true, nullptr));
    ASSERT_TRUE(units_.back()->Start(dir_.string(), 64 * 1024, false, nullptr));
  }
  void TearDown() override {
    for (auto& u : units_) u->Halt();
    for (auto& u : units_) u->Join();
    if (emulator_) emulator_->Stop();
    if (thread_.joinable()) thread_.join();
  }
  static Cloud::Request Make(const std::string& Controller, const std::string& Key,
                             const char* Document = STATUS, std::uint64_t AgeMs = 30000) {
    Cloud::Request r;
    r.Controller = Controller;
    r.ContentType = VXB::MIME::JSON;
    r.Document = Document;
    r.IdempotencyKey = Key;
    r.Client = "MQTT pos/replies";
    r.ArrivedMs = VXB::System::MonotonicMilliseconds();
    r.DeadlineMs = r.ArrivedMs + AgeMs;
    return r;
  }
  unsigned Executed() const { return emulator_->GetStats().Executed.load(); }
  // The error's identifier, at the top or under the command's name.
  static std::string Identifier(const Cloud::Answer& A) {
    nlohmann::json j = nlohmann::json::parse(A.Document, nullptr, false);
    if (j.is_object() && j.size() == 1 && !j.contains("Error")) j = j.begin().value();
    if (!j.is_object() || !j.contains("Error")) return "";
    return j["Error"].value("Identificador", "");
  }
  // Waits until the controller has the long command.
  void UntilBusy() {
    for (int i = 0; i < 3000 && emulator_->GetStats().Packets.load() == 0; ++i)
      VXB::System::Sleep(1);
  }

  VXB::PseudoTerminal pty_;
  std::filesystem::path dir_;
  std::unique_ptr<ZorbelEmulator::Emulator> emulator_;
  std::thread thread_;
  std::vector<std::unique_ptr<ControllerUnit>> units_;
  UnitDispatcher dispatcher_{units_};
};

// What comes back at once, or after the controller ran the request.
TEST_F(CloudDispatcher, NamesKeysAndDeadlinesAtArrival) {
  Start({});
  const struct {
    const char* what;
    const char* controller;
    const char* key;
    std::uint64_t age_ms;  // 0: the deadline is the arrival itself
    unsigned status;
    const char* error;  // the error document's identifier; "" for none
    bool replayed, expired;
    unsigned executed;  // commands the controller ran so far
  } cases[] = {
      {"the controller by its name", "caja1", "k-1", 30000, 200, "", false, false, 1},
      {"its name in other letters", "CAJA1", "k-2", 30000, 200, "", false, false, 2},
      {"the same key again", "caja1", "k-1", 30000, 200, "", true, false, 2},
      {"a controller nobody has", "caja9", "k-3", 30000, 404, "CLOUD_UNKNOWN_CONTROLLER", false,
       false, 2},
      {"a deadline already passed", "caja1", "k-4", 0, 504, "CLOUD_COMMAND_EXPIRED", false, true,
       2},
  };
  Answers answers;
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dispatcher_.Submit(Make(c.controller, c.key, STATUS, c.age_ms), answers.Taker());
    const std::vector<Cloud::Answer> got = answers.Wait(++n);
    ASSERT_EQ(got.size(), n);
    const Cloud::Answer& a = got.back();
    EXPECT_EQ(a.Status, c.status) << a.Document;
    EXPECT_EQ(Identifier(a), c.error) << a.Document;
    EXPECT_EQ(a.Replayed, c.replayed);
    EXPECT_EQ(a.Expired, c.expired);
    EXPECT_EQ(a.ContentType, VXB::MIME::JSON);
    EXPECT_EQ(Executed(), c.executed);
  }
  // The replay is the first answer, byte for byte.
  const std::vector<Cloud::Answer> got = answers.Wait(n);
  EXPECT_EQ(got[2].Document, got[0].Document);
}

// A request that waits in the queue past its deadline behind a long
// command is refused when its turn comes: never sent, never journalled
// (the same key later runs).
TEST_F(CloudDispatcher, ADeadlinePassedInTheQueueIsRefusedUnsent) {
  ZorbelEmulator::Options slow;
  slow.SlowMs = 1500;
  Start(slow);
  Answers answers;
  dispatcher_.Submit(Make("caja1", "long", LONG), answers.Taker());
  UntilBusy();
  dispatcher_.Submit(Make("caja1", "late", STATUS, 300), answers.Taker());
  const std::vector<Cloud::Answer> got = answers.Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].Status, 504u) << got[1].Document;
  EXPECT_TRUE(got[1].Expired);
  EXPECT_EQ(Identifier(got[1]), "CLOUD_COMMAND_EXPIRED");
  EXPECT_EQ(Executed(), 1u);
  dispatcher_.Submit(Make("caja1", "late", STATUS), answers.Taker());
  const std::vector<Cloud::Answer> again = answers.Wait(3);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[2].Status, 200u) << again[2].Document;
  EXPECT_FALSE(again[2].Replayed);
  EXPECT_EQ(Executed(), 2u);
}

// A resend that waited in the queue behind its own first copy: too late to
// be sent, but the first copy's answer is in the journal, so it is given
// (the till learns its line printed), nothing sent again.
TEST_F(CloudDispatcher, ALateCopyOfAnAnsweredRequestGetsItsAnswer) {
  ZorbelEmulator::Options slow;
  slow.SlowMs = 1500;
  Start(slow);
  Answers answers;
  dispatcher_.Submit(Make("caja1", "line-7", LONG), answers.Taker());
  UntilBusy();
  dispatcher_.Submit(Make("caja1", "line-7", LONG, 300), answers.Taker());
  const std::vector<Cloud::Answer> got = answers.Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Status, 200u) << got[0].Document;
  EXPECT_EQ(got[1].Status, 200u) << got[1].Document;
  EXPECT_TRUE(got[1].Replayed);
  EXPECT_FALSE(got[1].Expired);
  EXPECT_EQ(got[1].Document, got[0].Document);
  EXPECT_EQ(Executed(), 1u);
}

// More requests than the queue holds while the controller prints: the ones
// beyond are refused with CLOUD_QUEUE_FULL, the others all run.
TEST_F(CloudDispatcher, AFullQueueIsRefusedWithTheCloudsError) {
  ZorbelEmulator::Options slow;
  slow.SlowMs = 1000;
  Start(slow);
  Answers answers;
  dispatcher_.Submit(Make("caja1", "long", LONG), answers.Taker());
  UntilBusy();
  const std::size_t more = ControllerUnit::MAX_QUEUED + 3;
  for (std::size_t i = 0; i < more; ++i)
    dispatcher_.Submit(Make("caja1", "q-" + std::to_string(i)), answers.Taker());
  const std::vector<Cloud::Answer> got = answers.Wait(more + 1);
  ASSERT_EQ(got.size(), more + 1);
  unsigned full = 0;
  for (const Cloud::Answer& a : got) {
    if (a.Status != 503) continue;
    ++full;
    EXPECT_EQ(Identifier(a), "CLOUD_QUEUE_FULL") << a.Document;
  }
  EXPECT_EQ(full, 3u);
  EXPECT_EQ(Executed(), 1u + ControllerUnit::MAX_QUEUED);
}

// A controller whose port is missing: the same error document an HTTP
// request gets, at once, nothing sent.
TEST_F(CloudDispatcher, AControllerDownGetsTheHttpErrorDocument) {
  Start({}, (dir_ / "no-such-tty").string());
  Answers answers;
  dispatcher_.Submit(Make("caja1", "k"), answers.Taker());
  const std::vector<Cloud::Answer> got = answers.Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Status, 503u);
  EXPECT_EQ(Identifier(got[0]), "PROTOCOL_NO_TRANSPORT") << got[0].Document;
  EXPECT_NE(got[0].Document.find("no-such-tty"), std::string::npos) << got[0].Document;
  EXPECT_EQ(emulator_->GetStats().BytesReceived.load(), 0u);
}

}  // namespace
}  // namespace Zorbel
