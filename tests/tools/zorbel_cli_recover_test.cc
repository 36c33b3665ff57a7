// A sale and a recovery against the controller emulator over a
// pseudo-terminal, with the paper roll on: the roll's text against the
// answers, a total the controller refuses, the live page in a real
// browser, and `zorbel-cli recover` with a ticket left open and with
// nothing open.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/scratch_dir.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/vxp_errno.h"
#include "zorbel_cli/recover.h"
#include "zorbel_cli/send_raw.h"
#include "zorbel_emulator/emulator.h"
#include "zorbel_emulator/paper_roll.h"
#include "zorbel_emulator/paper_server.h"

namespace ZorbelCli {
namespace {

namespace RG3561 = VXP::Argentina::RG3561;
using ZorbelEmulator::DocumentNumberText;

// The sale's item: description (internal set), quantity, price, VAT rate.
const std::vector<std::string> kItem = {
    "Caf\x82 con leche", "1", "2.50", "7", "21.00", "M", "0", "0", "0", "T"};
// Three at 1.20 make 3.60. With kItem's one at 2.50, the sale totals 6.10, the figure the tests
// below pay against.
const std::vector<std::string> kSecond = {"Medialuna", "3", "1.20", "7", "10.50",
                                          "M",         "0", "0",    "0", "T"};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reads the whole file in binary, so the roll's bytes are compared as written. A file that can't
// be opened gives an empty string.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own scratch directory, paper roll, pseudo-terminal and emulator. The
// emulator's Printed callback adds every printed document to the roll, and Serve runs on its own
// thread from SetUp to TearDown.
class PaperOverPty : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }

  void SetUp() override {
    dir_ = Testing::MakeScratchDir("paper");
    std::string error;
    ASSERT_TRUE(roll_.Open((dir_ / "roll").string(), error)) << error;
    ASSERT_TRUE(pty_.Open());
    ZorbelEmulator::Options o;
    // A document the roll refuses fails the test through EXPECT, with the roll's reason.
    o.Printed = [this](const ZorbelEmulator::PrintedDocument& d) {
      std::string why;
      EXPECT_TRUE(roll_.Add(d, why)) << why;
    };
    emu_ = std::make_unique<ZorbelEmulator::Emulator>(pty_, std::move(o));
    server_ = std::thread([this] { emu_->Serve(); });
  }

  // The emulator is stopped and its thread joined before the directory goes, so nothing is added
  // to the roll while its files are removed.
  void TearDown() override {
    emu_->Stop();
    server_.join();
    std::filesystem::remove_all(dir_);
  }

  // One command; the answer's lines in out_.
  int Send(VXB::Byte command, std::vector<std::string> fields = {}) {
    // Each call builds a new request for the emulator's slave end with Timeout 400 and empties
    // out_ and err_, so Line only ever sees this command's answer.
    SendRawRequest r;
    r.Port = pty_.SlavePath();
    r.Command = command;
    r.Fields = std::move(fields);
    r.Timeout = 400;
    out_.str("");
    err_.str("");
    return SendRaw(r, out_, err_);
  }

  // The value of answer line "key<TAB>value" (for fields, "field<TAB>n").
  std::string Line(const std::string& key) {
    std::istringstream in(out_.str());
    std::string line;
    while (std::getline(in, line)) {
      // The key plus a tab must open the line. "fiscal" matches "fiscal\t0200" and returns "0200",
      // while "field\t1" cannot match a "field\t10" line.
      if (line.compare(0, key.size() + 1, key + "\t") == 0) return line.substr(key.size() + 1);
    }
    // Returns "(none)" rather than an empty string, so a missing line never equals an expected
    // empty value.
    return "(none)";
  }

  int RecoverNow(bool trace = false) {
    RecoverRequest r;
    r.Port = pty_.SlavePath();
    r.Timeout = 400;
    r.Trace = trace;
    out_.str("");
    err_.str("");
    return Recover(r, out_, err_);
  }

  // The sale up to its close; the close's document number.
  std::string Sale(const char* paid) {
    EXPECT_EQ(Send(RG3561::CMD_ABRIR_DOCUMENTO, {"83"}), 0) << err_.str();
    EXPECT_EQ(Send(RG3561::CMD_IMPRIMIR_ITEM, kItem), 0) << err_.str();
    EXPECT_EQ(Send(RG3561::CMD_IMPRIMIR_ITEM, kSecond), 0) << err_.str();
    EXPECT_EQ(Send(RG3561::CMD_IMPRIMIR_PAGO, {"Efectivo", paid, "T"}), 0) << err_.str();
    EXPECT_EQ(Send(RG3561::CMD_CERRAR_DOCUMENTO), 0) << err_.str();
    return Line("field\t0");
  }

  std::vector<std::filesystem::path> Files(const char* extension) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "roll"))
      if (e.path().extension() == extension) out.push_back(e.path());
    // Sorted so the order does not depend on how the directory is iterated.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::filesystem::path dir_;
  ZorbelEmulator::PaperRoll roll_;
  VXB::PseudoTerminal pty_;
  std::unique_ptr<ZorbelEmulator::Emulator> emu_;
  std::thread server_;
  std::ostringstream out_, err_;
};

TEST_F(PaperOverPty, SaleRollHoldsTheItemsPaymentsAndTheClosedNumber) {
  const std::string number = Sale("10");
  // Paying 10 against 6.10 closes the document with fiscal status 0200 and leaves 3.90 change.
  ASSERT_EQ(Line("fiscal"), "0200");
  const std::vector<std::filesystem::path> texts = Files(".txt");
  ASSERT_EQ(texts.size(), 1u);
  const std::string text = Read(texts[0]);
  SCOPED_TRACE(text);
  // The roll shows the description in UTF-8, though it was sent in the internal set. It writes
  // amounts with decimal commas and quantities with three decimals.
  for (const char* part : {"Caf\xC3\xA9 con leche", "1,000 x 2,50", "(21,00)", "Medialuna",
                           "3,000 x 1,20", "(10,50)", "3,60", "Efectivo", "10,00", "TIQUE"})
    EXPECT_TRUE(Has(text, part)) << part;
  EXPECT_TRUE(Has(text, "TOTAL                             $ 6,10\n"));
  EXPECT_TRUE(Has(text, "SU VUELTO                           3,90\n"));
  EXPECT_TRUE(Has(text, "Nro. " + DocumentNumberText(std::stoul(number))));
  // Seven zeros before the number match a first document numbered 1, eight digits in all.
  EXPECT_TRUE(Has(texts[0].filename().string(), "-Tique-0000000" + number));
  EXPECT_EQ(Files(".html").size(), 1u);
}

TEST_F(PaperOverPty, WrongTotalShowsTheRefusalNotARoll) {
  // 5.00 is short of 6.10, so the close is refused and the document stays open.
  Sale("5.00");  // the total is 6.10
  // ErrorAritmetico and ErrorEjecucion, the document still open.
  EXPECT_EQ(Line("fiscal"), "B240");
  // No .txt appears because nothing was printed; the reason is then read back with the last-error
  // query.
  EXPECT_TRUE(Files(".txt").empty());
  ASSERT_EQ(Send(RG3561::CMD_CONSULTAR_ULTIMO_ERROR), 0);
  EXPECT_EQ(Line("field\t0"), "ERROR_ARITMETICO");
  EXPECT_EQ(Line("field\t2"), "Pago insuficiente");
}

std::string Chromium() {
  const char* path = "/usr/bin/chromium";
  return std::filesystem::exists(path) ? path : "";
}

// Runs a headless browser with its own profile directory per call, the URL in single quotes for
// the shell and stderr discarded, and returns what it wrote to stdout. Action goes in unquoted, so
// it may hold several flags. A failed popen gives an empty string.
std::string RunBrowser(const std::string& Browser, const std::filesystem::path& Profile,
                       const std::string& Action, const std::string& Url) {
  const std::string command = Browser +
                              " --headless --no-sandbox --disable-gpu --disable-quic"
                              " --no-first-run --disable-background-networking"
                              " --disable-component-update --disable-sync --user-data-dir=" +
                              Profile.string() + " " + Action + " '" + Url + "' 2>/dev/null";
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST_F(PaperOverPty, LiveRollLoadsInChromium) {
  const std::string browser = Chromium();
  if (browser.empty()) GTEST_SKIP() << "no /usr/bin/chromium";
  // Port 0 lets the server pick a free port, read back with GetPort for the URL.
  ZorbelEmulator::PaperServer paper(0, roll_);
  ASSERT_TRUE(paper.IsOK());
  ASSERT_TRUE(paper.Run());
  Sale("10");
  // Sale closes document 1. Document 2 is opened and left for recover to cancel, so the page holds
  // both, with 2 above 1.
  ASSERT_EQ(Send(RG3561::CMD_ABRIR_DOCUMENTO, {"83"}), 0);
  ASSERT_EQ(RecoverNow(), 0) << err_.str();
  const std::string url = "http://127.0.0.1:" + std::to_string(paper.GetPort()) + "/";
  const std::string dom = RunBrowser(browser, dir_ / "profile-dom", "--dump-dom", url);
  EXPECT_TRUE(Has(dom, "Caf\xC3\xA9 con leche")) << dom;
  EXPECT_TRUE(Has(dom, "*** COMPROBANTE CANCELADO ***"));
  EXPECT_LT(dom.find(DocumentNumberText(2)), dom.find(DocumentNumberText(1))) << "newest first";
  // Bazel's TEST_UNDECLARED_OUTPUTS_DIR keeps the screenshot with the test's outputs; otherwise it
  // goes under the current directory.
  const char* outputs = std::getenv("TEST_UNDECLARED_OUTPUTS_DIR");
  const std::filesystem::path out_dir =
      outputs != nullptr ? std::filesystem::path(outputs)
                         : std::filesystem::current_path() / "zorbel_cli_recover_test_output";
  std::filesystem::create_directories(out_dir);
  const std::filesystem::path shot = out_dir / "paper_roll.png";
  // The old file is removed first, so the exists check below proves this run wrote it. Requiring
  // over 1000 bytes rules out a near-empty image.
  std::filesystem::remove(shot);
  RunBrowser(browser, dir_ / "profile-shot", "--window-size=900,1100 --screenshot=" + shot.string(),
             url);
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

TEST_F(PaperOverPty, RecoverCancelsTheOpenTicketAndTheNextSalePrints) {
  ASSERT_EQ(Send(RG3561::CMD_ABRIR_DOCUMENTO, {"83"}), 0);
  ASSERT_EQ(Send(RG3561::CMD_IMPRIMIR_ITEM, kItem), 0);
  // The till stopped here: the next sale is refused.
  ASSERT_EQ(Send(RG3561::CMD_ABRIR_DOCUMENTO, {"83"}), 0);
  // Opening again while the first document is open is answered with fiscal status B220, though
  // SendRaw still returns 0.
  ASSERT_EQ(Line("fiscal"), "B220");

  // With trace on, the JSON report goes to out_ and each command's bytes to err_.
  ASSERT_EQ(RecoverNow(true), 0) << err_.str();
  nlohmann::json j = nlohmann::json::parse(out_.str())["RecuperarDocumento"];
  EXPECT_EQ(j["Resultado"], "DocumentoCancelado");
  EXPECT_EQ(j["Antes"]["ComprobanteEnCurso"], "Tique");
  EXPECT_EQ(j["Despues"]["DocumentoAbierto"], false);
  std::vector<std::string> sent;
  for (const auto& step : j["Comandos"]) sent.push_back(step["Comando"]);
  EXPECT_EQ(sent, (std::vector<std::string>{"ConsultarEstado", "Cancelar", "ConsultarEstado"}));
  // The trace shows every command and its bytes, as send-raw does.
  EXPECT_TRUE(Has(err_.str(), "# Cancelar\n> [STX]")) << err_.str();
  EXPECT_TRUE(Has(err_.str(), "< [ACK][STX]"));

  // The roll shows the ticket cancelled.
  std::vector<ZorbelEmulator::PrintedDocument> latest = roll_.Latest(1);
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_TRUE(latest[0].Cancelled);
  EXPECT_TRUE(Has(latest[0].Text(), "Caf\x82 con leche"));
  EXPECT_TRUE(Has(latest[0].Text(), "*** COMPROBANTE CANCELADO ***"));

  // The next sale goes through and prints.
  const std::string number = Sale("10");
  EXPECT_EQ(Line("fiscal"), "0200");
  EXPECT_EQ(number, "2");
  latest = roll_.Latest(1);
  EXPECT_FALSE(latest[0].Cancelled);
  EXPECT_EQ(latest[0].Number, 2u);

  // Nothing open: the status query only.
  ASSERT_EQ(RecoverNow(), 0) << err_.str();
  j = nlohmann::json::parse(out_.str())["RecuperarDocumento"];
  EXPECT_EQ(j["Resultado"], "NadaAbierto");
  ASSERT_EQ(j["Comandos"].size(), 1u);
  EXPECT_EQ(j["Comandos"][0]["Comando"], "ConsultarEstado");
  EXPECT_EQ(roll_.Count(), 2u);
}

// Type 910 opens a non-fiscal document. Recover closes it rather than cancelling it, and the roll
// shows its text line uncancelled.
TEST_F(PaperOverPty, RecoverClosesANonFiscalDocument) {
  ASSERT_EQ(Send(RG3561::CMD_ABRIR_DOCUMENTO, {"910"}), 0);
  ASSERT_EQ(Send(RG3561::CMD_IMPRIMIR_TEXTO_GENERICO, {"00", "Turno 7"}), 0);
  ASSERT_EQ(RecoverNow(), 0) << err_.str();
  const nlohmann::json j = nlohmann::json::parse(out_.str())["RecuperarDocumento"];
  EXPECT_EQ(j["Resultado"], "DocumentoCerrado");
  EXPECT_EQ(j["Accion"]["Comando"], "CerrarDocumento");
  EXPECT_EQ(j["Accion"]["Anula"], false);
  const auto latest = roll_.Latest(1);
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_TRUE(Has(latest[0].Text(), "\nTurno 7\n"));
  EXPECT_FALSE(latest[0].Cancelled);
}

TEST(RecoverCommandLine, OptionsAndFailures) {
  VXB::Error::Init();
  VXP::Error::Init();
  struct Case {
    std::vector<const char*> Words;
    bool Ok;
    bool Trace;
  };
  // --trace and --verbose both set Trace. A missing port, a --port without a value, a --baud of 12
  // and a stray word are errors, each with a message.
  const Case cases[] = {
      {{"--port", "/dev/null"}, true, false},
      {{"--trace", "--port", "3", "--baud", "19200"}, true, true},
      {{"--verbose", "--port", "3"}, true, true},
      {{}, false, false},
      {{"--port"}, false, false},
      {{"--port", "3", "--baud", "12"}, false, false},
      {{"--port", "3", "2A"}, false, false},
  };
  for (const Case& k : cases) {
    RecoverRequest r;
    bool help = false;
    std::string error;
    EXPECT_EQ(ParseRecover(static_cast<int>(k.Words.size()), k.Words.data(), r, help, error), k.Ok)
        << error;
    if (k.Ok) {
      EXPECT_EQ(r.Trace, k.Trace);
    }
    if (!k.Ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  // Recover on a port that does not exist returns 1, writes nothing to out and explains itself on
  // err.
  RecoverRequest missing;
  missing.Port = "/nonexistent/tty";
  std::ostringstream out, err;
  EXPECT_EQ(Recover(missing, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(err.str().empty());
}

}  // namespace
}  // namespace ZorbelCli
