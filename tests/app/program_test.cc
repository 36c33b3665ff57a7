#include "app/program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fake_service_manager.h"
#include "testing/scratch_dir.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/log.h"
#include "vxb/common/runtime/system.h"
#include "vxb/common/text/charset.h"

namespace {

// A front end that, once started, asks for the stop the way a terminal's
// Ctrl-C or the service manager's SIGTERM does.
class SelfStoppingFrontEnd : public Zorbel::FrontEnd {
 public:
  bool Start(VXB::SerialPort*, VXP::CommunicationsProtocol::EventHandlerCallback) override {
    std::raise(SIGTERM);
    return true;
  }
  void Stop() override {}
  void WaitStopped() override {}
};

// The journal directory the last front end was made with.
std::string g_journal_directory;

std::unique_ptr<Zorbel::FrontEnd> MakeSelfStopping(const Zorbel::ConfigParams& Config,
                                                   const char*) {
  g_journal_directory = Config.JournalDirectory;
  return std::make_unique<SelfStoppingFrontEnd>();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("INVOCATION_ID");
    ::unsetenv("NOTIFY_SOCKET");
    previous_ = std::filesystem::current_path();
    dir_ = Testing::MakeScratchDir("program");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    VXB::Log::SetFilename("log");
    std::filesystem::current_path(previous_);
  }
  void WriteConfig(const std::string& Elements) {
    std::ofstream(dir_ / "proxyconfig.xml") << "<config>" << Elements << "</config>\n";
  }
  int Run(std::vector<const char*> args, std::string* Out = nullptr, std::string* Err = nullptr) {
    args.insert(args.begin(), "zorbel");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code =
        Zorbel::RunProgram(static_cast<int>(args.size()), args.data(), MakeSelfStopping);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (Out != nullptr) *Out = out;
    if (Err != nullptr) *Err = err;
    return code;
  }
  std::string Log() {
    std::ifstream in(dir_ / "zorbel.log1.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

TEST_F(ProgramTest, TestRunEndsCleanlyOnTermination) {
  VXB::PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  WriteConfig(std::string("<SerialPort>") + pty.SlavePath() +
              "</SerialPort><HttpPort>8123</HttpPort>");
  std::string out;
  EXPECT_EQ(Run({"test"}, &out), 0);
  EXPECT_NE(out.find(std::string("SerialPort [") + pty.SlavePath() + "]\n"), std::string::npos);
  const std::string log = Log();
  EXPECT_NE(log.find("[ServiceClass] Serial " + std::string(pty.SlavePath()) + " to HTTP 8123..."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[ServiceClass] Service stopped\r\n"), std::string::npos) << log;
}

TEST_F(ProgramTest, AStateDirectoryTakesTheLogAndTheJournal) {
  VXB::PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  WriteConfig(std::string("<SerialPort>") + pty.SlavePath() + "</SerialPort>");
  const std::filesystem::path state = dir_ / "state";
  std::filesystem::create_directories(state);
  ::setenv("STATE_DIRECTORY", state.c_str(), 1);
  const int code = Run({"test"});
  ::unsetenv("STATE_DIRECTORY");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_journal_directory, state.string());
  EXPECT_TRUE(std::filesystem::exists(state / "zorbel.log1.log"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "zorbel.log1.log"));
}

TEST_F(ProgramTest, StartUpFailureIsPrintedAndLoggedOnceAndExitsOne) {
  const struct {
    const char* Config;
    const char* Line;  // internal character set
  } cases[] = {
      {"<SerialPort>/nonexistent/ttyQ</SerialPort><HttpPort>8123</HttpPort>",
       "Error de apertura: Can't open /nonexistent/ttyQ: No such file or directory"},
      {"<SerialPort>COM1</SerialPort><BaudRate>9600.5</BaudRate>",
       "Error de par\xA0metros: Velocidad 9600.500000 no es v\xA0lida"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "zorbel.log1.log");
    WriteConfig(c.Config);
    std::string err;
    EXPECT_EQ(Run({"test"}, nullptr, &err), 1);
    // One line on the error output, converted for the terminal.
    char utf8[512];
    ASSERT_NE(VXB::ASCII::ToUTF8(c.Line, utf8, sizeof utf8), VXB::ASCII::CONVERSION_FAILED);
    EXPECT_EQ(err, std::string(utf8) + "\n");
    // The same text once in the log, as a line of its own.
    const std::string log = Log();
    const std::string line = std::string("[main] ") + c.Line + "\r\n";
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // Its reason appears nowhere else (no second report by the body).
    const std::string reason = std::strchr(c.Line, ':') + 2;
    EXPECT_EQ(log.find(reason), log.rfind(reason)) << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << log;
  }
}

TEST_F(ProgramTest, OutsideTheServiceManagerPointsAtTest) {
  // An unknown word takes the same way as none (and keeps the log here).
  std::string err;
  EXPECT_EQ(Run({"start"}, nullptr, &err), 1);
  EXPECT_NE(err.find("use \"zorbel test\""), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(ProgramTest, InstallAndUninstallUseTheConfiguredService) {
  Testing::FakeServiceManager m;
  WriteConfig(
      "<ServiceName> Caja 1 </ServiceName><AutomaticStart>no</AutomaticStart>"
      "<ServiceDescription>Puente de la caja 1</ServiceDescription>");
  std::string out;
  EXPECT_EQ(Run({"install"}, &out), 0);
  EXPECT_NE(out.find("Servicio instalado\n"), std::string::npos) << out;
  ASSERT_EQ(m.Units.count("Caja-1.service"), 1u);
  EXPECT_NE(m.Units["Caja-1.service"].find("\nDescription=Puente de la caja 1\n"),
            std::string::npos);
  EXPECT_EQ(m.Calls.back(), "disable Caja-1.service");

  m.States["Caja-1.service"] = "active";
  std::string err;
  EXPECT_EQ(Run({"uninstall"}, nullptr, &err), 1);
  EXPECT_NE(err.find("Caja-1.service is active; stop it first"), std::string::npos) << err;
  EXPECT_EQ(m.Units.count("Caja-1.service"), 1u);

  m.Units["Caja-1.service"] = "[Unit]\n";  // someone else's now
  m.States["Caja-1.service"] = "inactive";
  EXPECT_EQ(Run({"uninstall"}), 1);
  EXPECT_EQ(m.Units["Caja-1.service"], "[Unit]\n");
}

// A shop's configuration says yes in its own words: any value that begins
// with y or s, in either case, installs a service that starts with the
// system; any other value one started on demand. An element without text
// sets nothing, so the default (automatic) stays.
TEST_F(ProgramTest, AutomaticStartInTheShopsWords) {
  const struct {
    const char* value;
    const char* call;
  } cases[] = {
      {"Si", "enable Z.service"},  {"SI", "enable Z.service"}, {"si", "enable Z.service"},
      {"yes", "enable Z.service"}, {"Y", "enable Z.service"},  {"No", "disable Z.service"},
      {"n", "disable Z.service"},  {"", "enable Z.service"},   {"x", "disable Z.service"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Testing::FakeServiceManager m;
    WriteConfig(std::string("<ServiceName>Z</ServiceName><AutomaticStart>") + c.value +
                "</AutomaticStart>");
    EXPECT_EQ(Run({"install"}), 0);
    ASSERT_FALSE(m.Calls.empty());
    EXPECT_EQ(m.Calls.back(), c.call);
  }
}

TEST_F(ProgramTest, DirectoryIsTheExecutablesWithoutAWordElseTheCurrentOne) {
  char self[4096];
  ASSERT_TRUE(VXB::System::GetProgramPath(self, sizeof self));
  const std::string want = std::filesystem::path(self).parent_path().string();
  char dir[Zorbel::MAX_DIRECTORY];
  // Started through the search path: argv[0] has no directory at all.
  const char* bare[] = {"zorbel"};
  ASSERT_TRUE(Zorbel::ProgramDirectory(1, bare, dir, sizeof dir));
  EXPECT_EQ(std::string(dir), want);
  const char* with_word[] = {"zorbel", "test"};
  ASSERT_TRUE(Zorbel::ProgramDirectory(2, with_word, dir, sizeof dir));
  EXPECT_EQ(std::filesystem::path(dir), std::filesystem::current_path());
}

// The environment a case of PlacesTest sees.
const char* g_config_dir = nullptr;
const char* g_state_dir = nullptr;
const char* FakeEnvironment(const char* Variable) {
  if (std::strcmp(Variable, "CONFIGURATION_DIRECTORY") == 0) return g_config_dir;
  if (std::strcmp(Variable, "STATE_DIRECTORY") == 0) return g_state_dir;
  return nullptr;
}

TEST(PlacesTest, TheJournalLivesBesideTheLog) {
  const struct {
    const char* Config;
    const char* State;
    const char* File;
    const char* Log;
    const char* Journal;
  } cases[] = {
      // Started by hand, or by a manager that names no directory.
      {nullptr, nullptr, "/usr/bin/proxyconfig.xml", "/usr/bin/zorbel.log", "/usr/bin"},
      // The packaged unit: /usr/bin is read-only under ProtectSystem=strict.
      {"/etc/zorbel", "/var/lib/zorbel", "/etc/zorbel/proxyconfig.xml",
       "/var/lib/zorbel/zorbel.log", "/var/lib/zorbel"},
      // Lists: the first directory; trailing separators dropped.
      {"/etc/zorbel:/etc/other", "/var/lib/zorbel/:/x", "/etc/zorbel/proxyconfig.xml",
       "/var/lib/zorbel/zorbel.log", "/var/lib/zorbel"},
      // Only one of them named; a relative value counts as none.
      {nullptr, "/var/lib/zorbel", "/usr/bin/proxyconfig.xml", "/var/lib/zorbel/zorbel.log",
       "/var/lib/zorbel"},
      {"etc", "state", "/usr/bin/proxyconfig.xml", "/usr/bin/zorbel.log", "/usr/bin"},
  };
  for (const auto& c : cases) {
    g_config_dir = c.Config;
    g_state_dir = c.State;
    const Zorbel::ProgramPlaces p = Zorbel::PlacesFor("/usr/bin", FakeEnvironment);
    EXPECT_EQ(p.ConfigurationFile, c.File);
    EXPECT_EQ(p.LogBase, c.Log);
    EXPECT_EQ(p.JournalDirectory, c.Journal);
  }
}

}  // namespace
