// zorbel-cli detect without a line: the speeds and their order, the report
// lines, the controllers' names and elements, and the command line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorbel_cli/detect.h"

namespace ZorbelCli {
namespace {

// DetectSpeeds starts at 9600, climbs to 115200, and only then drops to 4800, 2400 and 1200.
TEST(DetectSpeeds, FactorySpeedFirstThenFasterThenSlower) {
  EXPECT_EQ(DetectSpeeds(),
            (std::vector<unsigned>{9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200}));
  // The help tells the same order.
  const std::string help = kDetectHelp;
  // Each speed is looked for from where the one before it was found, so the help must name all
  // eight in this order. A speed that appears only earlier in the help fails the ASSERT.
  std::size_t at = 0;
  for (unsigned bps : DetectSpeeds()) {
    const std::size_t next = help.find(std::to_string(bps), at);
    ASSERT_NE(next, std::string::npos) << bps;
    at = next;
  }
}

// A FOUND line carries the port, the word, the baud, both statuses as four hex digits and the
// version fields, which come out converted to UTF-8. Any other outcome gives only the port, the
// word and the reason.
TEST(DetectReport, LinesTellTheOutcome) {
  ProbeReport found;
  found.Port = "/dev/ttyUSB0";
  found.Outcome = ProbeOutcome::FOUND;
  found.Baud = 19200;
  found.PrinterStatus = 0x0001;
  found.FiscalStatus = 0x0200;
  found.Version = {"1.00", "Marca", "Modelo \xA4", "2"};
  // This copy differs only in its empty Version, so its line ends in a single "-" where the fields
  // were.
  ProbeReport no_version = found;
  no_version.Version.clear();
  struct Case {
    ProbeOutcome Outcome;
    const char* Line;
  };
  const Case others[] = {
      {ProbeOutcome::BUSY, "COM3\tocupado\twhy\n"},
      {ProbeOutcome::NO_ANSWER, "COM3\tsin-respuesta\twhy\n"},
      {ProbeOutcome::DENIED, "COM3\tsin-permiso\twhy\n"},
      {ProbeOutcome::NOT_FOUND, "COM3\tno-existe\twhy\n"},
      {ProbeOutcome::NOT_SERIAL, "COM3\tno-es-serie\twhy\n"},
      {ProbeOutcome::CONSOLE, "COM3\tconsola\twhy\n"},
      {ProbeOutcome::FAILED, "COM3\tfalla\twhy\n"},
  };
  EXPECT_EQ(ReportLine(found),
            "/dev/ttyUSB0\tencontrado\t19200\t0001\t0200\t1.00\tMarca\tModelo \xC3\xB1\t2\n");
  EXPECT_EQ(ReportLine(no_version), "/dev/ttyUSB0\tencontrado\t19200\t0001\t0200\t-\n");
  for (const Case& c : others) {
    // Each case gets a fresh report, so a baud or status left at its default must not show in the
    // line.
    ProbeReport r;
    r.Port = "COM3";
    r.Outcome = c.Outcome;
    r.Reason = "why";
    EXPECT_EQ(ReportLine(r), c.Line);
  }
}

TEST(DetectConfig, NamesComeFromThePort) {
  struct Case {
    const char* Port;
    const char* Name;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", "ttyUSB0"},
      {"COM3", "COM3"},
      {"\\\\.\\COM12", "COM12"},
      {"/dev/pts/3", "pts3"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "usb-FTDI_FT232R-if00-port0"},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0", "pci-0000_00_14_0-usb-0_2_1_0"},
      {"/dev/caja 1", "caja_1"},
      {"7", "7"},
      {"/dev/", "controlador"},
      {"", "controlador"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControllerName(c.Port), c.Name) << c.Port;
    EXPECT_LE(ControllerName(c.Port).size(), 32u);
  }
  // Forty letters after /dev/ are cut to the first 32.
  EXPECT_EQ(ControllerName("/dev/" + std::string(40, 'a')), std::string(32, 'a'));
}

// Only FOUND reports become elements, in report order. The second port whose name would also be
// ttyUSB0 gets "-2". &, < and > are escaped in SerialPort but replaced by '_' in Name.
TEST(DetectConfig, ElementsForTheControllersFoundWithDistinctNames) {
  std::vector<ProbeReport> reports(4);
  reports[0] = {"/dev/ttyUSB0", ProbeOutcome::FOUND, 9600};
  reports[1] = {"/dev/ttyS0", ProbeOutcome::NO_ANSWER};
  reports[2] = {"/dev/by-id/ttyUSB0", ProbeOutcome::FOUND, 115200};
  reports[3] = {"/dev/a&b<c>", ProbeOutcome::FOUND, 19200};
  EXPECT_EQ(ControllerElements(reports),
            "<Controller><Name>ttyUSB0</Name><SerialPort>/dev/ttyUSB0</SerialPort>"
            "<BaudRate>9600</BaudRate></Controller>\n"
            "<Controller><Name>ttyUSB0-2</Name><SerialPort>/dev/by-id/ttyUSB0</SerialPort>"
            "<BaudRate>115200</BaudRate></Controller>\n"
            "<Controller><Name>a_b_c_</Name><SerialPort>/dev/a&amp;b&lt;c&gt;</SerialPort>"
            "<BaudRate>19200</BaudRate></Controller>\n");
  // Both ports name to 32 x's. The second has its base cut to 30, so that with "-2" it still fits
  // in 32.
  std::vector<ProbeReport> long_names(2);
  long_names[0] = {"/dev/" + std::string(40, 'x'), ProbeOutcome::FOUND, 9600};
  long_names[1] = {"/dev/other/" + std::string(40, 'x'), ProbeOutcome::FOUND, 9600};
  const std::string out = ControllerElements(long_names);
  EXPECT_NE(out.find("<Name>" + std::string(30, 'x') + "-2</Name>"), std::string::npos) << out;
}

TEST(DetectArguments, Parsing) {
  struct Case {
    std::vector<const char*> Args;
    bool Ok;
    std::vector<std::string> Ports;
    bool Config;
  };
  // Repeated --ports merge in first-seen order without duplicates, so "a" then "b,a" gives a, b.
  // An empty list or item, a bare path and --baud are all errors.
  const Case cases[] = {
      {{}, true, {}, false},
      {{"--config"}, true, {}, true},
      {{"--ports", "/dev/ttyUSB0,COM3"}, true, {"/dev/ttyUSB0", "COM3"}, false},
      {{"--ports", "a", "--config", "--ports", "b,a"}, true, {"a", "b"}, true},
      {{"--ports"}, false, {}, false},
      {{"--ports", ""}, false, {}, false},
      {{"--ports", "a,,b"}, false, {}, false},
      {{"--ports", "a,"}, false, {}, false},
      {{"/dev/ttyUSB0"}, false, {}, false},
      {{"--baud", "9600"}, false, {}, false},
  };
  for (const Case& c : cases) {
    DetectRequest r;
    bool help = false;
    std::string error;
    // The words start at the first option, with no program name before them.
    const bool ok = ParseDetect(static_cast<int>(c.Args.size()), c.Args.data(), r, help, error);
    EXPECT_EQ(ok, c.Ok) << (c.Args.empty() ? "" : c.Args.back()) << " " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(r.Ports, c.Ports);
    EXPECT_EQ(r.Config, c.Config);
    // No case sets a timeout, so each parsed request keeps the default.
    EXPECT_EQ(r.Timeout, DETECT_TIMEOUT_MS);
  }
  // --help after valid options still parses as success, with help set.
  const char* help_args[] = {"--ports", "a", "--help"};
  DetectRequest r;
  bool help = false;
  std::string error;
  EXPECT_TRUE(ParseDetect(3, help_args, r, help, error));
  EXPECT_TRUE(help);
}

}  // namespace
}  // namespace ZorbelCli
