// The emulator's paper roll without a line: what the controller lays out
// for each document from its own figures, the refusals that leave no roll,
// the files written with --paper and the live page served with
// --paper-http.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/http_client.h"
#include "testing/scratch_dir.h"
#include "vxb/common/runtime/error.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/fiscal_controller.h"
#include "zorbel_emulator/options.h"
#include "zorbel_emulator/paper.h"
#include "zorbel_emulator/paper_roll.h"
#include "zorbel_emulator/paper_server.h"

namespace ZorbelEmulator {
namespace {

namespace RG3561 = VXP::Argentina::RG3561;

// 0x8000 marks any refusal; 0x0040 comes with it when a close is refused because the ticket is
// paid short.
constexpr std::uint16_t kRefused = 0x8000;
constexpr std::uint16_t kArithmetic = 0x0040;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The line of the text that starts with Prefix, or "".
std::string LineStarting(const std::string& text, const std::string& prefix) {
  // Returns only the first matching line; the prefix is compared from column 0.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

// Quantity and Price are sent as the host types them, with a dot; OnPaper and Amount are what the
// paper must show, with a comma and the paper's own number of decimals.
struct Item {
  const char* Description;
  const char* Quantity;
  const char* Price;
  const char* Rate;
  const char* OnPaper;  // "quantity x price" as printed
  const char* Amount;   // as printed
};

struct SaleCase {
  const char* Name;
  std::vector<Item> Items;
  std::vector<std::pair<const char*, const char*>> Payments;  // description, amount
  const char* Total;
  const char* Change;  // null: none printed
};

class PaperSale : public ::testing::TestWithParam<SaleCase> {};

// Each step of the sale must be accepted: an open of type 83, each item with the fixed fields 7
// and M, each payment, then the close, before the printed document is checked.
TEST_P(PaperSale, RollHoldsWhatTheControllerReckoned) {
  const SaleCase& k = GetParam();
  FiscalController c;
  ASSERT_EQ(c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"}).FiscalStatus & kRefused, 0);
  for (const Item& i : k.Items) {
    const Reply r = c.Execute(RG3561::CMD_IMPRIMIR_ITEM,
                              {i.Description, i.Quantity, i.Price, "7", i.Rate, "M"});
    ASSERT_EQ(r.FiscalStatus & kRefused, 0) << i.Description;
  }
  for (const auto& [what, amount] : k.Payments)
    ASSERT_EQ(c.Execute(RG3561::CMD_IMPRIMIR_PAGO, {what, amount, "T"}).FiscalStatus & kRefused, 0);
  const Reply closed = c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {});
  ASSERT_EQ(closed.FiscalStatus & kRefused, 0);
  const PrintedDocument& d = c.LastPrinted();
  const std::string text = d.Text();
  SCOPED_TRACE(text);
  // The number on paper is the number the close answered.
  EXPECT_EQ(std::to_string(d.Number), closed.Fields.at(0));
  EXPECT_TRUE(Has(text, "TIQUE")) << "type";
  EXPECT_TRUE(Has(text, "Nro. " + DocumentNumberText(d.Number)));
  EXPECT_FALSE(d.Cancelled);
  for (const Item& i : k.Items) {
    EXPECT_TRUE(Has(text, i.OnPaper)) << i.OnPaper;
    // The item line is looked up by the first ten characters of the description; the rate may be
    // on that line in brackets or elsewhere in the text.
    const std::string line = LineStarting(text, std::string(i.Description).substr(0, 10));
    EXPECT_TRUE(Has(line, std::string("(") + i.Rate + ")") || Has(text, i.Rate)) << line;
    EXPECT_TRUE(Has(line, i.Amount)) << line;
  }
  for (const auto& [what, amount] : k.Payments) EXPECT_TRUE(Has(text, what));
  const std::string total = LineStarting(text, "TOTAL");
  // The total is the last space-separated word on the TOTAL line.
  EXPECT_EQ(total.substr(total.rfind(' ') + 1), k.Total) << total;
  if (k.Change != nullptr) {
    const std::string change = LineStarting(text, "SU VUELTO");
    EXPECT_EQ(change.substr(change.rfind(' ') + 1), k.Change);
  } else {
    EXPECT_EQ(LineStarting(text, "SU VUELTO"), "");
  }
  // No line of any sale may be wider than PAPER_WIDTH.
  for (const std::string& line : d.Lines) EXPECT_LE(line.size(), PAPER_WIDTH) << line;
}

// one: 1 x 2.50 = 2,50, paid exactly, so no change; two: 3,60 + 2,00 = 5,60 with 6.00 paid, change
// 0,40; swapped: 450 x 1 = 450,00 against 500, change 50,00; fine price: 8 x 0.125 = 1,00 with a
// four-decimal price and no payment.
INSTANTIATE_TEST_SUITE_P(
    Sales, PaperSale,
    ::testing::Values(SaleCase{"one",
                               {{"Caf\x82 con leche", "1", "2.50", "21,00", "1,000 x 2,50",
                                 "2,50"}},
                               {{"Efectivo", "2.50"}},
                               "2,50",
                               nullptr},
                      SaleCase{"two",
                               {{"Medialuna", "3", "1.20", "10,50", "3,000 x 1,20", "3,60"},
                                {"Jugo", "0.5", "4.00", "21,00", "0,500 x 4,00", "2,00"}},
                               {{"Tarjeta", "5.00"}, {"Efectivo", "1.00"}},
                               "5,60",
                               "0,40"},
                      // A quantity and a price swapped show as such.
                      SaleCase{"swapped",
                               {{"Yerba", "450", "1", "21,00", "450,000 x 1,00", "450,00"}},
                               {{"Efectivo", "500"}},
                               "450,00",
                               "50,00"},
                      SaleCase{"fine price",
                               {{"Tornillo", "8", "0.125", "21,00", "8,000 x 0,1250", "1,00"}},
                               {},
                               "1,00",
                               nullptr}),
    [](const ::testing::TestParamInfo<SaleCase>& i) {
      // gtest accepts only letters, digits and underscores in test names, so the space in "fine
      // price" becomes an underscore.
      std::string n = i.param.Name;
      for (char& ch : n) {
        if (ch == ' ') ch = '_';
      }
      return n;
    });

TEST(Paper, DiscountsVoidsAndTextsComeFromTheControllersFigures) {
  FiscalController c;
  c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  c.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"Pan", "2", "10.00", "7", "21.00", "M"});
  c.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"Leche", "1", "5.00", "7", "21.00", "M"});
  c.Execute(RG3561::CMD_IMPRIMIR_DESCUENTO_ITEM, {"Promo pan", "1.50"});
  // The six-field adjustment ending in R prints as a surcharge of 0,30 that adds to the total.
  c.Execute(RG3561::CMD_IMPRIMIR_AJUSTE, {"Recargo", "0.30", "0", "T", "", "R"});
  // Voids item 2, the 5.00 milk, which prints as a negative line and leaves the total.
  c.Execute(RG3561::CMD_ANULAR_ITEM, {"2"});
  c.Execute(RG3561::CMD_IMPRIMIR_TEXTO_FISCAL, {"00", "Gracias por su compra"});
  c.Execute(RG3561::CMD_CONSULTAR_SUBTOTAL, {"P"});
  // Paying 20 against 18.80 leaves 0.00 owed, and the 1.20 over is printed as change.
  ASSERT_EQ(c.Execute(RG3561::CMD_IMPRIMIR_PAGO, {"Efectivo", "20", "T"}).Fields.at(0), "0.00");
  ASSERT_EQ(c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {}).FiscalStatus & kRefused, 0);
  const std::string text = c.LastPrinted().Text();
  SCOPED_TRACE(text);
  EXPECT_TRUE(Has(LineStarting(text, "Promo pan"), "-1,50"));
  EXPECT_TRUE(Has(LineStarting(text, "Recargo"), "0,30"));
  EXPECT_TRUE(Has(LineStarting(text, "ANULACION ITEM 2"), "-5,00"));
  EXPECT_TRUE(Has(text, "Gracias por su compra"));
  // 20 - 1.50 + 0.30; the voided item is out.
  EXPECT_EQ(LineStarting(text, "TOTAL"), "TOTAL                            $ 18,80");
  EXPECT_EQ(LineStarting(text, "SUBTOTAL"), "SUBTOTAL                           18,80");
  // 20 - 18,80 = 1,20 change; the VAT line after it expects 20.00 x 21 / 121 = 3.4711, printed as
  // 3,47.
  EXPECT_TRUE(Has(LineStarting(text, "SU VUELTO"), "1,20"));
  // The VAT of the items left (20.00 at 21 %); the discount and the
  // surcharge carry no rate, the voided item takes its VAT away.
  EXPECT_TRUE(Has(LineStarting(text, "IVA contenido"), "3,47"));
}

// The short close is refused with the arithmetic bit, the document stays open and nothing is
// printed; the rest paid, the same ticket closes as number 1.
TEST(Paper, PaidShortIsRefusedAndPrintsNothing) {
  FiscalController c;
  c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  c.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"Pan", "1", "2.50", "7", "21.00", "M"});
  c.Execute(RG3561::CMD_IMPRIMIR_PAGO, {"Efectivo", "2.00", "T"});
  const Reply r = c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {});
  EXPECT_EQ(r.FiscalStatus & (kRefused | kArithmetic), kRefused | kArithmetic);
  EXPECT_TRUE(c.DocumentOpen());
  EXPECT_EQ(c.LastPrinted().Number, 0u);
  EXPECT_TRUE(c.LastPrinted().Lines.empty());
  EXPECT_EQ(c.Execute(RG3561::CMD_CONSULTAR_ULTIMO_ERROR, {}).Fields.at(0), "ERROR_ARITMETICO");
  // The rest paid, it closes and prints.
  c.Execute(RG3561::CMD_IMPRIMIR_PAGO, {"Efectivo", "0.50", "T"});
  EXPECT_EQ(c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {}).FiscalStatus & kRefused, 0);
  EXPECT_EQ(c.LastPrinted().Number, 1u);
}

TEST(Paper, CancelledDocumentIsMarkedAndNonFiscalTextIsAsSent) {
  FiscalController c;
  std::vector<PrintedDocument> printed;
  // The callback receives every finished document, the cancelled one included, which is why two
  // arrive here.
  c.SetPrinted([&](const PrintedDocument& d) { printed.push_back(d); });
  c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  c.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"Pan", "1", "2.50", "7", "21.00", "M"});
  c.Execute(RG3561::CMD_CANCELAR, {});
  c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"Generico"});
  // Cancelar is refused for a non-fiscal document: it is closed.
  EXPECT_EQ(c.Execute(RG3561::CMD_CANCELAR, {}).FiscalStatus & kRefused, kRefused);
  EXPECT_TRUE(c.DocumentOpen());
  // The plain text keeps <, > and & exactly as sent.
  c.Execute(RG3561::CMD_IMPRIMIR_TEXTO_GENERICO, {"00", "Turno 42: <mostrador> & caja"});
  c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {});
  ASSERT_EQ(printed.size(), 2u);
  const std::string cancelled = printed[0].Text();
  EXPECT_TRUE(printed[0].Cancelled);
  EXPECT_TRUE(Has(cancelled, "*** COMPROBANTE CANCELADO ***")) << cancelled;
  EXPECT_EQ(LineStarting(cancelled, "TOTAL"), "") << cancelled;
  EXPECT_FALSE(printed[1].Cancelled);
  EXPECT_FALSE(printed[1].Fiscal);
  EXPECT_TRUE(Has(printed[1].Text(), "GENERICO"));
  EXPECT_TRUE(Has(printed[1].Text(), "\nTurno 42: <mostrador> & caja\n"));
  EXPECT_TRUE(Has(printed[1].Text(), "DOCUMENTO NO FISCAL"));
}

TEST(Paper, LongDescriptionWrapsWholeWithinTheWidth) {
  Paper p;
  p.Begin(83, 7, true, "01/02/24", "10:00:00");
  const std::string description = "Queso de campo estacionado doce meses en horma entera";
  p.Item(description, 1, 100, 21, 10000);
  const PrintedDocument d = p.Close(10000, 0, 1736);
  std::string joined;
  for (const std::string& line : d.Lines) {
    // Every line fits within PAPER_WIDTH, and the four words appear whole in the joined lines, so
    // the wrap falls between words.
    EXPECT_LE(line.size(), PAPER_WIDTH) << line;
    joined += line;
  }
  for (const std::string& word : {"Queso", "estacionado", "horma", "entera"})
    EXPECT_TRUE(Has(joined, word)) << word;
  EXPECT_EQ(DocumentTitle(83), "TIQUE");
  EXPECT_EQ(DocumentTitle(112), "TIQUE NOTA CREDITO A");
  EXPECT_EQ(DocumentTitle(5), "COMPROBANTE 5");
  // PaperAmount takes hundredths: -150 prints as -1,50, and 5 prints as 0,05 with its leading
  // zero.
  EXPECT_EQ(PaperAmount(-150), "-1,50");
  EXPECT_EQ(PaperAmount(5), "0,05");
}

class PaperFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }
  // The item's description has a non-ASCII byte and an HTML tag, so one document tests both the
  // UTF-8 conversion and the escaping.
  static PrintedDocument Sample() {
    FiscalController c;
    c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
    c.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"Caf\x82 <b>", "1", "2.50", "7", "21.00", "M"});
    c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {});
    return c.LastPrinted();
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(PaperFiles, EachDocumentIsWrittenAsUtf8TextAndAnHtmlStrip) {
  const std::filesystem::path dir = Testing::MakeScratchDir("paper") / "roll";
  PaperRoll roll;
  std::string error;
  ASSERT_TRUE(roll.Open(dir.string(), error)) << error;
  ASSERT_TRUE(roll.Add(Sample(), error)) << error;
  // Each file is named from its place on the roll (0001), the type name and the eight-digit
  // document number, with a .txt and an .html file side by side.
  const std::filesystem::path stem = dir / "0001-Tique-00000001";
  const std::string text = Read(stem.string() + ".txt");
  EXPECT_TRUE(Has(text, "Caf\xC3\xA9 <b>")) << text;
  const std::string page = Read(stem.string() + ".html");
  EXPECT_TRUE(Has(page, "charset=UTF-8"));
  EXPECT_TRUE(Has(page, "Caf\xC3\xA9 &lt;b&gt;")) << page;
  EXPECT_FALSE(Has(page, "<b>"));
  EXPECT_FALSE(Has(page, "location.reload")) << "a file does not reload itself";
  EXPECT_EQ(roll.Count(), 1u);
  std::filesystem::remove_all(dir.parent_path());
}

// A directory cannot be made below a regular file, so Open fails and the error names the path it
// tried.
TEST_F(PaperFiles, UnwritableDirectoryIsRefusedAtOpen) {
  const std::filesystem::path base = Testing::MakeScratchDir("paper");
  const std::filesystem::path file = base / "a-file";
  std::ofstream(file) << "x";
  PaperRoll roll;
  std::string error;
  EXPECT_FALSE(roll.Open((file / "roll").string(), error));
  EXPECT_TRUE(Has(error, (file / "roll").string())) << error;
  std::filesystem::remove_all(base);
}

// An empty directory keeps the roll in memory only; the server is given port 0 and its real port
// is read back with GetPort.
TEST_F(PaperFiles, LiveRollServesNewestFirstAndRefusesAPortInUse) {
  PaperRoll roll;
  std::string error;
  ASSERT_TRUE(roll.Open("", error));
  PaperServer server(0, roll);
  ASSERT_TRUE(server.IsOK());
  ASSERT_TRUE(server.Run());
  // With nothing printed yet, /latest.txt answers 404 while / answers 200 with the empty-roll
  // message.
  EXPECT_EQ(Testing::HttpRequest(server.GetPort(), "GET", "/latest.txt", "", "").Status, 404);
  const Testing::HttpAnswer empty = Testing::HttpRequest(server.GetPort(), "GET", "/", "", "");
  EXPECT_EQ(empty.Status, 200);
  EXPECT_TRUE(Has(empty.Body,
                  "Todav\xC3\xAD"
                  "a no se imprimi\xC3\xB3 nada."));
  FiscalController c;
  // Each finished document goes straight onto the roll: the closed ticket as number 1 and the
  // cancelled one as number 2.
  c.SetPrinted([&](const PrintedDocument& d) { ASSERT_TRUE(roll.Add(d, error)) << error; });
  c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  c.Execute(RG3561::CMD_CERRAR_DOCUMENTO, {});
  c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  c.Execute(RG3561::CMD_CANCELAR, {});
  ASSERT_EQ(roll.Count(), 2u);
  const Testing::HttpAnswer page = Testing::HttpRequest(server.GetPort(), "GET", "/", "", "");
  EXPECT_EQ(page.Status, 200);
  EXPECT_TRUE(Has(page.ContentType, "text/html")) << page.ContentType;
  EXPECT_TRUE(Has(page.Body, "location.reload"));
  const std::size_t newest = page.Body.find(DocumentNumberText(2));
  const std::size_t oldest = page.Body.find(DocumentNumberText(1));
  ASSERT_NE(newest, std::string::npos);
  ASSERT_NE(oldest, std::string::npos);
  // Newest first: number 2 must appear in the page before number 1.
  EXPECT_LT(newest, oldest);
  EXPECT_TRUE(Has(page.Body, "tira cancelado"));
  const Testing::HttpAnswer latest =
      Testing::HttpRequest(server.GetPort(), "GET", "/latest.txt", "", "");
  EXPECT_EQ(latest.Status, 200);
  EXPECT_TRUE(Has(latest.Body, DocumentNumberText(2)));

  // A second server on the port the first still holds fails IsOK.
  PaperServer taken(server.GetPort(), roll);
  EXPECT_FALSE(taken.IsOK());
}

TEST(PaperOptions, OffByDefaultAndReadFromTheCommandLine) {
  struct Case {
    std::vector<const char*> Words;
    bool Ok;
    const char* Dir;
    bool Http;
    unsigned Port;
  };
  const Case cases[] = {
      {{}, true, "", false, 0},
      {{"--paper", "/tmp/rollo"}, true, "/tmp/rollo", false, 0},
      {{"--paper-http", "0"}, true, "", true, 0},
      {{"--paper-http", "18090", "--paper", "r"}, true, "r", true, 18090},
      {{"--paper-http", "70000"}, false, "", false, 0},
      {{"--paper-http", "x"}, false, "", false, 0},
      {{"--paper", ""}, false, "", false, 0},
      {{"--paper"}, false, "", false, 0},
  };
  // Only accepted command lines have their fields checked; 70000 is not a valid port, and an empty
  // or missing directory is refused.
  for (const Case& k : cases) {
    CommandLine cl;
    std::string error;
    EXPECT_EQ(ParseCommandLine(static_cast<int>(k.Words.size()), k.Words.data(), cl, error), k.Ok)
        << (k.Words.empty() ? "" : k.Words[0]);
    if (!k.Ok) continue;
    EXPECT_EQ(cl.PaperDir, k.Dir);
    EXPECT_EQ(cl.PaperHttp, k.Http);
    EXPECT_EQ(cl.PaperHttpPort, k.Port);
  }
}

}  // namespace
}  // namespace ZorbelEmulator
