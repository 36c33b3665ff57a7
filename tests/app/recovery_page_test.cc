// A document left open, through the bridge, against the controller emulator
// with its paper roll: the sale's roll against the answers; a ticket left
// open by a till that crashed, seen in status.json after the bridge's
// restart, cancelled by recover.json (the roll shows it cancelled, the
// next sale prints); nothing open sends the status query only; a recovery
// asked while a command runs waits for it; the page's refusals; and
// RecoverAtStart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/front_end.h"
#include "testing/http_client.h"
#include "testing/scratch_dir.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/error.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/emulator.h"
#include "zorbel_emulator/paper.h"

namespace Zorbel {
namespace {

using nlohmann::json;
using Testing::HttpAnswer;
using Testing::HttpRequest;

constexpr const char* STATUS = R"({"ConsultarEstado":{}})";
constexpr const char* OPEN = R"({"AbrirDocumento":{"CodigoComprobante":"83"}})";
constexpr const char* ITEM =
    R"({"ImprimirItem":{"Descripcion":"Medialuna","Cantidad":"3","PrecioUnitario":"1.20",)"
    R"("CondicionIVA":"7","AlicuotaIVA":"10.50","OperacionMonto":"M",)"
    R"("MagnitudImpuestoInterno":"0","ModoBaseTotal":"T"}})";
constexpr const char* PAY =
    R"({"ImprimirPago":{"Descripcion":"Efectivo","Monto":"5.00","Operacion":"T"}})";
constexpr const char* CLOSE = R"({"CerrarDocumento":{}})";

// The emulated controller on a pseudo-terminal, keeping what it printed.
struct Printer {
  explicit Printer(unsigned SlowMs = 0) {
    EXPECT_TRUE(pty.Open());
    ZorbelEmulator::Options o;
    o.SlowMs = SlowMs;
    o.Printed = [this](const ZorbelEmulator::PrintedDocument& d) {
      const std::lock_guard<std::mutex> lock(mutex);
      roll.push_back(d);
    };
    emulator = std::make_unique<ZorbelEmulator::Emulator>(pty, std::move(o));
    thread = std::thread([this] { emulator->Serve(); });
  }
  ~Printer() {
    emulator->Stop();
    thread.join();
  }
  unsigned Executed() const { return emulator->GetStats().Executed.load(); }
  std::vector<ZorbelEmulator::PrintedDocument> Roll() {
    const std::lock_guard<std::mutex> lock(mutex);
    return roll;
  }
  VXB::PseudoTerminal pty;
  std::unique_ptr<ZorbelEmulator::Emulator> emulator;
  std::thread thread;
  std::mutex mutex;
  std::vector<ZorbelEmulator::PrintedDocument> roll;
};

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

class RecoveryPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }
  void SetUp() override { dir_ = Testing::MakeScratchDir("recovery"); }
  void TearDown() override {
    StopBridge();
    std::filesystem::remove_all(dir_);
  }
  // A bridge over P with its journal in the test's folder (kept across
  // restarts, as the service's is).
  void StartBridge(Printer& P, bool RecoverAtStart = false) {
    ConfigParams config;
    config.HTTPPort = 0;
    config.SerialPortName = P.pty.SlavePath();
    config.JournalDirectory = dir_.string();
    config.RecoverAtStart = RecoverAtStart ? "s" : "n";
    front_ = MakeHTTPFrontEnd(config, "zorbel");
    ASSERT_TRUE(front_->Start(nullptr, nullptr)) << VXB::Error::GetCurrent().Context;
    port_ = front_->Port();
  }
  void StopBridge() {
    if (!front_) return;
    front_->Stop();
    front_->WaitStopped();
    front_.reset();
  }
  HttpAnswer Post(const std::string& Page, const std::string& Body, const std::string& Extra = "",
                  const std::string& Method = "POST") {
    return HttpRequest(port_, Method, "/" + Page, Body.empty() ? "" : "application/json", Body,
                       20000, Extra);
  }
  json Command(const char* Document) {
    const HttpAnswer a = Post("fiscal.json", Document);
    EXPECT_EQ(a.Status, 200) << a.Body;
    return json::parse(a.Body, nullptr, false);
  }
  json Recover(const std::string& Page = "recover.json") {
    const HttpAnswer a = Post(Page, "");
    EXPECT_EQ(a.Status, 200) << a.Body;
    const json j = json::parse(a.Body, nullptr, false);
    return j.is_object() && j.contains("RecuperarDocumento") ? j["RecuperarDocumento"] : j;
  }
  json OpenDocument() {
    const json s = json::parse(HttpRequest(port_, "GET", "/status.json", "", "").Body);
    return s.at("controllers").at(0).at("open_document");
  }

  std::filesystem::path dir_;
  std::unique_ptr<FrontEnd> front_;
  unsigned port_ = 0;
};

TEST_F(RecoveryPage, TicketLeftOpenIsShownCancelledAndTheNextSalePrints) {
  Printer printer;
  StartBridge(printer);
  Command(STATUS);
  Command(OPEN);
  Command(ITEM);
  // The till crashed here; the bridge is restarted too.
  StopBridge();
  StartBridge(printer);
  const json seen = OpenDocument();
  EXPECT_TRUE(seen.at("open").get<bool>()) << seen.dump();
  EXPECT_TRUE(seen.at("from_last_run").get<bool>()) << seen.dump();
  EXPECT_EQ(seen.at("command"), "AbrirDocumento");
  EXPECT_EQ(seen.at("type"), "Tique");
  const std::string index = HttpRequest(port_, "GET", "/", "", "").Body;
  EXPECT_TRUE(Has(index, "Documento abierto")) << index;
  EXPECT_TRUE(Has(index, "Tique desde")) << index;
  EXPECT_TRUE(Has(index, "quedaba abierto al iniciar")) << index;

  const unsigned before = printer.Executed();
  const json report = Recover();
  SCOPED_TRACE(report.dump());
  EXPECT_EQ(report.at("Resultado"), "DocumentoCancelado");
  EXPECT_EQ(report.at("Antes").at("DocumentoAbierto"), true);
  EXPECT_EQ(report.at("Despues").at("DocumentoAbierto"), false);
  EXPECT_EQ(printer.Executed() - before, report.at("Comandos").size());
  EXPECT_FALSE(OpenDocument().at("open").get<bool>());
  std::vector<ZorbelEmulator::PrintedDocument> roll = printer.Roll();
  ASSERT_EQ(roll.size(), 1u);
  EXPECT_TRUE(roll[0].Cancelled);
  EXPECT_TRUE(Has(roll[0].Text(), "Medialuna"));

  // The next sale prints, and its roll is what the answers say.
  Command(OPEN);
  Command(ITEM);
  Command(PAY);
  const json closed = Command(CLOSE);
  roll = printer.Roll();
  ASSERT_EQ(roll.size(), 2u);
  EXPECT_FALSE(roll[1].Cancelled);
  const std::string text = roll[1].Text();
  for (const char* part : {"Medialuna", "3,000 x 1,20", "(10,50)", "3,60", "Efectivo", "5,00"})
    EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
  EXPECT_EQ(std::to_string(roll[1].Number),
            closed.at("CerrarDocumento").at("NumeroComprobante").get<std::string>());

  // Nothing open: the status query only.
  const unsigned after = printer.Executed();
  const json nothing = Recover("PRINCIPAL/recover.json");
  EXPECT_EQ(nothing.at("Resultado"), "NadaAbierto");
  EXPECT_EQ(nothing.at("Comandos").size(), 1u);
  EXPECT_EQ(printer.Executed() - after, 1u);
}

TEST_F(RecoveryPage, AskedWhileACommandRunsItWaitsForIt) {
  Printer printer(600);
  StartBridge(printer);
  const unsigned packets = printer.emulator->GetStats().Packets.load();
  auto open = std::async(std::launch::async, [this] { return Post("fiscal.json", OPEN); });
  // The opening command has reached the controller and is printing.
  while (printer.emulator->GetStats().Packets.load() == packets) std::this_thread::yield();
  const json report = Recover();
  const HttpAnswer opened = open.get();
  EXPECT_EQ(opened.Status, 200);
  EXPECT_FALSE(Has(opened.Body, "Error")) << opened.Body;
  // The recovery saw the document the command opened: it ran after it.
  EXPECT_EQ(report.at("Antes").at("DocumentoAbierto"), true) << report.dump();
  EXPECT_EQ(report.at("Resultado"), "DocumentoCancelado");
}

TEST_F(RecoveryPage, RefusesWhatIsNotAPlainPost) {
  Printer printer;
  StartBridge(printer);
  const struct {
    const char* name;
    const char* method;
    const char* page;
    const char* body;
    const char* extra;
    int status;
    const char* has;  // in the headers or the body
  } cases[] = {
      {"GET", "GET", "recover.json", "", "", 405, "POST"},
      {"a body", "POST", "recover.json", STATUS, "", 400, "no lleva documento"},
      {"one byte", "POST", "recover.json", "x", "", 400, "no lleva documento"},
      {"foreign origin", "POST", "recover.json", "", "Origin: http://evil.example\r\n", 403, ""},
      {"unknown controller", "POST", "nadie/recover.json", "", "", 404, "Controladores"},
      {"bad key", "POST", "recover.json", "", "Idempotency-Key: \r\n", 400, "Idempotency-Key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpAnswer a = Post(c.page, c.body, c.extra, c.method);
    EXPECT_EQ(a.Status, c.status) << a.Body;
    EXPECT_TRUE(Has(a.Head + a.Body, c.has)) << a.Head << a.Body;
  }
  EXPECT_EQ(printer.Executed(), 0u) << "nothing refused reaches the controller";

  // The same key again is answered with the first report, nothing sent.
  const HttpAnswer first = Post("recover.json", "", "Idempotency-Key: rec-1\r\n");
  const unsigned sent = printer.Executed();
  const HttpAnswer again = Post("recover.json", "", "Idempotency-Key: rec-1\r\n");
  EXPECT_EQ(again.Body, first.Body);
  EXPECT_TRUE(Has(again.Head, "Zorbel-Replayed: 1")) << again.Head;
  EXPECT_EQ(printer.Executed(), sent);
}

TEST_F(RecoveryPage, RecoverAtStartEndsWhatTheLastRunLeftOpen) {
  Printer printer;
  StartBridge(printer);
  Command(OPEN);
  StopBridge();
  StartBridge(printer, true);
  // The recovery was queued first: once this is answered it has run.
  Command(STATUS);
  const std::vector<ZorbelEmulator::PrintedDocument> roll = printer.Roll();
  ASSERT_EQ(roll.size(), 1u);
  EXPECT_TRUE(roll[0].Cancelled);
  EXPECT_FALSE(OpenDocument().at("open").get<bool>());
}

}  // namespace
}  // namespace Zorbel
