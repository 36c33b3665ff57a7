// zorbel-emulator: a fiscal controller stand-in on a pseudo-terminal or a
// serial device. See kHelp in options.cc.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "common/tool_support.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/emulator.h"
#include "zorbel_emulator/options.h"
#include "zorbel_emulator/paper_roll.h"
#include "zorbel_emulator/paper_server.h"

namespace {

// Written only by OnSignal and read by the wait loop in main, which is why it is a volatile
// sig_atomic_t.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnSignal(int) { g_interrupted = 1; }

void PrintLastError() { std::cerr << ZorbelTools::FailureLine() << "\n"; }

void PrintTrace(const std::string& text) {
  std::cout << ZorbelTools::ToTerminal(text) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  VXB::Error::Init();
  VXP::Error::Init();

  ZorbelEmulator::CommandLine cl;
  std::string error;
  // The program name is skipped; usage errors exit with 2, failures to open a file, port or line
  // exit with 1.
  if (!ZorbelEmulator::ParseCommandLine(argc - 1, argv + 1, cl, error)) {
    std::cerr << "zorbel-emulator: " << error << "\n" << ZorbelEmulator::kHelp;
    return 2;
  }
  if (cl.Help) {
    std::cout << ZorbelEmulator::kHelp;
    return 0;
  }
  if (cl.Verbose) cl.Emulation.Trace = PrintTrace;

  // The paper options are checked before the line is opened, so that a
  // directory that cannot be written or a port in use stops the start.
  ZorbelEmulator::PaperRoll roll;
  if (!roll.Open(cl.PaperDir, error)) {
    std::cerr << "zorbel-emulator: --paper: " << error << "\n";
    return 1;
  }
  std::unique_ptr<ZorbelEmulator::PaperServer> paper;
  if (cl.PaperHttp) {
    paper = std::make_unique<ZorbelEmulator::PaperServer>(cl.PaperHttpPort, roll);
    if (!paper->IsOK() || !paper->Run()) {
      std::cerr << "zorbel-emulator: --paper-http " << cl.PaperHttpPort
                << ": cannot serve on this port (in use?): " << ZorbelTools::FailureLine() << "\n";
      return 1;
    }
  }
  // Each finished document goes to the roll the HTTP server was given; a document that cannot be
  // added is reported and the emulator goes on.
  if (!cl.PaperDir.empty() || cl.PaperHttp) {
    cl.Emulation.Printed = [&roll](const ZorbelEmulator::PrintedDocument& d) {
      std::string why;
      if (!roll.Add(d, why)) std::cerr << "zorbel-emulator: --paper: " << why << std::endl;
    };
  }

  VXB::PseudoTerminal pty;
  VXB::SerialPort port;
  VXB::Driver::Generic* line = nullptr;
  // Without --port a new pseudo-terminal is served and its path is the first line of standard
  // output; there --baud only sets the one speed answered, against the peer's line speed.
  if (cl.Port.empty()) {
    if (!pty.Open()) {
      PrintLastError();
      return 1;
    }
    std::cout << pty.SlavePath() << std::endl;
    line = &pty;
    if (cl.HasBaud) {
      cl.Emulation.RequiredBaud = cl.Baud;
      cl.Emulation.LineSpeed = ZorbelEmulator::PeerLineSpeed(pty);
    }
  } else {
    VXB::SerialParams params;
    // On a real device --baud, or its default, is the speed set, with 8 data bits, no parity and
    // one stop bit.
    if (!VXB::SerialPort::GetBaudRate(cl.Baud, params.BaudRate)) {
      std::cerr << "zorbel-emulator: unsupported speed " << cl.Baud << "\n";
      return 2;
    }
    params.WordLength = VXB::SerialPort::WORD_LENGTH_8;
    params.Parity = VXB::SerialPort::PARITYMODE_NONE;
    params.StopBits = VXB::SerialPort::STOP_1;
    if (!port.Open(cl.Port.c_str()) || !port.SetSerialParams(params)) {
      PrintLastError();
      return 1;
    }
    std::cout << port.GetDeviceName() << std::endl;
    line = &port;
  }

  // Second line of output, after the line's path.
  if (paper) std::cout << "paper http://127.0.0.1:" << paper->GetPort() << "/" << std::endl;

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  ZorbelEmulator::Emulator emulator(*line, cl.Emulation);
  std::thread server([&emulator] { emulator.Serve(); });
  while (g_interrupted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Stop comes first so Serve returns and the thread can be joined; the HTTP server is then
  // stopped before the summary is printed.
  emulator.Stop();
  server.join();
  paper.reset();
  std::cout << emulator.Summary() << std::flush;
  return 0;
}
