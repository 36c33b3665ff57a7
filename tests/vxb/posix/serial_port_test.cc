/*
 * Tests a POSIX serial port driver against pseudo-terminals. The SerialPortTest fixture makes a
 * scratch directory and a PseudoTerminal, then opens a SerialPort on its slave side. Each test
 * then checks line settings, byte transfer, time-outs, Abort and failed openings, mostly through
 * the last error record of VXB::Error. The far end's view of the line is read back through the
 * pseudo-terminal, so both sides are checked. Tests without a fixture cover errno classification,
 * line-flag encoding, port-name mapping and flow-control sets. SerialPortListTest builds a fake
 * /dev and sysfs tree to test port listing.
 */
#include "vxb/common/io/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vxb/common/io/serial_port_internal.h"
#include "vxb/common/runtime/error.h"
#include "vxb/posix/serial_line.h"
#include "vxb/posix/serial_port_list.h"

namespace {

using VXB::PseudoTerminal;
using VXB::SerialPort;
using VXB::Constants::WAIT_FOREVER;
using Clock = std::chrono::steady_clock;

// Upper bound for waits that should end quickly. It serves as a loop deadline and as the
// elapsed-time bound in SilentLineTimesOut, so a stuck driver fails a check rather than stalling
// the run.
constexpr auto kGenerous = std::chrono::seconds(5);

// Both helpers read the current last-error record. SerialPortTest::SetUp calls Error::Init before
// any test body uses them.
unsigned LastErr() { return VXB::Error::GetLastError()->Error; }
std::string LastContext() { return VXB::Error::GetLastError()->Context; }

// Fills only the four line fields. FlowControl keeps its default, which FlowControlSet shows is
// empty.
SerialPort::SerialParams Params(SerialPort::BaudRates b, SerialPort::WordLengths w,
                                SerialPort::ParityModes p, SerialPort::StopBitsValues s) {
  SerialPort::SerialParams r;
  r.BaudRate = b;
  r.WordLength = w;
  r.Parity = p;
  r.StopBits = s;
  return r;
}

// Compares all four fields. It is used only where no pseudo-terminal masking applies, such as the
// line restored after Close compared with the line found before Open.
void ExpectSameLine(const SerialPort::SerialParams& got, const SerialPort::SerialParams& want) {
  EXPECT_EQ(got.BaudRate, want.BaudRate);
  EXPECT_EQ(got.WordLength, want.WordLength);
  EXPECT_EQ(got.Parity, want.Parity);
  EXPECT_EQ(got.StopBits, want.StopBits);
}

// Pseudo-terminals keep 8-bit words without parity whatever is asked (the
// kernel forces it); speed and stop bits are what can be seen on them.
void ExpectSameOnPty(const SerialPort::SerialParams& got, const SerialPort::SerialParams& want) {
  // Word length and parity are not compared. Any stop-bit request other than STOP_1 is expected
  // back as STOP_2. For example, the 2400 baud, 5-bit, STOP_1_5 case reads back as STOP_2 because
  // the word is forced to 8 bits.
  EXPECT_EQ(got.BaudRate, want.BaudRate);
  EXPECT_EQ(got.StopBits,
            want.StopBits == SerialPort::STOP_1 ? SerialPort::STOP_1 : SerialPort::STOP_2);
}

// Calls Abort until the operation running in f has ended (one call is
// enough by the driver contract; more do no harm).
template <typename T>
T AbortUntilDone(VXB::Driver::Generic& d, std::future<T>& f) {
  // Polls every 10 ms and calls Abort between polls, so an Abort sent before the worker has
  // started waiting is repeated once it has. Past the deadline, each further round adds a failure.
  const auto limit = Clock::now() + kGenerous;
  while (f.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    if (Clock::now() > limit) ADD_FAILURE() << "operation not ended by Abort";
    d.Abort();
  }
  // Returns the worker's value. An exception thrown inside the worker would be rethrown here by
  // std::future::get.
  return f.get();
}

class SerialPortTest : public ::testing::Test {
 protected:
  // Each test gets a new scratch directory, a new pseudo-terminal and port_ opened on its slave
  // path. ASSERT failures here keep the test body from running.
  void SetUp() override {
    VXB::Error::Init();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern must be a writable array. dir_
    // then holds the created path, used later for links, missing names and directories.
    char pattern[] = "/tmp/zorbel_serial_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(pty_.Open());
    ASSERT_TRUE(port_.Open(pty_.SlavePath())) << LastContext();
  }
  void TearDown() override {
    // Tests that close or reopen port_ leave this call to close whatever opening is left.
    // remove_all then deletes any links or folders the test created.
    port_.Close();
    std::filesystem::remove_all(dir_);
  }

  // Line without flow control, so every byte value passes.
  void BinaryLine() {
    // 9600 baud, 8 data bits, no parity, one stop bit, with no flow-control flags. Software flow
    // control would otherwise take the XON and XOFF byte values out of the stream.
    auto p = Params(SerialPort::BAUDRATE_9600, SerialPort::WORD_LENGTH_8,
                    SerialPort::PARITYMODE_NONE, SerialPort::STOP_1);
    ASSERT_TRUE(port_.SetSerialParams(p)) << LastContext();
  }

  // Waits, with a generous limit, until d has bytes to read.
  static bool WaitForBytes(VXB::Driver::Generic& d) {
    // Spins on Peek with yield instead of sleeping. It returns false after kGenerous so callers
    // can ASSERT on the result.
    const auto limit = Clock::now() + kGenerous;
    while (d.Peek() == 0) {
      if (Clock::now() > limit) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // Reads exactly n bytes from d with a generous limit.
  static std::string ReadN(VXB::Driver::Generic& d, unsigned n) {
    // Loops because one ReadBuffer may return fewer bytes than asked for. Each call asks for the
    // smaller of the remaining count and the buffer's size, with a 5000 ms time-out. A zero return
    // ends the loop, so the caller gets a short string instead of a hang.
    std::string out;
    while (out.size() < n) {
      VXB::Byte buf[256];
      unsigned want = n - static_cast<unsigned>(out.size());
      unsigned got = d.ReadBuffer(buf, want < sizeof(buf) ? want : sizeof(buf), 5000);
      if (got == 0) break;
      out.append(reinterpret_cast<char*>(buf), got);
    }
    return out;
  }

  std::string dir_;
  PseudoTerminal pty_;
  SerialPort port_;
};

// After Open the line is 115200 baud, 8 data bits, no parity, one stop bit, with empty flow
// control. A port opened by path reports port number 0 and keeps the device name as given.
TEST_F(SerialPortTest, OpensWithDefaultLine) {
  SerialPort::SerialParams got;
  ASSERT_TRUE(port_.GetSerialParams(&got));
  ExpectSameLine(got, Params(SerialPort::BAUDRATE_115200, SerialPort::WORD_LENGTH_8,
                             SerialPort::PARITYMODE_NONE, SerialPort::STOP_1));
  EXPECT_TRUE(got.FlowControl.IsEmpty());
  EXPECT_EQ(port_.GetPortNumber(), 0u);
  EXPECT_STREQ(port_.GetDeviceName(), pty_.SlavePath());
}

TEST_F(SerialPortTest, LineSettingsAppliedAndReadBack) {
  // Each case also asks for RTS/CTS on transmit, and the test expects the flow control to read
  // back empty. Both this port and the far end are compared with the pseudo-terminal masking.
  const SerialPort::SerialParams cases[] = {
      Params(SerialPort::BAUDRATE_9600, SerialPort::WORD_LENGTH_7, SerialPort::PARITYMODE_EVEN,
             SerialPort::STOP_1),
      Params(SerialPort::BAUDRATE_19200, SerialPort::WORD_LENGTH_8, SerialPort::PARITYMODE_ODD,
             SerialPort::STOP_2),
      Params(SerialPort::BAUDRATE_2400, SerialPort::WORD_LENGTH_5, SerialPort::PARITYMODE_NONE,
             SerialPort::STOP_1_5),
      Params(SerialPort::BAUDRATE_57600, SerialPort::WORD_LENGTH_6, SerialPort::PARITYMODE_MARK,
             SerialPort::STOP_1),
      Params(SerialPort::BAUDRATE_300, SerialPort::WORD_LENGTH_8, SerialPort::PARITYMODE_SPACE,
             SerialPort::STOP_2),
  };
  // c is a copy, so setting FlowControl leaves the table unchanged.
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.BaudRate << " word " << c.WordLength
                                    << " parity " << c.Parity << " stop " << c.StopBits);
    c.FlowControl.Set(SerialPort::FLOW_RTSCTS_TX);
    ASSERT_TRUE(port_.SetSerialParams(c)) << LastContext();
    SerialPort::SerialParams got, peer;
    ASSERT_TRUE(port_.GetSerialParams(&got));
    ASSERT_TRUE(pty_.GetPeerSerialParams(&peer));
    ExpectSameOnPty(got, c);
    ExpectSameOnPty(peer, c);
    EXPECT_TRUE(got.FlowControl.IsEmpty());
  }
}

// Pairs each enum value with its speed in bits per second, so both GetBaudRate overloads can be
// checked against the same row.
struct SpeedRow {
  SerialPort::BaudRates Rate;
  double Bps;
};

constexpr SpeedRow kSupported[] = {
    {SerialPort::BAUDRATE_110, 110},       {SerialPort::BAUDRATE_300, 300},
    {SerialPort::BAUDRATE_600, 600},       {SerialPort::BAUDRATE_1200, 1200},
    {SerialPort::BAUDRATE_2400, 2400},     {SerialPort::BAUDRATE_4800, 4800},
    {SerialPort::BAUDRATE_9600, 9600},     {SerialPort::BAUDRATE_14400, 14400},
    {SerialPort::BAUDRATE_19200, 19200},   {SerialPort::BAUDRATE_38400, 38400},
    {SerialPort::BAUDRATE_57600, 57600},   {SerialPort::BAUDRATE_115200, 115200},
    {SerialPort::BAUDRATE_230400, 230400},
};

TEST_F(SerialPortTest, EverySupportedSpeedIsSetAndReadBack) {
  for (const SpeedRow& row : kSupported) {
    SCOPED_TRACE(row.Bps);
    SerialPort::BaudRates b = SerialPort::BAUDRATE_INVALID;
    // The overload taking a double finds the enum value. The overload taking the enum fills the
    // double. The loop then checks that the setting reaches both ends of the line.
    EXPECT_TRUE(SerialPort::GetBaudRate(row.Bps, b));
    EXPECT_EQ(b, row.Rate);
    double v = 0;
    EXPECT_TRUE(SerialPort::GetBaudRate(row.Rate, v));
    EXPECT_EQ(v, row.Bps);

    auto p = Params(row.Rate, SerialPort::WORD_LENGTH_8, SerialPort::PARITYMODE_NONE,
                    SerialPort::STOP_1);
    ASSERT_TRUE(port_.SetSerialParams(p)) << LastContext();
    SerialPort::SerialParams got, peer;
    ASSERT_TRUE(port_.GetSerialParams(&got));
    ASSERT_TRUE(pty_.GetPeerSerialParams(&peer));
    EXPECT_EQ(got.BaudRate, row.Rate);
    EXPECT_EQ(peer.BaudRate, row.Rate);
  }
}

TEST_F(SerialPortTest, UnsupportedSpeedsAreRefusedAndChangeNothing) {
  // A known non-default line (4800 baud, STOP_2) is set first, so the final check shows that
  // refused settings changed nothing.
  auto before = Params(SerialPort::BAUDRATE_4800, SerialPort::WORD_LENGTH_8,
                       SerialPort::PARITYMODE_NONE, SerialPort::STOP_2);
  ASSERT_TRUE(port_.SetSerialParams(before));
  // Rates the enum names but this driver refuses, plus BAUDRATE_INVALID and a raw 0.
  const SerialPort::BaudRates unsupported[] = {
      SerialPort::BAUDRATE_50,
      SerialPort::BAUDRATE_75,
      SerialPort::BAUDRATE_134_5,
      SerialPort::BAUDRATE_150,
      SerialPort::BAUDRATE_200,
      SerialPort::BAUDRATE_1800,
      SerialPort::BAUDRATE_3600,
      SerialPort::BAUDRATE_7200,
      SerialPort::BAUDRATE_460800,
      SerialPort::BAUDRATE_INVALID,
      static_cast<SerialPort::BaudRates>(0),
  };
  for (auto rate : unsupported) {
    SCOPED_TRACE(rate);
    // v starts at 1, so the expected 0.0 shows that a failed GetBaudRate clears its output.
    double v = 1;
    EXPECT_FALSE(SerialPort::GetBaudRate(rate, v));
    EXPECT_EQ(v, 0.0);
    auto p =
        Params(rate, SerialPort::WORD_LENGTH_8, SerialPort::PARITYMODE_NONE, SerialPort::STOP_1);
    EXPECT_FALSE(port_.SetSerialParams(p));
    EXPECT_EQ(LastErr(), VXB::Error::IO_PARAM_ERROR);
    // The context carries the enum's numeric value, not a speed in bits per second.
    EXPECT_EQ(LastContext(), "Invalid BaudRate (" + std::to_string(rate) + ")");
  }
  // Speeds with no exact enum entry fail, as do zero, negative and huge values. b starts at a
  // valid value to show that failure resets it to BAUDRATE_INVALID.
  for (double bps : {9601.0, 460800.0, 134.5, 0.0, -9600.0, 1e12}) {
    SerialPort::BaudRates b = SerialPort::BAUDRATE_9600;
    EXPECT_FALSE(SerialPort::GetBaudRate(bps, b)) << bps;
    EXPECT_EQ(b, SerialPort::BAUDRATE_INVALID);
  }
  SerialPort::SerialParams got;
  ASSERT_TRUE(port_.GetSerialParams(&got));
  ExpectSameOnPty(got, before);
  EXPECT_TRUE(port_.OK());
}

// Each bad field is reported by name and raw value in the context. After every refusal the line
// still shows the 115200 baud, 8-bit default from Open.
TEST_F(SerialPortTest, BadWordParityAndStopBitsAreRefused) {
  struct Case {
    SerialPort::SerialParams P;
    const char* Context;
  } cases[] = {
      {Params(SerialPort::BAUDRATE_9600, static_cast<SerialPort::WordLengths>(9),
              SerialPort::PARITYMODE_NONE, SerialPort::STOP_1),
       "Invalid WordLength (9)"},
      {Params(SerialPort::BAUDRATE_9600, SerialPort::INVALID_WORD_LENGTH,
              SerialPort::PARITYMODE_NONE, SerialPort::STOP_1),
       "Invalid WordLength (0)"},
      {Params(SerialPort::BAUDRATE_9600, SerialPort::WORD_LENGTH_8,
              static_cast<SerialPort::ParityModes>(5), SerialPort::STOP_1),
       "Invalid Parity (5)"},
      {Params(SerialPort::BAUDRATE_9600, SerialPort::WORD_LENGTH_8, SerialPort::PARITYMODE_NONE,
              static_cast<SerialPort::StopBitsValues>(0)),
       "Invalid StopBits (0)"},
  };
  for (auto& c : cases) {
    EXPECT_FALSE(port_.SetSerialParams(c.P));
    EXPECT_EQ(LastErr(), VXB::Error::IO_PARAM_ERROR);
    EXPECT_EQ(LastContext(), c.Context);
    SerialPort::SerialParams got;
    ASSERT_TRUE(port_.GetSerialParams(&got));
    EXPECT_EQ(got.BaudRate, SerialPort::BAUDRATE_115200);
    EXPECT_EQ(got.WordLength, SerialPort::WORD_LENGTH_8);
  }
}

// Sends all 256 byte values in each direction on the binary line. ReadN gathers them, since one
// read may return only part.
TEST_F(SerialPortTest, EveryByteValuePassesBothWays) {
  BinaryLine();
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const auto* bytes = reinterpret_cast<const VXB::Byte*>(all.data());
  ASSERT_EQ(port_.WriteBuffer(bytes, 256, WAIT_FOREVER), 256u);
  EXPECT_EQ(ReadN(pty_, 256), all);
  ASSERT_EQ(pty_.WriteBuffer(bytes, 256, WAIT_FOREVER), 256u);
  EXPECT_EQ(ReadN(port_, 256), all);
}

// With WAIT_FOREVER, ReadBuffer returns once at least one byte is there instead of waiting to fill
// all 10. The test accepts 1 to 3 bytes and reads the rest separately.
TEST_F(SerialPortTest, ReadReturnsWhatIsThereWithoutWaitingForMore) {
  ASSERT_TRUE(pty_.WriteString("abc", WAIT_FOREVER));
  VXB::Byte buf[10];
  unsigned got = port_.ReadBuffer(buf, sizeof(buf), WAIT_FOREVER);
  ASSERT_GE(got, 1u);
  ASSERT_LE(got, 3u);
  std::string text(reinterpret_cast<char*>(buf), got);
  text += ReadN(port_, 3 - got);
  EXPECT_EQ(text, "abc");
}

// A read that times out returns 0 and sets IO_TIMEOUT_ERROR with the context checked below. The
// port still works afterwards.
TEST_F(SerialPortTest, SilentLineTimesOut) {
  VXB::Byte b = 0;
  auto start = Clock::now();
  // Only an upper bound on elapsed time is checked. The read must return; it need not take exactly
  // 200 ms.
  EXPECT_EQ(port_.ReadBuffer(&b, 1, 200), 0u);
  EXPECT_LT(Clock::now() - start, kGenerous);
  EXPECT_EQ(LastErr(), VXB::Error::IO_TIMEOUT_ERROR);
  EXPECT_EQ(LastContext(), "Timeout ovl reading from Serial Port");
  EXPECT_FALSE(port_.ReadByte(b, 150));
  EXPECT_EQ(LastErr(), 258u);
  // A quiet line is no failure: the port stays as it was.
  EXPECT_TRUE(port_.OK());
  ASSERT_TRUE(pty_.WriteString("z", WAIT_FOREVER));
  ASSERT_TRUE(port_.ReadByte(b, 5000));
  EXPECT_EQ(b, 'z');
}

// A zero time-out returns at once. Its context differs from the one a positive time-out sets.
TEST_F(SerialPortTest, ZeroTimeOutTakesOnlyWhatIsWaiting) {
  VXB::Byte b = 0;
  EXPECT_EQ(port_.ReadBuffer(&b, 1, 0), 0u);
  EXPECT_EQ(LastErr(), VXB::Error::IO_TIMEOUT_ERROR);
  EXPECT_EQ(LastContext(), "Timeout reading from Serial Port");
  EXPECT_TRUE(port_.OK());
  ASSERT_TRUE(pty_.WriteString("q", WAIT_FOREVER));
  ASSERT_TRUE(port_.ReadByte(b, 5000));  // wait for the byte to arrive ...
  ASSERT_TRUE(pty_.WriteString("rs", WAIT_FOREVER));
  ASSERT_TRUE(port_.ReadByte(b, 5000));
  EXPECT_EQ(b, 'r');
  // Peek counts the bytes waiting. After 'r' is taken from "rs", one byte remains, and a zero
  // time-out can take it without waiting.
  EXPECT_EQ(port_.Peek(), 1u);
  ASSERT_TRUE(port_.ReadByte(b, 0));  // ... then a zero time-out takes it
  EXPECT_EQ(b, 's');
  EXPECT_EQ(port_.Peek(), 0u);
}

// The worker blocks in ReadByte with no time-out. AbortUntilDone ends it; the read fails with
// SYSTEM_ABORTED_PROCESS and the port stays OK.
TEST_F(SerialPortTest, AbortEndsBlockedRead) {
  auto f = std::async(std::launch::async, [this] {
    VXB::Byte b;
    bool ok = port_.ReadByte(b, WAIT_FOREVER);
    // LastErr is read inside the worker right after the failed call, so the pair carries that
    // read's error.
    return std::make_pair(ok, LastErr());
  });
  auto [ok, err] = AbortUntilDone(port_, f);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, VXB::Error::SYSTEM_ABORTED_PROCESS);
  EXPECT_TRUE(port_.OK());
}

TEST_F(SerialPortTest, AbortEndsBlockedWrite) {
  BinaryLine();
  // Nobody reads the other end: the write fills every buffer and waits.
  std::vector<VXB::Byte> big(4 << 20, 'x');
  auto f = std::async(std::launch::async, [this, &big] {
    unsigned n = port_.WriteBuffer(big.data(), static_cast<unsigned>(big.size()), WAIT_FOREVER);
    return std::make_pair(n, LastErr());
  });
  auto [n, err] = AbortUntilDone(port_, f);
  EXPECT_LT(n, big.size());
  EXPECT_EQ(err, VXB::Error::SYSTEM_ABORTED_PROCESS);
}

// Abort with nothing running succeeds, twice, and is held until an operation has to wait. The read
// of 'k' and the write of 'm' do not wait, so the next read with no time-out consumes the abort.
// The 50 ms read after it times out as usual, showing the abort was used up.
TEST_F(SerialPortTest, AbortWhileIdleEndsOnlyTheNextWait) {
  BinaryLine();
  EXPECT_TRUE(port_.Abort());
  EXPECT_TRUE(port_.Abort());
  // Bytes that are there and writes that find room do not wait: the abort
  // stays for the first operation that does.
  ASSERT_TRUE(pty_.WriteString("k", WAIT_FOREVER));
  // Waiting first means ReadByte finds the byte already there and does not have to wait, which
  // would consume the pending abort.
  ASSERT_TRUE(WaitForBytes(port_));
  VXB::Byte b = 0;
  ASSERT_TRUE(port_.ReadByte(b, 5000)) << LastContext();
  EXPECT_EQ(b, 'k');
  EXPECT_TRUE(port_.WriteByte('m', WAIT_FOREVER));
  EXPECT_EQ(ReadN(pty_, 1), "m");
  EXPECT_FALSE(port_.ReadByte(b, WAIT_FOREVER));
  EXPECT_EQ(LastErr(), VXB::Error::SYSTEM_ABORTED_PROCESS);
  EXPECT_FALSE(port_.ReadByte(b, 50));
  EXPECT_EQ(LastErr(), VXB::Error::IO_TIMEOUT_ERROR);
}

TEST_F(SerialPortTest, CloseRestoresTheLineFoundAtOpen) {
  // Closing the fixture's opening lets `before` be read from the line with no holder. Reopening,
  // changing and closing must then return all four fields to `before`.
  port_.Close();
  SerialPort::SerialParams before;
  ASSERT_TRUE(pty_.GetPeerSerialParams(&before));
  ASSERT_TRUE(port_.Open(pty_.SlavePath())) << LastContext();
  // Picks speed and stop bits that differ from `before` whatever it was. For example, 1200 is
  // chosen unless the line is already at 1200, in which case 2400 is used; stop bits are handled
  // the same way.
  auto changed =
      Params(before.BaudRate == SerialPort::BAUDRATE_1200 ? SerialPort::BAUDRATE_2400
                                                          : SerialPort::BAUDRATE_1200,
             SerialPort::WORD_LENGTH_8, SerialPort::PARITYMODE_NONE,
             before.StopBits == SerialPort::STOP_1 ? SerialPort::STOP_2 : SerialPort::STOP_1);
  ASSERT_TRUE(port_.SetSerialParams(changed));
  SerialPort::SerialParams during;
  ASSERT_TRUE(pty_.GetPeerSerialParams(&during));
  ExpectSameOnPty(during, changed);
  port_.Close();
  SerialPort::SerialParams after;
  ASSERT_TRUE(pty_.GetPeerSerialParams(&after));
  ExpectSameLine(after, before);
}

TEST_F(SerialPortTest, KilledHolderDoesNotLockThePseudoTerminal) {
  port_.Close();
  // The child opens the slave and exits without Close. Exit status 0 shows its open succeeded, so
  // it really held the line before the parent tries to open it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds the port and dies without closing it, as when killed.
    SerialPort* held = new SerialPort;
    // _exit skips destructors and atexit handlers, so only the end of the process releases the
    // line.
    _exit(held->Open(pty_.SlavePath()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(port_.Open(pty_.SlavePath())) << LastContext();
}

// While port_ holds the slave, a second SerialPort gets IO_OPEN_ERROR with the "in use" context.
// It is not OK and reports port number 0xFFFFFFFF, as a never-opened port does. Once port_ closes,
// the other opens, and port_ is refused in turn.
TEST_F(SerialPortTest, SecondOpenerIsRefused) {
  SerialPort other;
  EXPECT_FALSE(other.Open(pty_.SlavePath()));
  EXPECT_EQ(LastErr(), VXB::Error::IO_OPEN_ERROR);
  EXPECT_EQ(LastContext(),
            std::string("Can't open ") + pty_.SlavePath() + ": in use by another program");
  EXPECT_FALSE(other.OK());
  EXPECT_EQ(other.GetPortNumber(), 0xFFFFFFFFu);
  port_.Close();
  EXPECT_TRUE(other.Open(pty_.SlavePath())) << LastContext();
  EXPECT_FALSE(port_.Open(pty_.SlavePath()));
}

// How an opening ended, as TryOpen says it and the error record in words.
TEST_F(SerialPortTest, TryOpenSaysWhyAPortDidNotOpen) {
  using R = SerialPort::OpenResult;
  // A directory gives the FAILED outcome. free_line, a second pseudo-terminal no one holds, gives
  // the single OPENED case.
  std::filesystem::create_directory(dir_ + "/folder");
  PseudoTerminal free_line;
  ASSERT_TRUE(free_line.Open());
  struct Case {
    std::string Device;
    R Result;
    std::string Reason;  // the end of the error's context
  };
  // Reason is compared with the end of the context, so the "Can't open <path>" prefix does not
  // matter. For the empty name the whole context is the fixed message.
  const Case cases[] = {
      {pty_.SlavePath(), R::BUSY, ": in use by another program"},
      {dir_ + "/none", R::NOT_FOUND, ": No such file or directory"},
      {"", R::NOT_FOUND, "No hay puerto especificado"},
      {"/dev/null", R::NOT_SERIAL, ": not a terminal"},
      {dir_ + "/folder", R::FAILED, ": Is a directory"},
      {free_line.SlavePath(), R::OPENED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Device);
    // Both open modes must give the same result and the same reason.
    for (SerialPort::OpenMode mode : {SerialPort::OpenMode::NORMAL, SerialPort::OpenMode::PROBE}) {
      SerialPort p;
      EXPECT_EQ(p.TryOpen(c.Device.c_str(), mode), c.Result);
      EXPECT_EQ(p.OK(), c.Result == R::OPENED);
      if (c.Result == R::OPENED) continue;
      EXPECT_EQ(LastErr(), VXB::Error::IO_OPEN_ERROR);
      const std::string context = LastContext();
      // The ASSERT keeps substr from being called on a context shorter than the reason.
      ASSERT_GE(context.size(), c.Reason.size());
      EXPECT_EQ(context.substr(context.size() - c.Reason.size()), c.Reason);
    }
  }
}

// What an opening's failure means; root opens what EACCES would refuse, so
// the table is checked here as it stands.
TEST(SerialPortFailures, AreClassified) {
  using R = SerialPort::OpenResult;
  // Classify maps errno values to OpenResult. EWOULDBLOCK and EBUSY mean BUSY; ENOENT, ENXIO and
  // ENODEV mean NOT_FOUND; EACCES and EPERM mean DENIED; ENOTTY means NOT_SERIAL; EIO falls to
  // FAILED.
  const std::pair<int, R> rows[] = {
      {EWOULDBLOCK, R::BUSY}, {EBUSY, R::BUSY},        {ENOENT, R::NOT_FOUND},
      {ENXIO, R::NOT_FOUND},  {ENODEV, R::NOT_FOUND},  {EACCES, R::DENIED},
      {EPERM, R::DENIED},     {ENOTTY, R::NOT_SERIAL}, {EIO, R::FAILED},
  };
  for (const auto& [err, result] : rows) {
    EXPECT_EQ(VXB::SerialPortInternal::Host::Classify(static_cast<unsigned long>(err)), result)
        << err;
  }
}

// A program that keeps the line in exclusive mode without the lock: busy
// as well, also to root, who may open such a line all the same.
TEST_F(SerialPortTest, ExclusiveModeOfAnotherProgramIsBusy) {
  // The test opens another pseudo-terminal's slave directly and sets exclusive mode with TIOCEXCL.
  // A PROBE TryOpen must then give BUSY with the same context as a line held by a SerialPort.
  PseudoTerminal other;
  ASSERT_TRUE(other.Open());
  const int fd = open(other.SlavePath(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
  SerialPort p;
  EXPECT_EQ(p.TryOpen(other.SlavePath(), SerialPort::OpenMode::PROBE),
            SerialPort::OpenResult::BUSY);
  EXPECT_EQ(LastContext(),
            std::string("Can't open ") + other.SlavePath() + ": in use by another program");
  // Exclusive mode is cleared and the descriptor closed, so the following normal TryOpen must
  // succeed.
  ioctl(fd, TIOCNXCL);
  close(fd);
  EXPECT_EQ(p.TryOpen(other.SlavePath()), SerialPort::OpenResult::OPENED) << LastContext();
}

// A refused opener leaves the holder's line as it set it and writes
// nothing on it.
TEST_F(SerialPortTest, BusyOpeningLeavesTheHolderAlone) {
  // port_ holds 2400 baud with STOP_2 while three PROBE openings are refused. The far end then
  // still shows those settings and has no bytes waiting. It sees 2 after port_ writes "ok", so the
  // line still carries data.
  auto held = Params(SerialPort::BAUDRATE_2400, SerialPort::WORD_LENGTH_8,
                     SerialPort::PARITYMODE_NONE, SerialPort::STOP_2);
  ASSERT_TRUE(port_.SetSerialParams(held));
  for (int n = 0; n < 3; ++n) {
    SerialPort other;
    EXPECT_EQ(other.TryOpen(pty_.SlavePath(), SerialPort::OpenMode::PROBE),
              SerialPort::OpenResult::BUSY);
  }
  SerialPort::SerialParams now;
  ASSERT_TRUE(pty_.GetPeerSerialParams(&now));
  ExpectSameOnPty(now, held);
  EXPECT_EQ(pty_.Peek(), 0u);
  ASSERT_TRUE(port_.WriteString("ok", WAIT_FOREVER));
  ASSERT_TRUE(WaitForBytes(pty_));
  EXPECT_EQ(pty_.Peek(), 2u);
}

TEST_F(SerialPortTest, ResetAfterFarEndClosesKeepsLineSettings) {
  // The port is opened through a link, as with /dev/serial/by-id names; the
  // device behind it goes away and comes back as another terminal.
  std::string link = dir_ + "/controller";
  // port_ is opened through a symlink to the slave, then the wanted settings are applied.
  std::filesystem::create_symlink(pty_.SlavePath(), link);
  ASSERT_TRUE(port_.Open(link.c_str())) << LastContext();
  auto wanted = Params(SerialPort::BAUDRATE_14400, SerialPort::WORD_LENGTH_7,
                       SerialPort::PARITYMODE_EVEN, SerialPort::STOP_2);
  ASSERT_TRUE(port_.SetSerialParams(wanted));

  PseudoTerminal next;
  ASSERT_TRUE(next.Open());
  std::filesystem::remove(link);
  // The link is pointed at a missing path before pty_ closes, so the reopening tried after the
  // hang-up finds nothing.
  std::filesystem::create_symlink(dir_ + "/missing", link);
  pty_.Close();

  VXB::Byte b = 0;
  // The hang-up fails the read with IO_READ_ERROR and leaves the port not OK. A later zero
  // time-out read reports IO_OPEN_ERROR instead.
  EXPECT_FALSE(port_.ReadByte(b, 5000));
  EXPECT_EQ(LastErr(), VXB::Error::IO_READ_ERROR);
  EXPECT_FALSE(port_.OK());  // the reopening found nothing
  EXPECT_FALSE(port_.ReadByte(b, 0));
  EXPECT_EQ(LastErr(), VXB::Error::IO_OPEN_ERROR);

  std::filesystem::remove(link);
  // Once the link points at the new terminal, a read succeeds and the far end shows `wanted`. The
  // port reopened by the name it was given and reapplied its last line settings.
  std::filesystem::create_symlink(next.SlavePath(), link);
  ASSERT_TRUE(next.WriteString("v", WAIT_FOREVER));
  ASSERT_TRUE(port_.ReadByte(b, 5000)) << LastContext();
  EXPECT_EQ(b, 'v');
  SerialPort::SerialParams peer;
  ASSERT_TRUE(next.GetPeerSerialParams(&peer));
  ExpectSameOnPty(peer, wanted);
}

TEST_F(SerialPortTest, LongDeviceNamesAreKept) {
  // A 120-character name inside dir_. GetDeviceName must return the whole link path as given,
  // neither cut short nor resolved to the pseudo-terminal.
  std::string link = dir_ + "/" + std::string(120, 'n');
  std::filesystem::create_symlink(pty_.SlavePath(), link);
  port_.Close();
  ASSERT_TRUE(port_.Open(link.c_str())) << LastContext();
  EXPECT_EQ(port_.GetDeviceName(), link);
}

// An empty string, a null pointer and port number 0 all give the same no-port context. A missing
// path gives the system's error text, a directory gives "Is a directory", and /dev/null gives "not
// a terminal". A port never opened reports IO_NOT_OPEN on read and 0 from Peek.
TEST_F(SerialPortTest, MissingOrEmptyNamesFail) {
  SerialPort p;
  EXPECT_FALSE(p.Open(""));
  EXPECT_EQ(LastErr(), VXB::Error::IO_OPEN_ERROR);
  EXPECT_EQ(LastContext(), "No hay puerto especificado");
  EXPECT_FALSE(p.Open(static_cast<const char*>(nullptr)));
  EXPECT_EQ(LastContext(), "No hay puerto especificado");
  EXPECT_FALSE(p.Open(0u));
  EXPECT_EQ(LastContext(), "No hay puerto especificado");
  EXPECT_FALSE(p.Open((dir_ + "/none").c_str()));
  // The reason tells a missing device from one that is no terminal.
  EXPECT_EQ(LastContext(), "Can't open " + dir_ + "/none: No such file or directory");
  std::string regular = dir_ + "/plain";
  std::filesystem::create_directory(regular);
  EXPECT_FALSE(p.Open(regular.c_str()));
  EXPECT_EQ(LastErr(), VXB::Error::IO_OPEN_ERROR);
  EXPECT_EQ(LastContext(), "Can't open " + regular + ": Is a directory");
  EXPECT_FALSE(p.Open("/dev/null"));
  EXPECT_EQ(LastContext(), "Can't open /dev/null: not a terminal");
  VXB::Byte b;
  EXPECT_FALSE(p.ReadByte(b, 0));
  EXPECT_EQ(LastErr(), VXB::Error::IO_NOT_OPEN);
  EXPECT_EQ(p.Peek(), 0u);
}

// Every combination of word, parity and stop bits survives the way to the
// device's flag words and back, and no two combinations share flag words.
TEST(SerialLineFlags, WordParityAndStopBitsRoundTrip) {
  namespace Line = VXB::Posix::SerialLine;
  // Loops over raw numbers: word 5 to 8, parity 0 to 4, stop 1 to 3, which is 60 combinations.
  // seen collects the flag words of each combination that Decode returns unchanged.
  std::vector<Line::Flags> seen;
  for (int w = 5; w <= 8; ++w) {
    for (int p = 0; p <= 4; ++p) {
      for (int st = 1; st <= 3; ++st) {
        auto want = Params(SerialPort::BAUDRATE_14400, static_cast<SerialPort::WordLengths>(w),
                           static_cast<SerialPort::ParityModes>(p),
                           static_cast<SerialPort::StopBitsValues>(st));
        SCOPED_TRACE(testing::Message() << w << " " << p << " " << st);
        ASSERT_TRUE(Line::Check(want));
        // The first two words start with every bit set, so the round trip passes only if Encode
        // sets or clears every bit that Decode reads.
        Line::Flags f{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
        Line::Encode(want, f);
        SerialPort::SerialParams got;
        Line::Decode(f, got);
        EXPECT_EQ(got.BaudRate, want.BaudRate);
        EXPECT_EQ(got.WordLength, want.WordLength);
        EXPECT_EQ(got.Parity, want.Parity);
        // One and a half stop bits exist only with 5-bit words.
        auto stop = want.StopBits;
        if (stop != SerialPort::STOP_1) {
          stop = w == 5 ? SerialPort::STOP_1_5 : SerialPort::STOP_2;
        }
        EXPECT_EQ(got.StopBits, stop);
        // The skipped requests are those whose stop bits Decode maps to the other multi-bit value.
        // They share flag words with the combination they map to, so they are left out of the
        // uniqueness check.
        if (!((st == 2 && w != 5) || (st == 3 && w == 5))) {
          for (const auto& o : seen) {
            EXPECT_FALSE(o.Control == f.Control && o.Input == f.Input);
          }
          seen.push_back(f);
        }
      }
    }
  }
  // Flow control switches only its own input flags.
  SerialPort::SerialParams p = Params(SerialPort::BAUDRATE_9600, SerialPort::WORD_LENGTH_8,
                                      SerialPort::PARITYMODE_NONE, SerialPort::STOP_1);
  // Three encodings that differ only in flow control. The input word must change with each
  // XON/XOFF flag added, while the control word stays the same.
  Line::Flags none{};
  Line::Encode(p, none);
  p.FlowControl.Set(SerialPort::FLOW_XONXOFF_RX);
  Line::Flags rx{};
  Line::Encode(p, rx);
  p.FlowControl.Set(SerialPort::FLOW_XONXOFF_TX);
  Line::Flags both{};
  Line::Encode(p, both);
  EXPECT_NE(none.Input, rx.Input);
  EXPECT_NE(rx.Input, both.Input);
  EXPECT_EQ(none.Control, both.Control);
}

// COMn in any letter case, a bare number, and the \\.\COMn form map to port n and /dev/ttyS(n-1),
// for n from 1 to 4096. For example, "Com12" gives 12 and /dev/ttyS11. Any other name, including
// 0, 4097, stray characters or leading spaces, passes through unchanged as a path.
TEST(SerialPortNames, NameFormsMapToDevices) {
  struct Case {
    const char* Name;
    unsigned Port;  // 0: not a port name
    const char* Path;
  } cases[] = {
      {"COM3", 3, "/dev/ttyS2"},
      {"com3", 3, "/dev/ttyS2"},
      {"Com12", 12, "/dev/ttyS11"},
      {"3", 3, "/dev/ttyS2"},
      {"1", 1, "/dev/ttyS0"},
      {"\\\\.\\COM7", 7, "/dev/ttyS6"},
      {"4096", 4096, "/dev/ttyS4095"},
      {"COM0", 0, "COM0"},
      {"0", 0, "0"},
      {"4097", 0, "4097"},
      {"COM", 0, "COM"},
      {"COM3a", 0, "COM3a"},
      {"COM-3", 0, "COM-3"},
      {" 3", 0, " 3"},
      {"\\\\.\\7", 0, "\\\\.\\7"},
      {"99999999999", 0, "99999999999"},
      {"/dev/ttyUSB0", 0, "/dev/ttyUSB0"},
      {"/dev/serial/by-id/usb-x-if00", 0, "/dev/serial/by-id/usb-x-if00"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    unsigned port = 0;
    // PortNumberFromName returns true only for a port name, so port is checked only in that case.
    EXPECT_EQ(SerialPort::PortNumberFromName(c.Name, port), c.Port != 0);
    if (c.Port != 0) {
      EXPECT_EQ(port, c.Port);
    }
    EXPECT_STREQ(SerialPort::DevicePathForName(c.Name).c_str(), c.Path);
  }
  unsigned port = 0;
  EXPECT_FALSE(SerialPort::PortNumberFromName(nullptr, port));
}

// On a port that was never opened, virtual and USB creation are refused, ToString gives
// "SerialPort", and the port number reads 0xFFFFFFFF.
TEST(SerialPortNames, NotSupportedOperations) {
  SerialPort p;
  EXPECT_FALSE(p.CreateVirtualPort(3, "x"));
  EXPECT_FALSE(p.CreateFromUSBPort(3));
  EXPECT_STREQ(p.ToString(), "SerialPort");
  EXPECT_EQ(p.GetPortNumber(), 0xFFFFFFFFu);
}

// The set starts empty, and Has(FLOW_NONE) stays true even after flags are added. Bits combines
// the flags that were set. Setting the unknown value 7 changes nothing.
TEST(SerialParamsTest, FlowControlSet) {
  SerialPort::SerialParams p;
  EXPECT_TRUE(p.FlowControl.IsEmpty());
  EXPECT_TRUE(p.FlowControl.Has(SerialPort::FLOW_NONE));
  p.FlowControl.Set(SerialPort::FLOW_XONXOFF_RX);
  p.FlowControl.Set(SerialPort::FLOW_DSRDTR_TX);
  EXPECT_EQ(p.FlowControl.Bits(), 0x21u);
  EXPECT_TRUE(p.FlowControl.Has(SerialPort::FLOW_NONE));
  EXPECT_FALSE(p.FlowControl.Has(SerialPort::FLOW_XONXOFF_TX));
  p.FlowControl.Set(static_cast<SerialPort::FlowControlFlags>(7));
  EXPECT_EQ(p.FlowControl.Bits(), 0x21u);
}

// The port list over a made-up tree: devices are links to /dev/null (a
// character device), sysfs attributes plain files.
class SerialPortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorbel_ports_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dev_ = root_ + "/dev";
    sys_ = root_ + "/sys";
    std::filesystem::create_directories(dev_);
    // The console directory always exists, so listing can read under it even when a test writes no
    // active attribute.
    std::filesystem::create_directories(sys_ + "/class/tty/console");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Devices are links to /dev/null, so stat through them reports a character device.
  void Device(const std::string& Name) {
    std::filesystem::create_symlink("/dev/null", dev_ + "/" + Name);
  }
  void Attribute(const std::string& Path, const std::string& Text) {
    std::filesystem::create_directories(std::filesystem::path(sys_ + Path).parent_path());
    FILE* f = fopen((sys_ + Path).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(Text.c_str(), f);
    fclose(f);
  }
  // Passes the fake roots to ListSerialPorts and strips dev_ plus the slash from each name, so
  // "<root>/dev/ttyS0" becomes "ttyS0". Names marked as consoles are also copied into Consoles
  // when it is given.
  std::vector<std::string> Listed(std::vector<std::string>* Consoles = nullptr) {
    VXB::GadgetTools::Roots roots;
    roots.Dev = dev_.c_str();
    roots.Sysfs = sys_.c_str();
    std::vector<std::string> names;
    for (const SerialPort::PresentPort& p : VXB::Posix::ListSerialPorts(roots)) {
      names.push_back(p.Name.substr(dev_.size() + 1));
      if (p.Console && Consoles != nullptr) Consoles->push_back(names.back());
    }
    return names;
  }

  std::string root_, dev_, sys_;
};

TEST_F(SerialPortListTest, RealPortsOfEachFamilyInNumberOrder) {
  // Expected are ttyS0 and ttyS10, whose type is nonzero. ttyS1 (type 0) and ttyS2 (no attribute)
  // are dropped. USB ports come in number order, 2 before 10, then ttyACM0; the plain file ttyACM3
  // and the other names are excluded. Of tty0 and ttyUSB2 in the active attribute, only the listed
  // ttyUSB2 is marked as a console.
  for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyUSB10", "ttyUSB2", "ttyACM0",
                           "tty0", "ttyS", "ttySx", "ttyUSB12345", "ttyprintk", "console"})
    Device(name);
  // A plain file is no device.
  std::fclose(std::fopen((dev_ + "/ttyACM3").c_str(), "w"));
  // ttyS0 and ttyS10 have a UART (16550A), ttyS1 is an empty legacy slot;
  // ttyS2 has no attribute, and /dev/null says nothing to TIOCGSERIAL.
  Attribute("/class/tty/ttyS0/type", "4\n");
  Attribute("/class/tty/ttyS1/type", "0\n");
  Attribute("/class/tty/ttyS10/type", "4\n");
  Attribute("/class/tty/console/active", "tty0 ttyUSB2\n");
  std::vector<std::string> consoles;
  EXPECT_EQ(Listed(&consoles),
            (std::vector<std::string>{"ttyS0", "ttyS10", "ttyUSB2", "ttyUSB10", "ttyACM0"}));
  EXPECT_EQ(consoles, std::vector<std::string>{"ttyUSB2"});
}

TEST_F(SerialPortListTest, NothingWithoutADeviceTree) {
  // With no device directory, the list is simply empty.
  std::filesystem::remove_all(dev_);
  EXPECT_TRUE(Listed().empty());
}

// The machine's own list: real devices of the three families only.
TEST(SerialPortList, MachinePortsAreCharacterDevicesOfTheFamilies) {
  // Runs against the real machine. With no ports the loop does nothing, and the test passes.
  for (const SerialPort::PresentPort& p : SerialPort::ListPorts()) {
    SCOPED_TRACE(p.Name);
    struct stat st;
    ASSERT_EQ(stat(p.Name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(p.Name.rfind("/dev/ttyS", 0) == 0 || p.Name.rfind("/dev/ttyUSB", 0) == 0 ||
                p.Name.rfind("/dev/ttyACM", 0) == 0);
  }
}

}  // namespace
