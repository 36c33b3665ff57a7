// The controller emulator without a line: the fiscal state machine, and the
// packet side fed byte by byte with its output read from an in-memory
// driver.
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vxb/common/io/memory_driver.h"
#include "vxp/argentina/bits_comandos_fiscales_rg3561.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/vardex_protocol.h"
#include "zorbel_emulator/emulator.h"
#include "zorbel_emulator/fiscal_controller.h"
#include "zorbel_emulator/options.h"

namespace ZorbelEmulator {
namespace {

namespace RG3561 = VXP::Argentina::RG3561;
namespace Wire = VXP::VardexFrame;
using Fiscal = RG3561::Estado::Fiscal;

// Every FiscalStatus these tests expect from a FiscalController carries this word, alone when no
// document is open; the document and error words below are ORed onto it.
constexpr std::uint16_t kInitialized = 0x0200;
// Both bits come with a successful ABRIR_DOCUMENTO and stay until the document is closed, after
// which the status is kInitialized alone again.
constexpr std::uint16_t kDocument = 0x2000 | 0x1000;  // DocumentoAbierto, DocumentoFiscalAbierto
// Both error words carry 0x8000, the bit the catalogue test treats as a refusal; in the cases
// below 0x0020 goes with a command out of turn and 0x0010 with a bad or missing field.
constexpr std::uint16_t kStateError = 0x0020 | 0x8000;
constexpr std::uint16_t kParamError = 0x0010 | 0x8000;

// One controller keeps its state across every step, so the order matters: a sale from open to
// close, a second ticket that is cancelled, a document of another type, then two day closures.
TEST(FiscalController, SaleRunsThroughTheStatusWordsAndNumbers) {
  FiscalController c;
  Reply r = c.Execute(RG3561::CMD_CONSULTAR_ESTADO, {});
  EXPECT_EQ(r.FiscalStatus, kInitialized);
  ASSERT_EQ(r.Fields.size(), 7u);
  EXPECT_EQ(r.Fields[1], "2");  // InicioJornadaFiscal: the day is not open

  // Opening a document also opens the fiscal day, so DayOpen turns true here; the single answer
  // field is the number the document is to get.
  r = c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  EXPECT_EQ(r.FiscalStatus, kInitialized | kDocument);
  EXPECT_EQ(r.Fields, FieldList{"1"});
  EXPECT_TRUE(c.DayOpen());

  // Quantity 2 at 10.50 puts 21.00 into the sale; the answer is 1 here and 2 for the discount that
  // follows, so one count runs across items and discounts.
  r = c.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"Item", "2", "10.50", "7", "21.00", "M"});
  EXPECT_EQ(r.Fields, FieldList{"1"});
  // The amount is sent with a comma, "1,00", and is still read as 1.00: 21.00 - 1.00 = 20.00 is
  // the subtotal checked in field 1 below.
  r = c.Execute(RG3561::CMD_IMPRIMIR_DESCUENTO_ITEM, {"Desc", "1,00"});
  EXPECT_EQ(r.Fields, FieldList{"2"});
  r = c.Execute(RG3561::CMD_CONSULTAR_SUBTOTAL, {});
  ASSERT_EQ(r.Fields.size(), 8u);
  EXPECT_EQ(r.Fields[1], "20.00");
  // Paying 5 against 20.00 leaves 15.00 owed, which is the payment's only answer field.
  r = c.Execute(RG3561::CMD_IMPRIMIR_PAGO, {"Efectivo", "5", "T"});
  EXPECT_EQ(r.Fields, FieldList{"15.00"});
  // Paid in part, the ticket is not closed; paid in full, it is.
  EXPECT_EQ(c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {}).FiscalStatus,
            kInitialized | kDocument | 0x0040 | 0x8000);
  // The second payment takes what is owed from 15.00 to 0.00, so the close that follows is
  // accepted.
  EXPECT_EQ(c.Execute(RG3561::CMD_IMPRIMIR_PAGO, {"Efectivo", "15", "T"}).Fields,
            FieldList{"0.00"});
  // Close answers two fields, both 1 here, and only from now on does LastNumber report 1 for type
  // 83.
  r = c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {});
  EXPECT_EQ(r.FiscalStatus, kInitialized);
  EXPECT_EQ(r.Fields, (FieldList{"1", "1"}));
  EXPECT_EQ(c.LastNumber(83), 1u);

  // The next ticket takes the next number; another type starts at 1.
  EXPECT_EQ(c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"}).Fields, FieldList{"2"});
  // The cancel uses up number 2 of type 83, while the FacturaA document that follows starts its
  // own count at 1, so numbers are kept per document type.
  c.Execute(RG3561::CMD_CANCELAR, {});
  EXPECT_EQ(c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"FacturaA"}).Fields, FieldList{"1"});
  c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {});

  // Given a document type, the status query reports that type's counters: after one closed and one
  // cancelled ticket of type 83, the last number used is 2.
  r = c.Execute(RG3561::CMD_CONSULTAR_ESTADO, {"83"});
  EXPECT_EQ(r.Fields[0], "0000");  // a document opened since the cancelled one
  EXPECT_EQ(r.Fields[4], "2");
  EXPECT_EQ(r.Fields[5], "2");  // emitted
  EXPECT_EQ(r.Fields[6], "1");  // cancelled

  // The Z closure answers 21 fields about the day and closes it; the day's total in field 3 is
  // 20.00 from the one closed sale, as the cancelled ticket adds nothing.
  r = c.Execute(RG3561::CMD_CERRAR_JORNADA_FISCAL, {"Z"});
  ASSERT_EQ(r.Fields.size(), 21u);
  EXPECT_EQ(r.Fields[1], "1");
  EXPECT_EQ(r.Fields[3], "20.00");  // DF_Total
  EXPECT_EQ(r.Fields[9], "2");
  EXPECT_EQ(r.Fields[10], "1");
  EXPECT_FALSE(c.DayOpen());
  // A second closure right away has nothing to add up, so its total is 0.00, and Closures counts
  // both closures.
  EXPECT_EQ(c.Execute(RG3561::CMD_CERRAR_JORNADA_FISCAL, {"Z"}).Fields[3], "0.00");
  EXPECT_EQ(c.Closures(), 2u);
}

// Refused commands must answer only kInitialized plus their error word, with no fields, and must
// open nothing; with a document open, the error words then join kDocument.
TEST(FiscalController, RefusedCommandsChangeNothingAndSayWhy) {
  FiscalController c;
  struct Case {
    VXB::Byte Command;
    FieldList Fields;
    std::uint16_t Error;
  };
  // Item, payment and close with no document are out of turn; an unknown type, a missing type and
  // a closure letter other than Z are bad parameters.
  const Case cases[] = {
      {RG3561::CMD_IMPRIMIR_ITEM, {"x", "1", "1"}, kStateError},
      {RG3561::CMD_IMPRIMIR_PAGO, {"x", "1", "T"}, kStateError},
      {RG3561::CMD_CERRAR_DOCUMENTO, {}, kStateError},
      {RG3561::CMD_ABRIR_DOCUMENTO, {"NoExiste"}, kParamError},
      {RG3561::CMD_ABRIR_DOCUMENTO, {}, kParamError},
      {RG3561::CMD_CERRAR_JORNADA_FISCAL, {"Q"}, kParamError},
      {0x21, {}, 0x0008 | 0x8000},  // no such command
  };
  // Every case runs against the same controller, so any change a refusal left behind would show up
  // in the cases after it and in DocumentOpen below.
  for (const Case& k : cases) {
    const Reply r = c.Execute(k.Command, k.Fields);
    EXPECT_EQ(r.FiscalStatus, kInitialized | k.Error) << std::hex << unsigned(k.Command);
    EXPECT_TRUE(r.Fields.empty());
  }
  EXPECT_FALSE(c.DocumentOpen());
  // With a document open, a quantity that is not a number ("uno") is a parameter error, and a
  // second open is a state error.
  c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  EXPECT_EQ(c.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"x", "uno", "1"}).FiscalStatus,
            kInitialized | kDocument | kParamError);
  EXPECT_EQ(c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"}).FiscalStatus,
            kInitialized | kDocument | kStateError);
  // The error bits belong to one answer only.
  EXPECT_EQ(c.Execute(RG3561::CMD_CONSULTAR_ESTADO, {}).FiscalStatus, kInitialized | kDocument);
  // The status bits are gone, but the last error can still be queried: five fields, naming the
  // state error of the second open, which was the most recent refusal.
  const Reply last = c.Execute(RG3561::CMD_CONSULTAR_ULTIMO_ERROR, {});
  ASSERT_EQ(last.Fields.size(), 5u);
  EXPECT_EQ(last.Fields[0], "ERROR_ESTADO");
}

// For each catalogue command, sent with no fields to a fresh controller, the field count must
// match the layout the catalogue gives for its answer; field 0, or null when there are no fields,
// is passed along with it.
TEST(FiscalController, EveryCatalogueCommandGetsItsAnswerLayout) {
  FiscalController c;
  for (const RG3561::CommandDescription& d : RG3561::AllCommands()) {
    const Reply r = c.Execute(d.Command, {});
    // A command refused with no fields or no open document has no answer fields to compare, so it
    // is skipped.
    if ((r.FiscalStatus & 0x8000) != 0) continue;  // refused in this state
    const char* field0 = r.Fields.empty() ? nullptr : r.Fields[0].c_str();
    EXPECT_EQ(r.Fields.size(), RG3561::AnswerLayoutFor(d.Answer, field0).size()) << d.Name;
  }
}

// The packet side, fed directly; what it writes is read from the peer.
class EmulatorFeed : public ::testing::Test {
 protected:
  // line_ is the emulator's end and host_ is the test's: what the emulator writes on line_ is read
  // from host_, and what the test writes on host_ reaches the emulator when it serves.
  EmulatorFeed() { VXB::Driver::Memory::Connect(line_, host_); }

  // Each call replaces emu_ with a fresh Emulator on the same line, so statistics and the
  // controller start over, as the per-case counts in the loops below rely on.
  void Start(Options o = {}) { emu_ = std::make_unique<Emulator>(line_, std::move(o)); }

  // Frames are made with the protocol library's own builder, so the tests send what a host would;
  // passing esc as false leaves out the ESC byte.
  static std::vector<VXB::Byte> Packet(VXB::Byte seq, VXB::Byte cmd, const std::string& text = "",
                                       bool esc = true) {
    // The buffer gets 64 bytes of room beyond the text for the framing, and is cut down to the
    // length Build reports.
    std::vector<VXB::Byte> out(64 + text.size());
    const unsigned n = Wire::Build(seq, esc, cmd, reinterpret_cast<const VXB::Byte*>(text.data()),
                                   static_cast<unsigned>(text.size()), out.data(),
                                   static_cast<unsigned>(out.size()));
    out.resize(n);
    return out;
  }

  // Bytes go straight into the emulator's parser without the line, and tests read Written() right
  // after each call.
  void Feed(const std::vector<VXB::Byte>& bytes) {
    emu_->Feed(bytes.data(), static_cast<unsigned>(bytes.size()));
  }

  // Everything the emulator has written so far.
  std::string Written() {
    // Reads only while Peek reports bytes, with a zero timeout, so it never waits and returns ""
    // when nothing was written.
    std::string out;
    VXB::Byte b;
    while (host_.Peek() > 0 && host_.ReadByte(b, 0)) out.push_back(static_cast<char>(b));
    return out;
  }

  // The expected answer is built by the same builder with the query's sequence number, so the
  // tests compare whole frames without working out checksums by hand.
  static std::string Answer(VXB::Byte seq, VXB::Byte cmd, const std::string& text,
                            bool esc = true) {
    const std::vector<VXB::Byte> p = Packet(seq, cmd, text, esc);
    return std::string(p.begin(), p.end());
  }

  VXB::Driver::Memory line_{"line"};
  VXB::Driver::Memory host_{"host"};
  std::unique_ptr<Emulator> emu_;
};

// The open is first ACKed (0x06), then answered under the same sequence number 0x20; the host's
// ACK then counts the answer as acknowledged.
TEST_F(EmulatorFeed, GoodPacketIsAcknowledgedAndAnswered) {
  Start();
  Feed(Packet(0x20, RG3561::CMD_ABRIR_DOCUMENTO, "83"));
  EXPECT_EQ(Written(), "\x06" + Answer(0x20, 0x40,
                                       "0000\x1C"
                                       "3200\x1C"
                                       "1"));
  Feed({Wire::ACK});
  EXPECT_EQ(emu_->GetStats().Acknowledged.load(), 1u);
  EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
}

TEST_F(EmulatorFeed, PacketWithoutEscIsAnsweredWithoutEsc) {
  Start();
  Feed(Packet(0x21, RG3561::CMD_CONSULTAR_ESTADO, "", false));
  const std::string out = Written();
  ASSERT_GT(out.size(), 4u);
  // Only the first four bytes are compared: ACK, STX, the sequence number 0x21, and then 0x2A
  // where the answer with ESC would put the ESC byte.
  EXPECT_EQ(out.substr(0, 4), std::string("\x06\x02\x21\x2A"));
}

TEST_F(EmulatorFeed, BadFramesGetNakAndAreNotExecuted) {
  Start();
  std::vector<VXB::Byte> bad_sum = Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO);
  // Switches the last checksum digit between '0' and '1', so the digit always changes.
  bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
  std::vector<VXB::Byte> not_hex = Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO);
  // Four bytes from the end is the first of the four checksum digits after ETX, as the hand-built
  // frames below show; 'x' is not a hex digit.
  not_hex[not_hex.size() - 4] = 'x';
  const std::vector<std::vector<VXB::Byte>> cases = {
      bad_sum,
      not_hex,
      // Only a sequence number and ESC: no command.
      {Wire::STX, 0x20, Wire::ESC, Wire::ETX, '0', '0', '4', '0'},
      // A command followed by something other than FS.
      {Wire::STX, 0x20, Wire::ESC, 0x2A, 0x31, Wire::ETX, '0', '0', '9', 'b'},
  };
  // Each bad frame gets a single NAK (0x15) and nothing more.
  for (const auto& c : cases) {
    Feed(c);
    EXPECT_EQ(Written(), "\x15");
  }
  EXPECT_EQ(emu_->GetStats().Executed.load(), 0u);
  // Bytes outside a packet are ignored; the next good packet is served.
  Feed({'x', Wire::ETX, Wire::ACK});
  // The stray bytes before this packet drew no reply, so the answer to the good packet begins with
  // its own ACK.
  Feed(Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO));
  EXPECT_EQ(Written().substr(0, 1), "\x06");
  EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
}

TEST_F(EmulatorFeed, RepeatedPacketIsAnsweredAgainWithoutExecuting) {
  Start();
  const auto open = Packet(0x25, RG3561::CMD_ABRIR_DOCUMENTO, "83");
  Feed(open);
  const std::string first = Written();
  Feed(open);  // the host lost the answer
  EXPECT_EQ(Written(), first);
  EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
  EXPECT_EQ(emu_->GetStats().Replayed.load(), 1u);
  // The open took number 1, but LastNumber counts only closed documents, so it stays 0 while the
  // document is open.
  EXPECT_EQ(emu_->Controller().LastNumber(83), 0u);  // still open, number 1
  // Same number, other content: a new command.
  Feed(Packet(0x25, RG3561::CMD_CANCELAR));
  // Executed rising to 2, with the document now cancelled, shows that a repeat is recognised by
  // its content and not by the sequence number alone.
  EXPECT_EQ(emu_->GetStats().Executed.load(), 2u);
  EXPECT_FALSE(emu_->Controller().DocumentOpen());
}

TEST_F(EmulatorFeed, AnswerIsSentAgainOnNak) {
  Options o;
  // A count of 1 spoils only the first transmission of the answer; the resend goes out intact.
  o.Inject.BadChecksum = 1;
  Start(o);
  Feed(Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO));
  const std::string corrupted = Written();
  Feed({Wire::NAK});
  const std::string again = Written();
  ASSERT_EQ(corrupted.size(), again.size() + 1);  // the first came after the ACK
  EXPECT_NE(corrupted.substr(1), again);
  // The resend and the first answer agree in everything but the last four bytes, the checksum
  // digits, so only the checksum was spoiled.
  EXPECT_EQ(corrupted.substr(1, again.size() - 4), again.substr(0, again.size() - 4));
  Feed({Wire::ACK});
  EXPECT_EQ(emu_->GetStats().Acknowledged.load(), 1u);
  EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
}

TEST_F(EmulatorFeed, BusyStateAnswerThenTheCommandsOwn) {
  Options o;
  // The open is answered busy, and one 0xA1 query after it is busy too; the next query gets the
  // open's own answer.
  o.Inject.Busy = 1;
  o.Inject.BusyPolls = 1;
  Start(o);
  Feed(Packet(0x20, RG3561::CMD_ABRIR_DOCUMENTO, "83"));
  EXPECT_EQ(Written(), "\x06" + Answer(0x20, 0xA1,
                                       "0001\x1C"
                                       "3200"));
  Feed(Packet(0x21, 0xA1));
  EXPECT_EQ(Written(), "\x06" + Answer(0x21, 0xA1,
                                       "0001\x1C"
                                       "3200"));
  Feed(Packet(0x22, 0xA1));
  EXPECT_EQ(Written(), "\x06" + Answer(0x22, 0x40,
                                       "0000\x1C"
                                       "3200\x1C"
                                       "1"));
  // Nothing pending: the query gets the last answer again.
  Feed(Packet(0x23, 0xA1));
  EXPECT_EQ(Written(), "\x06" + Answer(0x23, 0x40,
                                       "0000\x1C"
                                       "3200\x1C"
                                       "1"));
  // The busy answers and the repeated query never run the open a second time.
  EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
}

// The packet answered busy, sent again unchanged: busy while the work goes
// on, then the command's own answer; executed once.
TEST_F(EmulatorFeed, BusyPacketSentAgainGetsItsOwnAnswer) {
  Options o;
  o.Inject.Busy = 1;
  o.Inject.BusyPolls = 1;
  Start(o);
  const auto open = Packet(0x20, RG3561::CMD_ABRIR_DOCUMENTO, "83");
  const std::string busy = "\x06" + Answer(0x20, 0xA1,
                                           "0001\x1C"
                                           "3200");
  Feed(open);
  EXPECT_EQ(Written(), busy);
  Feed(open);
  EXPECT_EQ(Written(), busy);
  const std::string done = "\x06" + Answer(0x20, 0x40,
                                           "0000\x1C"
                                           "3200\x1C"
                                           "1");
  // BusyPolls = 1 allowed one busy repeat, so this third sending gets the open's own answer, under
  // the packet's own sequence number 0x20.
  Feed(open);
  EXPECT_EQ(Written(), done);
  Feed(open);  // and from then on, as any repeated packet
  EXPECT_EQ(Written(), done);
  EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
}

// One each of Silence, Nak and AckOnly is used up, one per packet, in this order: no reply, then a
// NAK, then an ACK with no answer.
TEST_F(EmulatorFeed, InjectedFaultsAreCountedDown) {
  Options o;
  o.Inject.Silence = 1;
  o.Inject.Nak = 1;
  o.Inject.AckOnly = 1;
  Start(o);
  const auto status = Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO);
  Feed(status);
  EXPECT_EQ(Written(), "");
  Feed(status);
  EXPECT_EQ(Written(), "\x15");
  Feed(status);
  EXPECT_EQ(Written(), "\x06");
  Feed(status);  // repeated: the answer that was never sent
  const std::string out = Written();
  EXPECT_EQ(out.substr(0, 2), "\x06\x02");
  // Only the ACK-only sending executed; the fourth sending was answered from that single run.
  EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
}

// Each transmission of an answer is an occasion: with three spoiled
// transmissions the original and two resends go out bad, the third resend
// good.
TEST_F(EmulatorFeed, AnswerFaultsCountResends) {
  // A frame whose checksum matches its body.
  auto intact = [](const std::string& frame) {
    // Requires STX first, then exactly CHECKSUM_DIGITS bytes after the first ETX, and a checksum
    // over the bytes between STX and ETX that matches them; a dropped byte fails either the length
    // or the sum.
    const std::size_t etx = frame.find('\x03');
    if (frame.empty() || frame[0] != '\x02' || etx == std::string::npos ||
        frame.size() != etx + 1 + Wire::CHECKSUM_DIGITS)
      return false;
    return Wire::ChecksumOK(reinterpret_cast<const VXB::Byte*>(frame.data() + 1),
                            static_cast<unsigned>(etx - 1), frame.c_str() + etx + 1);
  };
  // Both answer faults go through the same steps by way of a pointer to the Faults member, each
  // with a fresh emulator from Start.
  for (unsigned Faults::*fault : {&Faults::BadChecksum, &Faults::DropByte}) {
    Options o;
    o.Inject.*fault = 3;
    Start(o);
    Feed(Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO));
    const std::string first = Written();
    ASSERT_EQ(first.substr(0, 1), "\x06");
    // The leading ACK is checked on its own; only the frame after it is tested.
    EXPECT_FALSE(intact(first.substr(1)));
    for (int resend = 0; resend < 2; ++resend) {
      Feed({Wire::NAK});
      EXPECT_FALSE(intact(Written())) << resend;
    }
    Feed({Wire::NAK});
    EXPECT_TRUE(intact(Written()));
    EXPECT_EQ(emu_->GetStats().Executed.load(), 1u);
  }
}

// Paper out during a printing command shows in that command's answer; a
// stop during the paper-out phase ends serving at once.
TEST_F(EmulatorFeed, PaperOutShowsInTheAnswerAndStopCutsThePhaseShort) {
  // PaperOutMs makes the open's answer carry the receipt paper-out bit in its first status word.
  Options o;
  o.PaperOutMs = 200;
  o.Dc2IntervalMs = 1000;
  Start(o);
  Feed(Packet(0x20, RG3561::CMD_ABRIR_DOCUMENTO, "83"));
  // The first word is the receipt paper-out printer bit as four uppercase hex digits, followed by
  // FS and the 3200 that ordinary answers carry.
  char words[16];
  std::snprintf(words, sizeof words,
                "%04X\x1C"
                "3200",
                RG3561::Estado::Impresora::Bit(RG3561::Estado::Impresora::BIT_FALTA_PAPEL_RECEIPT));
  EXPECT_EQ(Written(), "\x06" + Answer(0x20, 0x40,
                                       std::string(words) + "\x1C"
                                                            "1"));
  Feed({Wire::ACK});

  // A phase far longer than any test: only Stop() can end it.
  Options slow;
  slow.SlowMs = 3600 * 1000;
  Start(slow);
  // Serve runs on its own thread and reads the line itself, so from here on the test talks through
  // host_ instead of Feed.
  std::thread serving([this] { emu_->Serve(); });
  const auto packet = Packet(0x21, RG3561::CMD_ABRIR_DOCUMENTO, "83");
  ASSERT_EQ(host_.WriteBuffer(packet.data(), static_cast<unsigned>(packet.size()), 1000),
            packet.size());
  VXB::Byte ack = 0;
  ASSERT_TRUE(host_.ReadByte(ack, 5000));
  EXPECT_EQ(ack, Wire::ACK);
  // Stop and join are waited on from another thread; being ready within 10 s means Stop ended the
  // hour-long phase.
  auto stopped = std::async(std::launch::async, [&] {
    emu_->Stop();
    serving.join();
  });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Random faults: each kind alone at rate 1 acts on its occasion; a seed
// plays the same faults again; executions are counted per packet whatever
// its number, so a packet run twice shows in the summary.
TEST_F(EmulatorFeed, RandomFaultsAndExecutionsPerPacket) {
  struct Case {
    bool nak, checksum, lost;
    const char* first_byte;  // what the packet gets first
    unsigned executed;
    bool answer_intact;
  };
  // With rate 1, the one kind chosen acts on the first packet: a NAK keeps the packet from
  // running, while a bad checksum or a lost answer lets it run and spoils only the reply.
  const Case cases[] = {
      {true, false, false, "\x15", 0, false},
      {false, true, false, "\x06", 1, false},
      {false, false, true, "\x06", 1, false},
      {false, false, false, "\x06", 1, true},
  };
  Start();
  // good is the reply of an emulator with no faults, compared byte for byte with each case's
  // reply.
  Feed(Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO));
  const std::string good = Written();
  for (const Case& c : cases) {
    Options o;
    o.Random.Rate = 1.0;
    o.Random.Nak = c.nak;
    o.Random.BadChecksum = c.checksum;
    o.Random.LostAnswer = c.lost;
    // With no kind chosen, the rate is set to 0, so this case must reply exactly as good.
    if (!c.nak && !c.checksum && !c.lost) o.Random.Rate = 0;
    Start(o);
    Feed(Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO));
    const std::string out = Written();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.substr(0, 1), c.first_byte);
    EXPECT_EQ(emu_->GetStats().Executed.load(), c.executed);
    EXPECT_EQ(out == good, c.answer_intact) << c.first_byte;
  }

  // The same seed, the same faults.
  auto run = [this](unsigned seed) {
    // Thirty-two status packets, 0x20 to 0x3F, each ACKed at rate 0.3; the bytes written plus the
    // fault count make up a run's fingerprint.
    Options o;
    o.Random.Rate = 0.3;
    o.Random.Seed = seed;
    Start(o);
    std::string all;
    for (VXB::Byte seq = 0x20; seq < 0x40; ++seq) {
      Feed(Packet(seq, RG3561::CMD_CONSULTAR_ESTADO));
      all += Written();
      Feed({Wire::ACK});
    }
    return all + std::to_string(emu_->GetStats().RandomFaults.load());
  };
  EXPECT_EQ(run(7), run(7));
  // Seeds 7 and 8 must differ somewhere over those 32 packets.
  EXPECT_NE(run(7), run(8));

  Start();
  const std::string item =
      "Item 1\x1C"
      "1\x1C"
      "1.00\x1C"
      "7\x1C"
      "21.00\x1C"
      "M\x1C"
      "0\x1C"
      "0\x1C"
      "0\x1C"
      "T";
  Feed(Packet(0x20, RG3561::CMD_ABRIR_DOCUMENTO, "83"));
  Feed(Packet(0x21, RG3561::CMD_IMPRIMIR_ITEM, item));
  // The repeat under 0x21 is replayed and not counted, but the same item under 0x22 runs again and
  // counts against the same packet content.
  Feed(Packet(0x21, RG3561::CMD_IMPRIMIR_ITEM, item));  // same number: replayed
  Feed(Packet(0x22, RG3561::CMD_IMPRIMIR_ITEM, item));  // another number: runs again
  const std::vector<Execution> runs = emu_->Executions();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].Count, 2u);
  // Packet is the content after the sequence number, starting with ESC and the item command, which
  // is why 0x21 and 0x22 share one entry.
  EXPECT_EQ(runs[1].Packet.substr(0, 2), "\x1B\x42");
  EXPECT_NE(emu_->Summary().find("executed-more-than-once 1\n"), std::string::npos);
  EXPECT_NE(emu_->Summary().find("exec\t2\t[ESC]B[FS]Item 1[FS]"), std::string::npos)
      << emu_->Summary();
}

// At a speed of its own, a packet sent while the host's line is at another
// speed gets nothing at all back; a speed that cannot be read is answered.
TEST_F(EmulatorFeed, AnswersOnlyAtTheRequiredSpeed) {
  struct Case {
    unsigned Required;
    unsigned Line;
    bool Answered;
  };
  // A required speed of 0 answers any line, and an unreadable line speed (0) is answered; any
  // other mismatch, including a speed outside the table, gets silence and counts as wrong speed.
  const Case cases[] = {
      {19200, 19200, true},   {19200, 9600, false},
      {19200, 115200, false}, {19200, OUTSIDE_SPEED_TABLE, false},
      {19200, 0, true},       {0, 9600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Required) + " " + std::to_string(c.Line));
    Options o;
    o.RequiredBaud = c.Required;
    // The lambda gives c.Line as the host's line speed for this case.
    o.LineSpeed = [&c] { return c.Line; };
    Start(o);
    Feed(Packet(0x20, RG3561::CMD_CONSULTAR_ESTADO));
    const std::string out = Written();
    EXPECT_EQ(!out.empty(), c.Answered) << out;
    if (c.Answered) {
      EXPECT_EQ(out[0], '\x06');
    }
    EXPECT_EQ(emu_->GetStats().Executed.load(), c.Answered ? 1u : 0u);
    EXPECT_EQ(emu_->GetStats().WrongSpeed.load(), c.Answered ? 0u : 1u);
    // A bad frame at the wrong speed is garbage too: no NAK either.
    std::vector<VXB::Byte> bad = Packet(0x21, RG3561::CMD_CONSULTAR_ESTADO);
    bad.back() = bad.back() == '0' ? '1' : '0';
    Feed(bad);
    // At a wrong speed even a bad frame's NAK is withheld; at an accepted speed it gets the usual
    // NAK.
    EXPECT_EQ(Written(), c.Answered ? "\x15" : "");
  }
}

// --baud sets HasBaud and Baud but leaves Emulation.Baud at 0; a speed outside the table, zero,
// text and 460800 are all refused with a message naming --baud.
TEST(EmulatorOptions, BaudIsASpeedOfTheTable) {
  const char* argv[] = {"--baud", "19200"};
  CommandLine cl;
  std::string error;
  EXPECT_FALSE(cl.HasBaud);
  ASSERT_TRUE(ParseCommandLine(2, argv, cl, error)) << error;
  EXPECT_TRUE(cl.HasBaud);
  EXPECT_EQ(cl.Baud, 19200u);
  EXPECT_EQ(cl.Emulation.Baud, 0u);  // the line is not paced
  for (const char* bad : {"12345", "0", "x", "460800"}) {
    const char* words[] = {"--baud", bad};
    CommandLine other;
    EXPECT_FALSE(ParseCommandLine(2, words, other, error)) << bad;
    EXPECT_NE(error.find("--baud"), std::string::npos) << error;
  }
}

// --pace is what fills Emulation.Baud, while the fault options fill Inject and --slow fills
// SlowMs.
TEST(EmulatorOptions, CommandLine) {
  const char* argv[] = {"--port", "/dev/x", "--pace", "9600", "--nak",    "2",
                        "--busy", "1",      "--slow", "700",  "--verbose"};
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(11, argv, cl, error)) << error;
  EXPECT_EQ(cl.Port, "/dev/x");
  EXPECT_EQ(cl.Emulation.Baud, 9600u);
  EXPECT_EQ(cl.Emulation.Inject.Nak, 2u);
  EXPECT_EQ(cl.Emulation.Inject.Busy, 1u);
  EXPECT_EQ(cl.Emulation.SlowMs, 700u);
  EXPECT_TRUE(cl.Verbose);
  // --fault-kinds takes a comma-separated list, and kinds not named stay off.
  const char* random[] = {"--fault-rate",  "0.05",           "--fault-seed", "9",
                          "--fault-kinds", "nak,lost-answer"};
  CommandLine rl;
  ASSERT_TRUE(ParseCommandLine(6, random, rl, error)) << error;
  EXPECT_EQ(rl.Emulation.Random.Rate, 0.05);
  EXPECT_EQ(rl.Emulation.Random.Seed, 9u);
  EXPECT_TRUE(rl.Emulation.Random.Nak && rl.Emulation.Random.LostAnswer);
  EXPECT_FALSE(rl.Emulation.Random.BadChecksum);
  // Each of these must fail with a message: a missing or non-numeric value, an unknown option, a
  // negative time, a rate above 1 or not a number, an unknown kind and an empty list.
  for (const std::vector<const char*>& bad : {std::vector<const char*>{"--nak"},
                                              {"--nak", "x"},
                                              {"--nope", "1"},
                                              {"--slow", "-1"},
                                              {"--fault-rate", "1.5"},
                                              {"--fault-rate", "x"},
                                              {"--fault-kinds", "nak,fire"},
                                              {"--fault-kinds", ""}}) {
    CommandLine other;
    EXPECT_FALSE(ParseCommandLine(static_cast<int>(bad.size()), bad.data(), other, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace ZorbelEmulator
