// zorbel-emulator at a speed of its own (--baud on its pseudo-terminal):
// the host's speed read from the line, and the program itself answering at
// that speed only.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/vardex_packet_protocol.h"
#include "vxp/vxp_errno.h"
#include "zorbel_cli/send_raw.h"
#include "zorbel_emulator/emulator.h"

namespace ZorbelEmulator {
namespace {

namespace RG3561 = VXP::Argentina::RG3561;

TEST(PeerLineSpeed, ReadsTheSpeedTheHostSet) {
  VXB::PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  const auto speed = PeerLineSpeed(pty);
  VXB::SerialPort host;
  for (unsigned bps : {9600u, 1200u, 19200u, 115200u, 14400u}) {
    ASSERT_TRUE(ZorbelCli::OpenControllerPort(host, pty.SlavePath(), bps));
    EXPECT_EQ(speed(), bps);
    host.Close();
  }
  pty.Close();
  EXPECT_EQ(speed(), 0u);  // nothing to read it from
}

// The program on its own pseudo-terminal, its standard output on a pipe.
class EmulatorProcess {
 public:
  explicit EmulatorProcess(std::vector<std::string> Args) {
    Args.insert(Args.begin(), ZORBEL_EMULATOR_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : Args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~EmulatorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The next line of its output ("" at its end, or after 10 s of silence).
  std::string Line() {
    std::string line;
    char c = 0;
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, 10000) == 1 && read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

  // Stops it as Ctrl-C does; everything it printed after the last line read.
  std::string Stop() {
    kill(pid_, SIGTERM);
    std::string rest;
    for (std::string line = Line(); !line.empty(); line = Line()) rest += line + "\n";
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    return rest;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// The status query once at Baud; true when it was answered.
bool AskStatus(const std::string& Port, unsigned Baud) {
  VXB::SerialPort host;
  if (!ZorbelCli::OpenControllerPort(host, Port, Baud)) return false;
  VXP::VardexPacketProtocol protocol(true);
  protocol.Configure(1, 400);
  protocol.SetDriver(&host);
  VXP::VardexDataContainer status(RG3561::CMD_CONSULTAR_ESTADO);
  const bool answered = protocol.SendCommand(status);
  protocol.RemoveDriver();
  return answered;
}

class EmulatorBaud : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }
};

TEST_F(EmulatorBaud, AnswersOnlyAtItsOwnSpeed) {
  EmulatorProcess emulator({"--baud", "19200", "--verbose"});
  const std::string path = emulator.Line();
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
  EXPECT_FALSE(AskStatus(path, 9600));
  EXPECT_EQ(VXB::Error::GetLastError()->Error, VXP::Error::PROTOCOL_MAX_RETRIES);
  EXPECT_FALSE(AskStatus(path, 115200));
  EXPECT_TRUE(AskStatus(path, 19200)) << VXB::Error::GetLastError()->Context;
  const std::string rest = emulator.Stop();
  EXPECT_NE(rest.find("a 9600 bps (el emulador est"), std::string::npos) << rest;
  EXPECT_NE(rest.find(" wrong-speed 2\n"), std::string::npos) << rest;
  EXPECT_NE(rest.find("exec\t1\t[ESC]*\n"), std::string::npos) << rest;
  EXPECT_NE(rest.find("packets 1 executed 1 "), std::string::npos) << rest;
}

TEST_F(EmulatorBaud, WithoutBaudEverySpeedIsAnswered) {
  EmulatorProcess emulator({});
  const std::string path = emulator.Line();
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
  for (unsigned bps : {9600u, 1200u, 115200u}) EXPECT_TRUE(AskStatus(path, bps)) << bps;
  EXPECT_NE(emulator.Stop().find(" wrong-speed 0\n"), std::string::npos);
}

}  // namespace
}  // namespace ZorbelEmulator
