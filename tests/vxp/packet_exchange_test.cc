// The command exchange against a scripted controller: acknowledge, retry,
// busy-state, lost-answer and abort rules, with the bytes on the line and
// the trace texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "vxb/common/base/ascii.h"
#include "vxb/common/runtime/error.h"
#include "vxp/scripted_controller.h"
#include "vxp/vardex_data_container.h"
#include "vxp/vardex_packet_protocol.h"
#include "vxp/vxp_errno.h"

namespace VXP {
namespace {

using Testing::Bytes;
using Testing::HostFrame;
using Testing::ScriptedController;
using Testing::TraceRecorder;

// Line control bytes as the scripted controller sends them. CMD 0x2A is the command byte of most
// requests here.
constexpr VXB::Byte STX = 0x02;
constexpr VXB::Byte ETX = 0x03;
constexpr VXB::Byte ACK = 0x06;
constexpr VXB::Byte DC2 = 0x12;
constexpr VXB::Byte DC4 = 0x14;
constexpr VXB::Byte NAK = 0x15;
constexpr VXB::Byte CMD = 0x2A;

// One counter per event, indexed by the Events value and zeroed in SetUp. They are atomic because
// the abort tests run a second thread during an exchange.
std::atomic<unsigned> g_events[5];
void CountEvent(CommunicationsProtocol::Events e) { ++g_events[e]; }

// Standalone copy of LastContext for LongReport, which is a free function and cannot reach the
// fixture's helpers.
std::string LastContextOf() { return VXB::Error::GetLastError()->Context; }

class PacketExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }
  // Binds the protocol to the scripted controller's port and counts events. Each test then scripts
  // the controller's replies through OnFrame.
  void SetUp() override {
    for (auto& e : g_events) e.store(0);
    ASSERT_TRUE(p.SetDriver(&ctl.Port()));
    p.SetEventHandler(&CountEvent);
  }

  // A one-field request, so the controller sees the frame text "1".
  VardexDataContainer Command(VXB::Byte cmd = CMD) {
    VardexDataContainer c(cmd);
    c.AddField("1");
    return c;
  }
  static VXB::Error::ErrNo LastError() { return VXB::Error::GetLastError()->Error; }
  static std::string LastContext() { return VXB::Error::GetLastError()->Context; }
  // The retry counts: time-outs, NAKs, bad checksums, mismatches, overflows.
  std::vector<std::uint64_t> Retries() const {
    // Order of the counters: time-outs, NAKs, bad checksums, mismatches, overflows, matching the
    // Counts literals in the tests.
    const RetryCounts& r = p.GetRetryCounts();
    return {r.Timeouts, r.Naks, r.BadChecksums, r.Mismatches, r.Overflows};
  }
  using Counts = std::vector<std::uint64_t>;
  // The sequence number of every frame the controller received, in order. It shows whether a
  // resend kept its number or moved on.
  std::vector<unsigned> Sequences() {
    std::vector<unsigned> s;
    for (const HostFrame& f : ctl.Frames()) s.push_back(f.Sequence);
    return s;
  }

  // Both built with true, the variant whose frames carry ESC (HasEsc). The plain-variant tests
  // build their own pair with false.
  ScriptedController ctl{true};
  VardexPacketProtocol p{true};
  TraceRecorder trace;
};

// The first two answer fields are taken as the printer and fiscal status words (0x0600, 0x8000).
// The remaining three stay as answer fields, the empty one included. The first number is 0x20, and
// it becomes 0x21 only after this success. The host acknowledges the answer with a single ACK.
TEST_F(PacketExchangeTest, GoodExchange) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0600", "8000", "F1", "", "F3"});
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  const std::vector<HostFrame> frames = ctl.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].ChecksumOK);
  EXPECT_TRUE(frames[0].HasEsc);
  EXPECT_EQ(frames[0].Sequence, 0x20);
  EXPECT_EQ(frames[0].Command, CMD);
  EXPECT_EQ(frames[0].Text, "1");
  EXPECT_EQ(ctl.HostBytes(), (Bytes{ACK}));
  EXPECT_EQ(p.GetPrinterStatusWord(), 0x0600);
  EXPECT_EQ(p.GetFiscalStatusWord(), 0x8000);
  EXPECT_EQ(p.GetReceivedSequence(), 0x20u);
  EXPECT_EQ(p.GetNextSequence(), 0x21u);
  EXPECT_FALSE(p.IsBusy());
  const VardexDataContainer& a = p.GetAnswer();
  EXPECT_EQ(a.GetCommand(), CMD);
  ASSERT_EQ(a.GetNumberOfFields(), 3u);
  EXPECT_STREQ(a.GetField(0), "F1");
  EXPECT_STREQ(a.GetField(1), "");
  EXPECT_STREQ(a.GetField(2), "F3");
  EXPECT_TRUE(trace.Contains("ACK recibido"));
  EXPECT_TRUE(trace.Contains("Comando OK"));
  EXPECT_TRUE(
      trace.Contains("Respuesta procesada; 5 campos, estado impresor 0600, estado fiscal 8000"));
  EXPECT_EQ(g_events[CommunicationsProtocol::PACKET_ACKNOWLEDGED].load(), 1u);
  EXPECT_EQ(g_events[CommunicationsProtocol::RETRYING].load(), 0u);
}

// In the plain variant the status fields "0" and "1" are read as words 0 and 1, and the frame
// carries no ESC.
TEST_F(PacketExchangeTest, PlainVariantExchange) {
  ScriptedController plain{false};
  VardexPacketProtocol q{false};
  q.SetDriver(&plain.Port());
  plain.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0", "1", "x"});
  });
  ASSERT_TRUE(q.SendCommand(Command())) << LastContext();
  EXPECT_FALSE(plain.Frames()[0].HasEsc);
  EXPECT_EQ(q.GetFiscalStatusWord(), 1);
  EXPECT_STREQ(q.GetAnswer().GetField(0), "x");
}

// An answer with no fields has a 2-byte body, sequence and command, which is under the plain
// variant's 3-byte minimum.
TEST_F(PacketExchangeTest, PlainVariantShortBodyIsRefused) {
  ScriptedController plain{false};
  VardexPacketProtocol q{false};
  q.SetDriver(&plain.Port());
  plain.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(f.Sequence, f.Command, {}));
  });
  EXPECT_FALSE(q.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_INVALID_PACKET);
  EXPECT_EQ(LastContext(), "Se esperaban al menos 3 bytes, se recibieron 2");
}

// No reply at all, with the default 3 tries of 2000 ms. At least 5500 ms must pass, every try
// reuses number 0x20, and a failed exchange does not advance the number.
TEST_F(PacketExchangeTest, SilentControllerWithRealTimeouts) {
  // The real settings: 3 tries of 2000 ms each.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(p.SendCommand(Command()));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_GE(ms, 5500);
  EXPECT_EQ(LastError(), Error::PROTOCOL_MAX_RETRIES);
  EXPECT_EQ(LastContext(), "Se intent\xA2 enviar comando 3 veces");
  EXPECT_EQ(Sequences(), (std::vector<unsigned>{0x20, 0x20, 0x20}));
  const std::string two_s = VXB::ASCII::Milliseconds(2000).ToString();
  EXPECT_EQ(two_s, "2s");
  for (const char* n : {"1/3", "2/3", "3/3"})
    EXPECT_EQ(trace.Count("Timeout (2s), reintento " + std::string(n)), 1u) << n;
  EXPECT_TRUE(trace.Contains("M\xA0xima cantidad de reintentos agotada"));
  EXPECT_EQ(p.GetNextSequence(), 0x20u);
  EXPECT_EQ(g_events[CommunicationsProtocol::RETRYING].load(), 3u);
}

TEST_F(PacketExchangeTest, ThreeNaksExhaustTheRetries) {
  // Each NAK spends one command try and causes one more frame, so three NAKs give three frames and
  // a NAK count of 3.
  ctl.OnFrame([](ScriptedController& c, const HostFrame&) { c.Send(NAK); });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_MAX_RETRIES);
  EXPECT_EQ(LastContext(), "Se intent\xA2 enviar comando 3 veces");
  EXPECT_EQ(ctl.Frames().size(), 3u);
  EXPECT_EQ(trace.Count("NAK recibido"), 3u);
  EXPECT_EQ(Retries(), (Counts{0, 3, 0, 0, 0}));
}

TEST_F(PacketExchangeTest, NakThenGoodAnswerResendsSamePacket) {
  int n = 0;
  ctl.OnFrame([&n](ScriptedController& c, const HostFrame& f) {
    if (n++ == 0)
      c.Send(NAK);
    else
      c.AckAndAnswer(f);
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  const std::vector<HostFrame> frames = ctl.Frames();
  ASSERT_EQ(frames.size(), 2u);
  // After a NAK the byte-identical frame goes out again, number included.
  EXPECT_EQ(frames[0].Raw, frames[1].Raw);
}

// The ACK ends the command tries, so the frame is never resent. Only the answer wait is retried,
// three times, each counted as a time-out.
TEST_F(PacketExchangeTest, AckThenSilenceExhaustsAnswerRetries) {
  p.Configure(3, 400);
  ctl.OnFrame([](ScriptedController& c, const HostFrame&) { c.Send(ACK); });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_MAX_RETRIES);
  EXPECT_EQ(LastContext(), "Se intent\xA2 esperar la respuesta 3 veces");
  for (const char* n : {"1/3", "2/3", "3/3"})
    EXPECT_EQ(trace.Count("Timeout. Reintento " + std::string(n)), 1u) << n;
  EXPECT_EQ(ctl.Frames().size(), 1u);
  EXPECT_EQ(Retries(), (Counts{3, 0, 0, 0, 0}));
}

// A controller printing a long report sends DC2 every so often (a quarter
// of the time-out here, as 0.5 s is of the usual 2 s) for far longer than
// all the tries' windows together, before its ACK or after it, and then
// answers: the command succeeds, sent once, without a retry.
void LongReport(ScriptedController& ctl, VardexPacketProtocol& p, bool BeforeAck) {
  constexpr unsigned TIMEOUT_MS = 400;
  constexpr unsigned TRIES = 3;
  // Three times the tries' whole window (3 x 400 ms).
  constexpr unsigned KEEPALIVES = 3 * TRIES * TIMEOUT_MS / (TIMEOUT_MS / 4);
  p.Configure(TRIES, TIMEOUT_MS);
  ctl.OnFrame([BeforeAck](ScriptedController& c, const HostFrame& f) {
    if (!BeforeAck) c.Send(ACK);
    for (unsigned i = 0; i < KEEPALIVES; ++i) c.Send(DC2, TIMEOUT_MS / 4);
    if (BeforeAck) c.Send(ACK);
    c.Send(c.Answer(f.Sequence, f.Command));
  });
  ASSERT_TRUE(p.SendCommand(VardexDataContainer(CMD))) << LastContextOf();
  EXPECT_EQ(ctl.Frames().size(), 1u);
  EXPECT_EQ(p.GetDC2Count(), KEEPALIVES);
  EXPECT_EQ(g_events[CommunicationsProtocol::RETRYING].load(), 0u);
}

TEST_F(PacketExchangeTest, LongReportWithDc2AfterAckSucceeds) { LongReport(ctl, p, false); }
TEST_F(PacketExchangeTest, LongReportWithDc2BeforeAckSucceeds) { LongReport(ctl, p, true); }

// Each phase is four DC2 bytes 200 ms apart, then DC4, all inside the 1000 ms window because each
// DC2 restarts it. Each DC2 raises BUSY and each DC4 raises OUT_OF_PAPER, for 8 and 2 events, with
// no RETRYING.
TEST_F(PacketExchangeTest, Dc2AndDc4KeepTheExchangeAliveWithoutResending) {
  // One try of 1000 ms, while the controller stays busy for well over that:
  // a DC2 every 200 ms before the ACK and again before the answer.
  p.Configure(1, 1000);
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    for (int i = 0; i < 4; ++i) c.Send(DC2, 200);
    c.Send(DC4);
    c.Send(ACK);
    for (int i = 0; i < 4; ++i) c.Send(DC2, 200);
    c.Send(DC4);
    c.Send(c.Answer(f.Sequence, f.Command));
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_EQ(ctl.Frames().size(), 1u);
  EXPECT_EQ(p.GetDC2Count(), 8u);
  EXPECT_TRUE(trace.Contains("DC2 (#1)"));
  EXPECT_TRUE(trace.Contains("DC2 (#8)"));
  EXPECT_EQ(trace.Count("DC4"), 2u);
  EXPECT_EQ(g_events[CommunicationsProtocol::BUSY].load(), 8u);
  EXPECT_EQ(g_events[CommunicationsProtocol::OUT_OF_PAPER].load(), 2u);
  EXPECT_EQ(g_events[CommunicationsProtocol::RETRYING].load(), 0u);
}

// The first answer fails its checksum. The host replies NAK and accepts the repeated answer "B",
// so the host sends NAK then ACK. This counts one bad-checksum retry, and the command frame goes
// out only once.
TEST_F(PacketExchangeTest, BadChecksumIsNakedAndRepeatedAnswerAccepted) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(f.Sequence, f.Command, {"0600", "0000", "A"}, false, 1));
  });
  ctl.OnHostByte([](ScriptedController& c, VXB::Byte b) {
    if (b == NAK) c.Send(c.Answer(0x20, CMD, {"0600", "0000", "B"}, true));
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_EQ(ctl.HostBytes(), (Bytes{NAK, ACK}));
  EXPECT_STREQ(p.GetAnswer().GetField(0), "B");
  EXPECT_TRUE(trace.Contains("Checksum inv\xA0lido, reintento 1/3"));
  EXPECT_EQ(ctl.Frames().size(), 1u);
  EXPECT_EQ(Retries(), (Counts{0, 0, 1, 0, 0}));
}

// An answer numbered 0x21 for request 0x20 is still acknowledged but counts as a mismatch. The
// command goes out again as 0x20, and the number becomes 0x21 only after the good answer. The
// trace prints both numbers in decimal.
TEST_F(PacketExchangeTest, WrongSequenceResendsSameNumberAndSpendsARetry) {
  int n = 0;
  ctl.OnFrame([&n](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(n++ == 0 ? 0x21 : f.Sequence, f.Command));
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_EQ(Sequences(), (std::vector<unsigned>{0x20, 0x20}));
  EXPECT_TRUE(trace.Contains("Error de secuencia (enviada: 32, recibida: 33)"));
  EXPECT_EQ(ctl.HostBytes(), (Bytes{ACK, ACK}));
  EXPECT_EQ(p.GetNextSequence(), 0x21u);
  EXPECT_EQ(Retries(), (Counts{0, 0, 0, 1, 0}));
}

TEST_F(PacketExchangeTest, WrongSequenceCostsAnAckRetry) {
  // With a single try, the mismatched answer uses up the only command try, so the error names the
  // command-send attempts.
  p.Configure(1, 400);
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(0x21, f.Command));
  });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastContext(), "Se intent\xA2 enviar comando 1 veces");
  EXPECT_EQ(ctl.Frames().size(), 1u);
}

// An answer for another command (0x99) means the controller took the packet. Each resend therefore
// takes the next number: 0x20, 0x21, 0x22, leaving 0x23 next. The trace prints both command bytes
// in lowercase hex.
TEST_F(PacketExchangeTest, AnswerForOtherCommandThreeTimesFails) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(f.Sequence, 0x99));
  });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_MAX_RETRIES);
  EXPECT_EQ(LastContext(), "Se intent\xA2 destrabar desaveniencia de comandos 3 veces");
  // Each resend carries the next number: the controller did answer.
  EXPECT_EQ(Sequences(), (std::vector<unsigned>{0x20, 0x21, 0x22}));
  for (const char* n : {"1/3", "2/3", "3/3"})
    EXPECT_EQ(trace.Count("Comando recibido 99h no coincide con comando enviado 2ah, reintento " +
                          std::string(n)),
              1u)
        << n;
  EXPECT_TRUE(
      trace.Contains("M\xA0xima cantidad de reintentos por comando no coincidente agotada"));
  EXPECT_EQ(p.GetNextSequence(), 0x23u);
  EXPECT_EQ(Retries(), (Counts{0, 0, 0, 3, 0}));
}

// One mismatch costs one RETRYING event, and the good answer comes back to the second number,
// 0x21.
TEST_F(PacketExchangeTest, AnswerForOtherCommandOnceThenRight) {
  int n = 0;
  ctl.OnFrame([&n](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(f.Sequence, n++ == 0 ? 0x99 : f.Command));
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_EQ(Sequences(), (std::vector<unsigned>{0x20, 0x21}));
  EXPECT_EQ(p.GetAnswer().GetCommand(), CMD);
  EXPECT_EQ(g_events[CommunicationsProtocol::RETRYING].load(), 1u);
}

// An answer with command 0xA1 counts as success with the busy flag set, and its fields are kept as
// the answer. The flag clears when the next command succeeds.
TEST_F(PacketExchangeTest, BusyStateAnswer) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(f.Sequence, 0xA1, {"0600", "0000", "espera"}));
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_TRUE(p.IsBusy());
  EXPECT_EQ(p.GetAnswer().GetCommand(), 0xA1);
  EXPECT_STREQ(p.GetAnswer().GetField(0), "espera");
  EXPECT_TRUE(trace.Contains("Controlador en espera"));
  // The next command starts not busy.
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) { c.AckAndAnswer(f); });
  ASSERT_TRUE(p.SendCommand(Command()));
  EXPECT_FALSE(p.IsBusy());
}

// A busy query (0xA1) answered with another command ends the busy state.
TEST_F(PacketExchangeTest, BusyQueryAnsweredWithOtherCommandLeavesBusyState) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(f.Sequence, CMD));
  });
  ASSERT_TRUE(p.SendCommand(VardexDataContainer(0xA1))) << LastContext();
  EXPECT_FALSE(p.IsBusy());
  EXPECT_TRUE(trace.Contains("Impresora sale de espera"));
}

// A 4096-byte body counts as one overflow retry and is discarded up to the next STX. No NAK is
// sent; the only host byte is the ACK for the good answer.
TEST_F(PacketExchangeTest, OverlongBodyCostsARetryAndWaitsForNextStx) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    Bytes junk{STX};
    junk.insert(junk.end(), 4096, 'x');
    junk.push_back(ETX);
    junk.insert(junk.end(), {'0', '0', '0', '0'});
    c.Send(junk);
    c.Send(c.Answer(f.Sequence, f.Command, {"0600", "0000", "ok"}));
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_TRUE(trace.Contains("Rebose de memoria, reintento 1/3"));
  EXPECT_STREQ(p.GetAnswer().GetField(0), "ok");
  EXPECT_EQ(Retries(), (Counts{0, 0, 0, 0, 1}));
  EXPECT_EQ(ctl.HostBytes(), (Bytes{ACK}));
}

TEST_F(PacketExchangeTest, LargestBodyIsAccepted) {
  // Body: sequence, ESC, command, FS 0600 FS 0000 FS a.. FS b.. = 4095.
  const std::string a(2040, 'a'), b(2040, 'b');
  ctl.OnFrame([&](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0600", "0000", a, b});
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  ASSERT_EQ(p.GetAnswer().GetNumberOfFields(), 2u);
  EXPECT_EQ(std::string(p.GetAnswer().GetField(1)), b);
}

TEST_F(PacketExchangeTest, AnswerFieldLongerThan2048BytesComesBackWhole) {
  // Block-download answers carry fields of several kilobytes.
  const std::string block(3000, 'A');
  // A 3000-byte field must come back whole in both request encodings, after the answer's two
  // status words are removed.
  ctl.OnFrame([&](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0600", "0000", "1", block});
  });
  for (const VXB::ASCII::Charsets encoding : {VXB::ASCII::CP437, VXB::ASCII::UTF8}) {
    SCOPED_TRACE(VXB::ASCII::ToString(encoding));
    VardexDataContainer c(0xA6);
    c.SetEncoding(encoding);
    c.AddField("1");
    ASSERT_TRUE(p.SendCommand(c)) << LastContext();
    ASSERT_EQ(p.GetAnswer().GetNumberOfFields(), 2u);
    EXPECT_STREQ(p.GetAnswer().GetField(0), "1");
    EXPECT_EQ(std::string(p.GetAnswer().GetField(1)), block);
  }
}

TEST_F(PacketExchangeTest, LostAnswerIsReadBeforeTheCommand) {
  // A stale answer is waiting before the command is sent. It must be read and acknowledged first,
  // so the first byte written is ACK, and the command then goes out once.
  ctl.Send(ctl.Answer(0x7E, 0x2B, {"0600", "0000", "viejo"}));
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0", "0", "nuevo"});
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_TRUE(trace.Contains("Hay una respuesta perdida"));
  EXPECT_STREQ(p.GetAnswer().GetField(0), "nuevo");
  const Bytes written = ctl.Written();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written[0], ACK);  // the stale answer was acknowledged first
  EXPECT_EQ(ctl.HostBytes(), (Bytes{ACK, ACK}));
  EXPECT_EQ(ctl.Frames().size(), 1u);
}

// A duplicate answer arrives with the good one and stays buffered. The first exchange does not
// report it; the next exchange finds it before sending and still uses number 0x21.
TEST_F(PacketExchangeTest, LostAnswerLeftInReadAheadBufferIsFoundNextTime) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f);
    // A duplicate arrives in the same burst and stays in the read-ahead.
    c.Send(c.Answer(f.Sequence, f.Command, {"0600", "0000", "dup"}));
  });
  ASSERT_TRUE(p.SendCommand(Command()));
  EXPECT_FALSE(trace.Contains("Hay una respuesta perdida"));
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0", "0", "second"});
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_TRUE(trace.Contains("Hay una respuesta perdida"));
  EXPECT_STREQ(p.GetAnswer().GetField(0), "second");
  EXPECT_EQ(Sequences(), (std::vector<unsigned>{0x20, 0x21}));
}

TEST_F(PacketExchangeTest, LostAnswerWaitingAtThePortAfterBufferUsedUp) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) { c.AckAndAnswer(f); });
  ASSERT_TRUE(p.SendCommand(Command()));
  // Arrives between exchanges, after the read-ahead was emptied.
  ctl.Send(ctl.Answer(0x20, CMD, {"0600", "0000", "tarde"}));
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_TRUE(trace.Contains("Hay una respuesta perdida"));
  EXPECT_STREQ(p.GetAnswer().GetField(0), "");
  EXPECT_EQ(ctl.Frames().size(), 2u);
}

// An STX while the host waits for ACK is read as a stale answer. The ACK that follows still
// counts, so nothing is resent.
TEST_F(PacketExchangeTest, StxWhileWaitingForAckReadsStaleAnswerWithoutResend) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(c.Answer(0x7E, 0x2B));
    c.AckAndAnswer(f, {"0", "0", "real"});
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_TRUE(trace.Contains("STX esperando ACK; a levantar respuesta perdida"));
  EXPECT_EQ(ctl.Frames().size(), 1u);
  EXPECT_STREQ(p.GetAnswer().GetField(0), "real");
}

TEST_F(PacketExchangeTest, NoiseMakesThePacketGoAgainAtNoCost) {
  // With one try, a noise byte in place of ACK makes the packet go out again as 0x20 without using
  // up the only try.
  p.Configure(1, 400);
  int n = 0;
  ctl.OnFrame([&n](ScriptedController& c, const HostFrame& f) {
    if (n++ == 0)
      c.Send('x');
    else
      c.AckAndAnswer(f);
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_EQ(Sequences(), (std::vector<unsigned>{0x20, 0x20}));
}

TEST_F(PacketExchangeTest, NoisyLineEndsInRetriesInsteadOfResendingForever) {
  // Every packet is answered by a stream of meaningless bytes only.
  p.Configure(2, 400);
  // 60 noise bytes 20 ms apart, 1.2 s in all, arrive for every packet. Noise does not restart the
  // 400 ms window, so the two tries end in two time-outs and at most 4 frames.
  ctl.OnFrame([](ScriptedController& c, const HostFrame&) {
    for (int i = 0; i < 60; ++i) c.Send('x', 20);
  });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_MAX_RETRIES);
  // One write per window plus at most one resend for noise in it.
  EXPECT_LE(ctl.Frames().size(), 4u);
  EXPECT_EQ(trace.CountPrefix("Timeout ("), 2u);
}

TEST_F(PacketExchangeTest, NoiseWhileWaitingForTheAnswerDoesNotExtendTheWait) {
  p.Configure(2, 400);
  // 100 noise bytes 20 ms apart (2 s) after the ACK must not extend the answer wait, so both
  // answer tries time out.
  ctl.OnFrame([](ScriptedController& c, const HostFrame&) {
    c.Send(ACK);
    for (int i = 0; i < 100; ++i) c.Send('x', 20);
  });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_MAX_RETRIES);
  EXPECT_EQ(LastContext(), "Se intent\xA2 esperar la respuesta 2 veces");
}

// Every answer carries number 0x7F. After three frames the exchange ends with
// PROTOCOL_COMM_ANOMALY, not with retries exhausted.
TEST_F(PacketExchangeTest, EndlessAnomalyAnswersEndTheExchange) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(0x7F, f.Command));
  });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_COMM_ANOMALY);
  EXPECT_EQ(ctl.Frames().size(), 3u);
}

TEST_F(PacketExchangeTest, ReadFailureWhileWaitingForAckIsReturned) {
  // From the first frame on, every read fails. The error comes back as IO_READ_ERROR after one
  // traced failure, without further tries.
  ctl.OnFrame([](ScriptedController& c, const HostFrame&) { c.FailReads(true); });
  EXPECT_FALSE(p.SendCommand(Command()));
  EXPECT_EQ(LastError(), VXB::Error::IO_READ_ERROR);
  EXPECT_EQ(trace.CountPrefix("Error esperando ACK ("), 1u);
}

// A single answer numbered 0x7F is traced, and the command is resent with its number 0x20
// unchanged.
TEST_F(PacketExchangeTest, AnomalyAnswerIsTracedAndCommandSentAgain) {
  int n = 0;
  ctl.OnFrame([&n](ScriptedController& c, const HostFrame& f) {
    c.Send(ACK);
    c.Send(c.Answer(n++ == 0 ? 0x7F : f.Sequence, f.Command));
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_TRUE(
      trace.Contains("Llega paquete con n\xA3mero especial por anomal\xA1"
                     "a comunicaciones"));
  EXPECT_TRUE(
      trace.Contains("Anomal\xA1"
                     "a de comunicaciones: N\xA3mero de secuencia 7f recibido"));
  EXPECT_EQ(Sequences(), (std::vector<unsigned>{0x20, 0x20}));
}

// With the anomaly check on, the first answer is lost after its ACK. On the answer time-out the
// host sends a 9-byte packet numbered 0x7F with command 0xA1 and no text. The controller answers
// it in kind, and the real command then goes out again as 0x20. The current command is still CMD
// afterwards.
TEST_F(PacketExchangeTest, AnomalyRepairPacketOnAnswerTimeout) {
  p.Configure(3, 400);
  p.CheckCommAnomalyBug(true);
  int n = 0;
  ctl.OnFrame([&n](ScriptedController& c, const HostFrame& f) {
    ++n;
    if (f.Sequence == 0x7F) {
      c.Send(c.Answer(0x7F, 0xA1));
    } else if (n == 1) {
      c.Send(ACK);  // and the answer is lost
    } else {
      c.AckAndAnswer(f);
    }
  });
  ASSERT_TRUE(p.SendCommand(Command())) << LastContext();
  const std::vector<HostFrame> frames = ctl.Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].Sequence, 0x7F);
  EXPECT_EQ(frames[1].Command, 0xA1);
  EXPECT_EQ(frames[1].Raw.size(), 9u);
  EXPECT_FALSE(frames[1].HasText);
  EXPECT_EQ(frames[2].Sequence, 0x20);
  EXPECT_TRUE(
      trace.Contains("Intentando arreglar anomal\xA1"
                     "a de comunicaciones..."));
  EXPECT_EQ(p.GetCurrentCommand(), CMD);
}

// Each malformed answer is refused with its own error and context, yet it was acknowledged first.
// For example, the empty answer's body is sequence, ESC and command, 3 bytes against a minimum of
// 4.
TEST_F(PacketExchangeTest, MalformedAnswersAreRefused) {
  struct Case {
    Bytes answer;
    VXB::Error::ErrNo error;
    const char* context;
  } cases[] = {
      {Testing::MakePacket(0x20, CMD, {"0600"}, true), Error::PROTOCOL_INVALID_PACKET,
       "Se esperaban al menos dos campos, se recibieron 1"},
      {Testing::MakePacket(0x20, CMD, {}, true), Error::PROTOCOL_INVALID_PACKET,
       "Se esperaban al menos 4 bytes, se recibieron 3"},
      {Testing::MakePacket(0x20, CMD, {"0600", "0000"}, false), Error::PROTOCOL_WRONG_PROTOCOL,
       "Se esperaba protocolo v2"},
      {Testing::MakePacket(0x20, 0x1C, {"0600", "0000"}, true), Error::PROTOCOL_WRONG_PROTOCOL,
       "Se esperaba protocolo v2"},
      {Bytes{STX, ETX, '0', '0', '0', '5'}, Error::PROTOCOL_WRONG_PROTOCOL,
       "Se esperaba protocolo v2"},
  };
  for (const Case& k : cases) {
    // A fresh controller and protocol per case, so a refused exchange leaves no state for the next
    // case.
    ScriptedController c2{true};
    VardexPacketProtocol q{true};
    q.SetDriver(&c2.Port());
    const Bytes answer = k.answer;
    c2.OnFrame([answer](ScriptedController& c, const HostFrame&) {
      c.Send(ACK);
      c.Send(answer);
    });
    EXPECT_FALSE(q.SendCommand(Command()));
    EXPECT_EQ(LastError(), k.error) << k.context;
    EXPECT_EQ(LastContext(), k.context);
    EXPECT_EQ(c2.HostBytes(), (Bytes{ACK}));  // it was acknowledged all the same
  }
}

// The request asks for UTF-8, so the answer is converted from the line bytes into UTF-8, carries
// that encoding and traces the conversion once.
TEST_F(PacketExchangeTest, AnswerConvertedToCommandEncoding) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0600", "0000", "\xA0\xF1"});
  });
  VardexDataContainer cmd = Command();
  cmd.SetEncoding(VXB::ASCII::UTF8);
  ASSERT_TRUE(p.SendCommand(cmd)) << LastContext();
  EXPECT_EQ(p.GetAnswer().GetEncoding(), VXB::ASCII::UTF8);
  EXPECT_STREQ(p.GetAnswer().GetField(0),
               "\xC3\xA1\x1B"
               "1");
  EXPECT_EQ(trace.Count(std::string("Conversi\xA2n de respuesta a ") +
                        VXB::ASCII::ToString(VXB::ASCII::UTF8)),
            1u);
}

TEST_F(PacketExchangeTest, AnswerTooLargeAfterConversionIsRefused) {
  // Every 0xA0 doubles in UTF-8: 2900 bytes of them cannot fit 4096.
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) {
    c.AckAndAnswer(f, {"0600", "0000", std::string(2000, '\xA0'), std::string(900, '\xA0')});
  });
  VardexDataContainer cmd = Command();
  cmd.SetEncoding(VXB::ASCII::UTF8);
  EXPECT_FALSE(p.SendCommand(cmd));
  EXPECT_EQ(LastError(), Error::PROTOCOL_INVALID_PACKET);
}

// An ETX inside a field is a syntax error, and 3 × 2000 bytes exceed the packet size. Both are
// refused before anything is written, and the number stays 0x20.
TEST_F(PacketExchangeTest, FramingFailureSendsNothing) {
  VardexDataContainer bad = Command();
  bad.AddField("%s", "a\x03");
  EXPECT_FALSE(p.SendCommand(bad));
  EXPECT_EQ(LastError(), Error::PROTOCOL_SYNTAX_ERROR);
  VardexDataContainer big(CMD);
  for (int i = 0; i < 3; ++i) big.AddField("%s", std::string(2000, 'z').c_str());
  EXPECT_FALSE(p.SendCommand(big));
  EXPECT_EQ(LastError(), Error::PROTOCOL_SIZE);
  EXPECT_TRUE(ctl.Written().empty());
  EXPECT_EQ(p.GetNextSequence(), 0x20u);
}

// Without SetDriver the exchange fails at once with NO_TRANSPORT.
TEST_F(PacketExchangeTest, NoDriver) {
  VardexPacketProtocol q{true};
  EXPECT_FALSE(q.SendCommand(Command()));
  EXPECT_EQ(LastError(), Error::PROTOCOL_NO_TRANSPORT);
  EXPECT_EQ(LastContext(), "NewTransaction");
}

TEST_F(PacketExchangeTest, AbortFromAnotherThreadEndsWithinASlice) {
  // Real 2000 ms time-out; the controller stays silent.
  std::chrono::steady_clock::time_point aborted;
  // Once the first frame is out, the other thread waits 100 ms and calls Abort. The exchange must
  // end within 1000 ms of Abort, not after the 2000 ms time-out, and must not resend. The next
  // SendCommand starts clean.
  std::thread stopper([&] {
    ASSERT_TRUE(ctl.WaitForFrames(1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    aborted = std::chrono::steady_clock::now();
    p.Abort();
  });
  EXPECT_FALSE(p.SendCommand(Command()));
  const auto ended = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_EQ(LastError(), Error::PROTOCOL_ABORTED);
  EXPECT_EQ(LastContext(), "SendCommand");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - aborted).count(), 1000);
  EXPECT_EQ(ctl.Frames().size(), 1u);

  // The next exchange starts afresh.
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) { c.AckAndAnswer(f); });
  EXPECT_TRUE(p.SendCommand(Command())) << LastContext();
}

TEST_F(PacketExchangeTest, AbortWhileWaitingForTheAnswer) {
  ctl.OnFrame([](ScriptedController& c, const HostFrame&) { c.Send(ACK); });
  // Abort 300 ms into the answer wait gives context WaitAnswer, and the call returns in under 2000
  // ms.
  std::thread stopper([&] {
    ASSERT_TRUE(ctl.WaitForFrames(1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.Abort();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(p.SendCommand(Command()));
  stopper.join();
  EXPECT_EQ(LastError(), Error::PROTOCOL_ABORTED);
  EXPECT_EQ(LastContext(), "WaitAnswer");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count(),
            2000);
}

TEST_F(PacketExchangeTest, HaltIsKeptUntilResumedAndSendsNothing) {
  // A stop that lands before the exchange begins (the request was already
  // read) must not be forgotten when the exchange starts afresh.
  ctl.OnFrame([](ScriptedController& c, const HostFrame& f) { c.AckAndAnswer(f); });
  // Halt stays in force across both calls, which fail without writing a byte, until Resume.
  p.Halt();
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(p.SendCommand(Command()));
    EXPECT_EQ(LastError(), Error::PROTOCOL_ABORTED);
  }
  EXPECT_TRUE(ctl.Frames().empty());
  EXPECT_TRUE(ctl.HostBytes().empty());

  p.Resume();
  EXPECT_TRUE(p.SendCommand(Command())) << LastContext();
  EXPECT_EQ(ctl.Frames().size(), 1u);
}

// A packet acknowledged and left unanswered is in doubt: it goes out again,
// unchanged, before the next command, and the controller (which answers a
// repeat of its last packet from store) does not run it twice. Each row
// scripts what the controller does with each packet it receives, in
// order: run it and answer (R), run it and lose the answer (L), say
// nothing (S), refuse it (N); a repeat of the last packet taken is
// answered from store unless its row says S or N.
TEST_F(PacketExchangeTest, PacketInDoubtIsSentAgainBeforeTheNextCommand) {
  struct Case {
    const char* name;
    const char* script;     // one letter per packet received
    bool resend_own;        // the second command is the first one again
    int chosen;             // number the second command asks for, or 0
    unsigned second_tries;  // times the second command is sent by the caller
    bool second_ok;         // the last of them succeeds
    const char* sent;       // packets on the line: A first, B second
    unsigned runs_a;        // times the controller ran A
    bool resolved;          // a resolved answer is kept for the caller
    unsigned abandoned;
    unsigned b_number;  // number of the last B sent (0: none)
  };
  // Worked row "refused until answered", LSRR. A runs and its answer is lost, so the first call
  // fails. The second command's first try resends A, gets no reply and fails. Its second try
  // resends A, which is answered from store without running again, so the doubt is settled; then B
  // goes out as 0x21.
  const Case cases[] = {
      {"resolved before the next", "LRR", false, 0, 1, true, "AAB", 1, true, 0, 0x21},
      {"client resends it itself", "LR", true, 0, 1, true, "AA", 1, false, 0, 0},
      {"next keeps its number", "LRR", false, 0x30, 1, true, "AAB", 1, true, 0, 0x30},
      {"refused until answered", "LSRR", false, 0, 2, true, "AAAB", 1, true, 0, 0x21},
      {"given up after three", "LSSSR", false, 0, 3, true, "AAAAB", 1, false, 1, 0x21},
      {"refused packet not in doubt", "NR", false, 0, 1, true, "AB", 0, false, 0, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedController line{true};
    VardexPacketProtocol q{true};
    ASSERT_TRUE(q.SetDriver(&line.Port()));
    q.Configure(1, 400);
    std::size_t at = 0;
    std::string last;  // the last packet the controller took
    std::map<std::string, unsigned> runs;
    line.OnFrame([&](ScriptedController& ctl, const HostFrame& f) {
      // Past the end of the script every packet gets silence.
      const char what = c.script[at] != 0 ? c.script[at++] : 'S';
      // Sequence, command and text together identify a packet, so a repeat of the last packet
      // taken is answered without running it again.
      const std::string key =
          std::string(1, static_cast<char>(f.Sequence)) + static_cast<char>(f.Command) + f.Text;
      if (what == 'S') return;
      if (what == 'N') {
        ctl.Send(NAK);
        return;
      }
      const bool repeat = key == last;
      last = key;
      if (!repeat) ++runs[f.Text];
      if (what == 'L' && !repeat) {
        ctl.Send(ACK);
        return;
      }
      ctl.AckAndAnswer(f, {"0600", "0000", f.Text});
    });
    VardexDataContainer a(CMD);
    a.AddField("A");
    VardexDataContainer b(CMD);
    b.AddField(c.resend_own ? "A" : "B");
    const bool first_ok = q.SendCommand(a);
    EXPECT_EQ(first_ok, c.script[0] == 'R');
    bool ok = false;
    ExchangeResult result;
    bool settled = false;
    for (unsigned i = 0; i < c.second_tries; ++i) {
      SendOptions options;
      // Number 0x20 makes the second command the same packet as A. Its own answer settles it, so
      // no resolved doubt is reported.
      if (c.resend_own) options.Number = 0x20;
      if (c.chosen != 0) options.Number = static_cast<unsigned>(c.chosen);
      ok = q.SendCommand(b, options, result);
      // Settled is reported per call, so it is gathered over every try of the second command.
      settled = settled || result.Settled;
      if (i + 1 < c.second_tries) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(LastError(), Error::PROTOCOL_MAX_RETRIES);
      }
    }
    EXPECT_EQ(ok, c.second_ok) << LastContext();
    std::string sent;
    unsigned b_number = 0;
    for (const HostFrame& f : line.Frames()) {
      sent += f.Text;
      if (f.Text == "B") b_number = f.Sequence;
      if (f.Text == "A") {
        // A packet in doubt always goes out again with its original number, 0x20.
        EXPECT_EQ(f.Sequence, 0x20);
      }
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(runs["A"], c.runs_a);
    EXPECT_EQ(b_number, c.b_number);
    EXPECT_EQ(settled, c.resolved);
    const ResolvedDoubt& r = result.SettledDoubt;
    if (c.resolved) {
      EXPECT_EQ(r.Number, 0x20);
      EXPECT_STREQ(r.Command.GetField(0), "A");
      EXPECT_STREQ(r.Answer.GetField(0), "A");
    }
    // No row leaves a packet in doubt after the second command. Abandoned counts the doubts given
    // up, as in the "given up after three" row.
    EXPECT_FALSE(q.GetDoubtStatus().InDoubt);
    EXPECT_EQ(q.GetDoubtStatus().Abandoned, c.abandoned);
    EXPECT_EQ(q.GetDoubtStatus().LastAbandoned, c.abandoned > 0);
  }
}

}  // namespace
}  // namespace VXP
