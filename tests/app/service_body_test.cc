/*
 * Checks Zorbel::Service's body against a fake front end, and also how debug levels pick modules
 * and how client text is escaped in log lines. The fake front end writes each call into the
 * FrontEndRecord that g_record points at, so a test can read back the order of calls and what
 * Start was given. The fixture binds a Unix datagram socket and names it in NOTIFY_SOCKET before
 * any body runs, so it receives the body's readiness messages; it also sends the log into a
 * scratch directory. TearDown points the log back at "log". Notifications are read without
 * blocking, so an empty string means nothing had been sent yet.
 */
#include "app/zorbel_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/scratch_dir.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/log.h"
#include "vxb/common/runtime/system.h"
#include "vxp/vxp_debug_modules.h"

namespace {

using Zorbel::ConfigParams;

// What the fake front end saw, in order, and how it behaves.
struct FrontEndRecord {
  // Filled in order by MakeFake and FakeFrontEnd; a clean run gives made, start, stop, wait,
  // destroyed.
  std::vector<std::string> Events;
  bool SerialOpenAtStart = false;
  bool HandlerGiven = false;
  bool FailStart = false;
  // The datagram already waiting when Start ran; empty shows that READY=1 was not sent before the
  // front end started.
  std::string NotifiedBeforeStart;
};
// SetUp must point this at the fixture's record before any body runs, because MakeFake and
// FakeFrontEnd use it without a null check.
FrontEndRecord* g_record = nullptr;

// Reads one datagram from the stand-in for the service manager's socket.
int g_notify_fd = -1;
std::string TakeNotification() {
  char buffer[128];
  // With MSG_DONTWAIT an empty queue returns -1 at once, and any n <= 0 yields an empty string.
  const ssize_t n = ::recv(g_notify_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

class FakeFrontEnd : public Zorbel::FrontEnd {
 public:
  ~FakeFrontEnd() override { g_record->Events.push_back("destroyed"); }
  bool Start(VXB::SerialPort* Serial,
             VXP::CommunicationsProtocol::EventHandlerCallback Events) override {
    g_record->Events.push_back("start");
    // True only if the body opened the serial line before handing it to the front end.
    g_record->SerialOpenAtStart = Serial != nullptr && Serial->OK();
    g_record->HandlerGiven = Events != nullptr;
    g_record->NotifiedBeforeStart = TakeNotification();
    if (g_record->FailStart) {
      // The return value of SetWithContext becomes Start's result, and it leaves SOCK_BIND_ERROR
      // with this context as the reason the failure case expects.
      return VXB::Error::SetWithContext(VXB::Error::SOCK_BIND_ERROR, "port 8080 in use");
    }
    return true;
  }
  void Stop() override { g_record->Events.push_back("stop"); }
  void WaitStopped() override { g_record->Events.push_back("wait"); }
};

std::unique_ptr<Zorbel::FrontEnd> MakeFake(const ConfigParams&, const char*) {
  g_record->Events.push_back("made");
  return std::make_unique<FakeFrontEnd>();
}

class ServiceBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_record = &record_;
    dir_ = Testing::MakeScratchDir("body");
    // The log writes zorbel.log1.log beside this base name, which is the file Log() reads.
    log_base_ = (dir_ / "zorbel.log").string();
    VXB::Log::SetFilename(log_base_.c_str());
    ASSERT_TRUE(pty_.Open());
    config_.SerialPortName = pty_.SlavePath();
    config_.HTTPPort = 8080;

    const std::string socket_path = (dir_ / "notify").string();
    g_notify_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Copies at most size - 1 bytes, so the zeroed struct keeps a terminating zero.
    std::strncpy(a.sun_path, socket_path.c_str(), sizeof a.sun_path - 1);
    // Binding creates the socket file at the path that NOTIFY_SOCKET names for the body.
    ASSERT_EQ(::bind(g_notify_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::setenv("NOTIFY_SOCKET", socket_path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("NOTIFY_SOCKET");
    ::close(g_notify_fd);
    VXB::Log::SetFilename("log");
  }
  std::string Log() {
    std::ifstream in(dir_ / "zorbel.log1.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The log's lines without their time stamps.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Drops the 19-character time stamp, e.g. "09/12/26 10:00:00: " (8 + 1 + 8 + 2 characters);
      // lines of 19 characters or fewer are kept whole.
      lines.push_back(line.size() > 19 ? line.substr(19) : line);
    }
    return lines;
  }

  FrontEndRecord record_;
  std::filesystem::path dir_;
  std::string log_base_;
  VXB::PseudoTerminal pty_;
  ConfigParams config_;
};

TEST_F(ServiceBodyTest, OpensTheLineStartsTheFrontEndAndStopsInOrder) {
  config_.IntendedBauds = 19200;
  Zorbel::Service service(config_, MakeFake);
  std::atomic<bool> stop{false};
  bool result = false;
  // The body runs on its own thread because it does not return until stop is set.
  std::thread body([&] { result = service.ServiceBody(0, nullptr, stop); });
  std::string ready;
  // Polls up to 500 times at 10 ms, about five seconds, before giving up on READY=1.
  for (int i = 0; i < 500 && ready.empty(); ++i) {
    VXB::System::Sleep(10);
    ready = TakeNotification();
  }
  EXPECT_EQ(ready, "READY=1");
  EXPECT_EQ(record_.NotifiedBeforeStart, "");  // ready only once the ports are open
  EXPECT_TRUE(record_.SerialOpenAtStart);
  EXPECT_TRUE(record_.HandlerGiven);
  VXB::SerialParams line;
  // Reads back the settings the body applied to the line; 19200 here comes from IntendedBauds.
  ASSERT_TRUE(pty_.GetPeerSerialParams(&line));
  EXPECT_EQ(line.BaudRate, VXB::SerialPort::BAUDRATE_19200);
  EXPECT_EQ(line.StopBits, VXB::SerialPort::STOP_1);

  // Setting the flag is what makes the body stop the front end, send STOPPING=1 and return true.
  stop.store(true);
  body.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(TakeNotification(), "STOPPING=1");
  EXPECT_EQ(record_.Events,
            (std::vector<std::string>{"made", "start", "stop", "wait", "destroyed"}));
  const std::string port = pty_.SlavePath();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "[zorbel] puerto_http_local 8080 puerto_serie_local " + port +
                                " velocidad 19200.000000 loglevel 0",
                            "[ServiceClass] Serial " + port + " to HTTP 8080...",
                            "[ServiceClass] Stopping service...",
                            "[ServiceClass] Service stopped",
                        }));
}

TEST_F(ServiceBodyTest, StartUpFailuresEndTheBodyWithTheirReason) {
  // The body only returns the reason; the program's entry reports it once
  // (the log and the error output), so the body itself writes neither.
  const struct {
    double Bauds;
    const char* Port;  // null: the pseudo-terminal
    unsigned Http;
    bool FailStart;
    VXB::Error::ErrNo Error;
    const char* Context;  // the start of the reason's context
    bool FrontEndMade;
  } cases[] = {
      {9600.5, nullptr, 8080, false, VXB::Error::IO_PARAM_ERROR,
       "Velocidad 9600.500000 no es v\xA0lida", false},
      {9600, "", 8080, false, VXB::Error::IO_PARAM_ERROR,
       "Se debe configurar el nombre del puerto serie", false},
      {9600, nullptr, 70000, false, VXB::Error::IO_PARAM_ERROR, "Puerto HTTP 70000 no es v\xA0lido",
       false},
      {9600, "/nonexistent/ttyZ", 8080, false, VXB::Error::IO_OPEN_ERROR,
       "Can't open /nonexistent/ttyZ", false},
      {9600, nullptr, 8080, true, VXB::Error::SOCK_BIND_ERROR, "port 8080 in use", true},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty record, so FrontEndMade is judged only by that case's events.
    record_ = FrontEndRecord{};
    record_.FailStart = c.FailStart;
    ConfigParams config = config_;
    config.IntendedBauds = c.Bauds;
    if (c.Port != nullptr) config.SerialPortName = c.Port;
    config.HTTPPort = c.Http;
    Zorbel::Service service(config, MakeFake);
    std::atomic<bool> stop{false};  // never set: a failure must not wait for it
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(service.ServiceBody(0, nullptr, stop)) << c.Context;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(VXB::Error::GetLastError()->Error, c.Error) << c.Context;
    // rfind at position 0 returns 0 only when the context begins with the expected text.
    EXPECT_EQ(std::string(VXB::Error::GetLastError()->Context).rfind(c.Context, 0), 0u)
        << VXB::Error::GetLastError()->Context;
    EXPECT_EQ(err, "") << c.Context;
    // The reason must not appear in the log, because only the program's entry reports it.
    EXPECT_EQ(Log().find(c.Context), std::string::npos) << c.Context << "\n" << Log();
    EXPECT_EQ(!record_.Events.empty(), c.FrontEndMade) << c.Context;
    // After a failure, whatever the body had opened must be closed again.
    EXPECT_FALSE(service.GetSerial().OK()) << c.Context;  // nothing left open
    EXPECT_EQ(TakeNotification(), "") << c.Context;       // never reported ready
  }
}

TEST(DebugLevelTest, ModulesOfEachLevel) {
  VXB::Debug::TransportCustom transport;
  transport.SetCallback(Zorbel::DebugCustom);
  // Debug output goes through a custom transport whose callback is Zorbel::DebugCustom.
  VXB::Debug::Control::SetCurrentTransport(&transport);
  using VXB::Debug::Control::Enabled;
  // Each case row lists the expected enabled state of these modules, in this order.
  const std::vector<VXB::Debug::Modules> watched = {
      VXB::Debug::INIT,     VXB::Debug::SYSTEM, VXB::Debug::IO,   VXB::Debug::HTTP,
      VXP::Debug::PROTOCOL, VXP::Debug::ZORBEL, VXB::Debug::STATE};
  const struct {
    unsigned Level;
    std::vector<bool> On;  // in the order of watched
  } cases[] = {
      {0, {false, false, false, false, false, false, false}},
      {1, {false, false, true, false, false, false, false}},
      {2, {false, false, true, false, false, true, false}},
      {3, {false, false, true, false, true, true, false}},
      {4, {false, false, true, true, true, true, false}},
      {5, {true, false, true, true, true, true, true}},
      {6, {false, false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    // All modules are switched on first, so each case shows what ApplyDebugLevel turns off itself
    // rather than what the previous case left; level 6 is expected to leave every watched module
    // off, like level 0.
    VXB::Debug::Control::EnableAllModules();
    Zorbel::ApplyDebugLevel(c.Level);
    for (std::size_t i = 0; i < watched.size(); ++i) {
      EXPECT_EQ(Enabled(watched[i]), c.On[i]) << "level " << c.Level << " module " << watched[i];
    }
  }
  // Clears the transport so later tests do not write through this local object after it is gone.
  VXB::Debug::Control::SetCurrentTransport(nullptr);
}

TEST(DebugCustomTest, ClientTextCannotForgeLogLines) {
  const auto dir = Testing::MakeScratchDir("escape");
  static std::string base;
  base = (dir / "zorbel.log").string();
  VXB::Log::SetFilename(base.c_str());
  VXB::Debug::TransportCustom transport;
  transport.SetCallback(Zorbel::DebugCustom);
  VXB::Debug::Control::SetCurrentTransport(&transport);
  VXB::Debug::Control::EnableModule(VXP::Debug::ZORBEL);
  VXB::Debug::Debugger d(VXP::Debug::ZORBEL, "fiscal.json");
  // The argument holds CR LF, a copy of a time-stamped line and ESC; the expected log shows them
  // as [CR], [LF] and [ESC], while byte 0x82 stays as it is.
  d.Print("\tDescripcion: [%s]", "Caf\x82\r\n09/12/26 10:00:00: [main] forged\x1B");
  VXB::Debug::Control::SetCurrentTransport(nullptr);
  VXB::Log::SetFilename("log");

  std::ifstream in(dir / "zorbel.log1.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string log = s.str();
  EXPECT_NE(log.find(": [fiscal.json] \tDescripcion: [Caf\x82[CR][LF]09/12/26 10:00:00: [main] "
                     "forged[ESC]]\r\n"),
            std::string::npos)
      << log;
  // The first CR LF is the last two bytes, so the whole entry is a single line.
  EXPECT_EQ(log.find("\r\n"), log.size() - 2);  // one line

  char small[8];
  // With 8 bytes, "ab" plus "[CR]" fill 6; "[LF]" would need 4 more plus the terminator, so
  // escaping stops there and 6 is returned.
  EXPECT_EQ(Zorbel::EscapeControls("ab\r\ncd", small, sizeof small), 6u);
  EXPECT_STREQ(small, "ab[CR]");  // cut before a name that does not fit
  // A null source writes nothing and returns 0.
  EXPECT_EQ(Zorbel::EscapeControls(nullptr, small, sizeof small), 0u);
}

}  // namespace
