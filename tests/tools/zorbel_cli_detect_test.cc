// zorbel-cli detect over pseudo-terminals: controller emulators that answer
// only at their own speed, a line nobody answers on and lines other holders
// keep, probed together; what reached the emulators, and the --config
// elements read back with expat.
#include <expat.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/vardex_protocol.h"
#include "vxp/vxp_errno.h"
#include "zorbel_cli/detect.h"
#include "zorbel_emulator/emulator.h"

namespace ZorbelCli {
namespace {

namespace RG3561 = VXP::Argentina::RG3561;

std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(Text);
  while (std::getline(in, part, Separator)) parts.push_back(part);
  return parts;
}

// A controller emulator on its own pseudo-terminal, answering at Baud only.
class EmulatedController {
 public:
  explicit EmulatedController(unsigned Baud) {
    EXPECT_TRUE(pty_.Open());
    ZorbelEmulator::Options o;
    o.RequiredBaud = Baud;
    o.LineSpeed = ZorbelEmulator::PeerLineSpeed(pty_);
    emu_ = std::make_unique<ZorbelEmulator::Emulator>(pty_, std::move(o));
    server_ = std::thread([this] { emu_->Serve(); });
  }
  ~EmulatedController() {
    emu_->Stop();
    server_.join();
  }

  std::string Path() const { return pty_.SlavePath(); }
  const ZorbelEmulator::Stats& Stats() const { return emu_->GetStats(); }

  // Executions by command byte (the packets' ESC left out).
  std::map<unsigned, unsigned> ExecutedCommands() const {
    std::map<unsigned, unsigned> by_command;
    for (const ZorbelEmulator::Execution& e : emu_->Executions()) {
      std::size_t at = !e.Packet.empty() && e.Packet[0] == VXP::VardexFrame::ESC ? 1 : 0;
      if (at < e.Packet.size()) by_command[static_cast<unsigned char>(e.Packet[at])] += e.Count;
    }
    return by_command;
  }

 private:
  VXB::PseudoTerminal pty_;
  std::unique_ptr<ZorbelEmulator::Emulator> emu_;
  std::thread server_;
};

class DetectOverPty : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }

  int Run(const std::vector<std::string>& Ports, bool Config = false) {
    DetectRequest r;
    r.Ports = Ports;
    r.Config = Config;
    out_.str("");
    err_.str("");
    return Detect(r, out_, err_);
  }

  // The report line of Port, split at its tabs.
  static std::vector<std::string> LineOf(const std::string& Output, const std::string& Port) {
    for (const std::string& line : Split(Output, '\n')) {
      std::vector<std::string> fields = Split(line, '\t');
      if (!fields.empty() && fields[0] == Port) return fields;
    }
    return {};
  }

  // Every packet a silent line received, by command byte.
  static std::map<unsigned, unsigned> PacketsOn(VXB::PseudoTerminal& Line) {
    std::string bytes;
    VXB::Byte b = 0;
    while (Line.Peek() > 0 && Line.ReadByte(b, 0)) bytes.push_back(static_cast<char>(b));
    std::map<unsigned, unsigned> by_command;
    for (std::size_t at = bytes.find('\x02'); at != std::string::npos;
         at = bytes.find('\x02', at + 1)) {
      // STX, sequence, ESC, command.
      if (at + 3 < bytes.size()) ++by_command[static_cast<unsigned char>(bytes[at + 3])];
    }
    return by_command;
  }

  std::ostringstream out_, err_;
};

const std::map<unsigned, unsigned> kStatusThenVersion = {{RG3561::CMD_CONSULTAR_ESTADO, 1},
                                                         {RG3561::CMD_CONSULTAR_VERSION, 1}};

TEST_F(DetectOverPty, FindsEachControllerAtItsSpeedAndTellsWhyNotForTheOthers) {
  EmulatedController slow(9600), fast(19200);
  VXB::PseudoTerminal silent, held;
  ASSERT_TRUE(silent.Open());
  ASSERT_TRUE(held.Open());
  // Another program's bridge on the fourth line, at its own speed.
  VXB::SerialPort holder;
  ASSERT_TRUE(OpenControllerPort(holder, held.SlavePath(), 4800));

  EXPECT_EQ(Run({slow.Path(), fast.Path(), silent.SlavePath(), held.SlavePath()}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  const std::vector<std::string> version = {"1.00", "Zorbel",   "Emulador de controlador fiscal",
                                            "1.0",  "20240101", "2"};
  struct Found {
    const EmulatedController& Controller;
    const char* Speed;
    unsigned WrongSpeed;  // tries before its own speed
  };
  for (const Found& f : {Found{slow, "9600", 0}, Found{fast, "19200", 1}}) {
    SCOPED_TRACE(f.Speed);
    std::vector<std::string> line = LineOf(out_.str(), f.Controller.Path());
    ASSERT_EQ(line.size(), 11u) << out_.str();
    EXPECT_EQ(line[1], "encontrado");
    EXPECT_EQ(line[2], f.Speed);
    EXPECT_EQ(line[3], "0000");
    EXPECT_EQ(line[4], "0200");
    EXPECT_EQ(std::vector<std::string>(line.begin() + 5, line.end()), version);
    EXPECT_EQ(f.Controller.ExecutedCommands(), kStatusThenVersion);
    EXPECT_EQ(f.Controller.Stats().WrongSpeed.load(), f.WrongSpeed);
  }

  std::string every;
  for (unsigned bps : DetectSpeeds()) every += (every.empty() ? "" : " ") + std::to_string(bps);
  EXPECT_EQ(LineOf(out_.str(), silent.SlavePath()),
            (std::vector<std::string>{silent.SlavePath(), "sin-respuesta",
                                      "ninguna respuesta a " + every + " bps"}));
  // One status query at each speed, and nothing else.
  EXPECT_EQ(PacketsOn(silent),
            (std::map<unsigned, unsigned>{
                {RG3561::CMD_CONSULTAR_ESTADO, static_cast<unsigned>(DetectSpeeds().size())}}));

  EXPECT_EQ(LineOf(out_.str(), held.SlavePath()),
            (std::vector<std::string>{
                held.SlavePath(), "ocupado",
                std::string("Can't open ") + held.SlavePath() + ": in use by another program"}));
  // The holder's line is as it left it, and nothing was written on it.
  EXPECT_TRUE(holder.OK());
  VXB::SerialParams line;
  ASSERT_TRUE(held.GetPeerSerialParams(&line));
  EXPECT_EQ(line.BaudRate, VXB::SerialPort::BAUDRATE_4800);
  EXPECT_EQ(held.Peek(), 0u);
}

// A controller at the far end of the order is still found: every speed is
// tried, in the order given, before a port is given up.
TEST_F(DetectOverPty, TriesEverySpeedInOrder) {
  const std::vector<unsigned> speeds = DetectSpeeds();
  for (std::size_t at : {std::size_t{3}, speeds.size() - 1}) {
    SCOPED_TRACE(speeds[at]);
    EmulatedController c(speeds[at]);
    EXPECT_EQ(Run({c.Path()}), 0) << err_.str();
    const std::vector<std::string> line = LineOf(out_.str(), c.Path());
    ASSERT_GE(line.size(), 3u) << out_.str();
    EXPECT_EQ(line[1], "encontrado");
    EXPECT_EQ(line[2], std::to_string(speeds[at]));
    EXPECT_EQ(c.Stats().WrongSpeed.load(), at);
    EXPECT_EQ(c.ExecutedCommands(), kStatusThenVersion);
  }
}

// A line another program keeps in exclusive mode (TIOCEXCL) without the
// lock a SerialPort takes is busy too, also to root.
TEST_F(DetectOverPty, ALineInExclusiveModeIsBusy) {
  VXB::PseudoTerminal line;
  ASSERT_TRUE(line.Open());
  const int fd = open(line.SlavePath(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
  EXPECT_EQ(Run({line.SlavePath()}), 1);
  EXPECT_EQ(LineOf(out_.str(), line.SlavePath()).at(1), "ocupado") << out_.str();
  EXPECT_EQ(line.Peek(), 0u);
  ioctl(fd, TIOCNXCL);
  close(fd);
}

// The system's console is never written on unless it is named: a
// controller there stays unprobed.
TEST_F(DetectOverPty, TheConsoleIsNotProbed) {
  EmulatedController console(9600);
  DetectRequest r;
  EXPECT_EQ(DetectOn({{console.Path(), true}}, r, out_, err_), 1);
  EXPECT_EQ(LineOf(out_.str(), console.Path()),
            (std::vector<std::string>{console.Path(), "consola",
                                      "consola del sistema: no se prueba sin --ports"}));
  EXPECT_EQ(console.Stats().BytesReceived.load(), 0u);
  // Named, it is an ordinary port.
  r.Ports = {console.Path()};
  const std::vector<VXB::SerialPort::PresentPort> named = PortsToProbe(r);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_FALSE(named[0].Console);
}

TEST_F(DetectOverPty, NoControllerIsStatusOne) {
  EXPECT_EQ(Run({"/dev/zorbel-no-such-port", "/dev/null"}), 1);
  EXPECT_EQ(LineOf(out_.str(), "/dev/zorbel-no-such-port").at(1), "no-existe");
  EXPECT_EQ(LineOf(out_.str(), "/dev/null").at(1), "no-es-serie");
}

// Expat's view of the --config output, wrapped in one root element: each
// Controller's children by name.
std::vector<std::map<std::string, std::string>> ParseControllers(const std::string& Elements,
                                                                 std::string& Error) {
  struct State {
    std::vector<std::map<std::string, std::string>> Controllers;
    std::string Element, Text;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char**) {
        auto* s = static_cast<State*>(data);
        if (std::string(name) == "Controller") s->Controllers.emplace_back();
        s->Element = name;
        s->Text.clear();
      },
      [](void* data, const XML_Char* name) {
        auto* s = static_cast<State*>(data);
        const std::string element(name);
        if (element != "Controller" && element != "Controllers" && !s->Controllers.empty())
          s->Controllers.back()[element] = s->Text;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int size) {
    static_cast<State*>(data)->Text.append(text, static_cast<std::size_t>(size));
  });
  const std::string doc = "<Controllers>" + Elements + "</Controllers>";
  if (XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK)
    Error = XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return state.Controllers;
}

TEST_F(DetectOverPty, ConfigPrintsTheControllersAsXml) {
  EmulatedController first(9600), second(19200);
  EXPECT_EQ(Run({first.Path(), "/dev/null", second.Path()}, true), 0);
  // The report lines go to standard error.
  EXPECT_EQ(LineOf(err_.str(), "/dev/null").at(1), "no-es-serie") << err_.str();
  EXPECT_EQ(LineOf(err_.str(), second.Path()).at(1), "encontrado") << err_.str();
  std::string error;
  const auto controllers = ParseControllers(out_.str(), error);
  ASSERT_EQ(error, "") << out_.str();
  ASSERT_EQ(controllers.size(), 2u) << out_.str();
  EXPECT_EQ(controllers[0].at("SerialPort"), first.Path());
  EXPECT_EQ(controllers[0].at("BaudRate"), "9600");
  EXPECT_EQ(controllers[0].at("Name"), ControllerName(first.Path()));
  EXPECT_EQ(controllers[1].at("SerialPort"), second.Path());
  EXPECT_EQ(controllers[1].at("BaudRate"), "19200");
  EXPECT_NE(controllers[0].at("Name"), controllers[1].at("Name"));
  EXPECT_EQ(Split(out_.str(), '\n').size(), 2u);
}

// Ctrl-C ends the search at once, with status 1.
TEST_F(DetectOverPty, InterruptionStopsTheSearch) {
  VXB::PseudoTerminal silent;
  ASSERT_TRUE(silent.Open());
  Interruption stop;
  std::thread interrupter([&] {
    while (silent.Peek() == 0) std::this_thread::yield();
    stop.Fire();
  });
  DetectRequest r;
  r.Ports = {silent.SlavePath(), "/dev/null"};
  EXPECT_EQ(Detect(r, out_, err_, &stop), 1);
  interrupter.join();
  const std::vector<std::string> line = LineOf(out_.str(), silent.SlavePath());
  ASSERT_EQ(line.size(), 3u) << out_.str();
  EXPECT_EQ(line[1], "falla");
  EXPECT_NE(line[2].find("PROTOCOL_ABORTED"), std::string::npos) << line[2];
  EXPECT_TRUE(LineOf(out_.str(), "/dev/null").empty());
  // The port was closed: it opens again.
  VXB::SerialPort again;
  EXPECT_TRUE(again.Open(silent.SlavePath()));
}

}  // namespace
}  // namespace ZorbelCli
