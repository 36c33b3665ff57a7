// The recovery of a document left open: the decision tables against the
// catalogue and against the emulated controller, the reading of the status
// answer, the procedure over a runner (the emulated controller behind it,
// with faults put in front), and its report as JSON.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vxb/common/format/generic_json.h"
#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/error.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/open_document.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/fiscal_controller.h"

namespace VXP::Recovery {
namespace {

namespace RG3561 = Argentina::RG3561;

// Runs every command on an emulated controller; Fault may stand in for it.
class ControllerRunner : public CommandRunner {
 public:
  // Returns true when it filled Out itself.
  std::function<bool(Step&)> Fault;
  // Emulated controller that answers every request Fault does not fill. Tests also drive it
  // directly through Execute, for example to leave a document open before Recover starts.
  ZorbelEmulator::FiscalController Controller;
  // The command byte of each request, in the order it reached Run, including requests that Fault
  // answered. Tests compare it with the exact sequence Recover should send.
  std::vector<unsigned> Sent;

  // The command is recorded before Fault is consulted, so a faulted step still shows in Sent. When
  // Fault returns true, Out stays as Fault left it and the controller never sees the request.
  // Otherwise the request fields are copied out as strings and executed, and the reply is copied
  // back into Out: its fields and both status words.
  void Run(Step& Out) override {
    Sent.push_back(Out.Request.GetCommand());
    if (Fault && Fault(Out)) return;
    ZorbelEmulator::FieldList fields;
    for (unsigned n = 0; n < Out.Request.GetNumberOfFields(); ++n)
      fields.emplace_back(Out.Request.GetField(n));
    const ZorbelEmulator::Reply r = Controller.Execute(Out.Request.GetCommand(), fields);
    Out.Answered = true;
    // Reassigning Answer drops any fields already in it and gives it the request's command byte
    // before the reply's fields are appended.
    Out.Answer = VardexDataContainer(Out.Request.GetCommand());
    for (const std::string& f : r.Fields) Out.Answer.AddField("%s", f.c_str());
    Out.PrinterStatus = r.PrinterStatus;
    Out.FiscalStatus = r.FiscalStatus;
  }
};

// Widens the enumerators to unsigned so an expected list compares directly with Sent.
std::vector<unsigned> Commands(std::initializer_list<RG3561::Comandos> list) {
  return std::vector<unsigned>(list.begin(), list.end());
}

// Writes the report through the generic token writer into a string sink and returns the text. A
// failed write is flagged by EXPECT_TRUE, so the test goes on with whatever text was produced.
std::string Json(const Report& r) {
  VXB::Driver::StringSink sink;
  VXB::JSON::Writer json(&sink);
  VXB::GenericDataFormat::JSON::Writer tokens(&json);
  tokens.Reset();
  EXPECT_TRUE(WriteReport(tokens, r));
  return sink.Text();
}

class Recovery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
  }
};

// The rule tables must follow the catalogue one-to-one and in the same order. There is one
// DocumentRule for each nonzero document-type code (code 0 has no rule, so FindDocumentRule(0) is
// null) and one StateRule for each fiscal state. FindDocumentRule must return the address of the
// table element itself.
TEST_F(Recovery, EveryDocumentTypeHasOneRuleAndEveryStateOne) {
  std::vector<std::uint32_t> types, states;
  for (const RG3561::CodeEntry& e : RG3561::AFIP::TiposComprobanteTable.Codes)
    if (e.Value != 0) types.push_back(e.Value);
  for (const RG3561::CodeEntry& e : RG3561::Vardex_Funcs::EstadosFiscalesTable.Codes)
    states.push_back(e.Value);
  ASSERT_EQ(DocumentRules().size(), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    const DocumentRule& d = DocumentRules()[i];
    EXPECT_EQ(static_cast<std::uint32_t>(d.Type), types[i]);
    EXPECT_EQ(FindDocumentRule(types[i]), &d);
    // Cancelar voids exactly the fiscal documents; the others are closed.
    EXPECT_EQ(d.Cancellable, d.Fiscal) << types[i];
    // The ending command follows Cancellable alone: Cancelar for cancellable types,
    // CerrarDocumento for the rest.
    EXPECT_EQ(d.Ends, d.Cancellable ? RG3561::CMD_CANCELAR : RG3561::CMD_CERRAR_DOCUMENTO);
  }
  ASSERT_EQ(StateRules().size(), states.size());
  for (std::size_t i = 0; i < states.size(); ++i)
    EXPECT_EQ(static_cast<std::uint32_t>(StateRules()[i].State), states[i]);
  EXPECT_EQ(FindDocumentRule(0), nullptr);
  EXPECT_EQ(FindStateRule(99), nullptr);
}

// Each rule gets a fresh emulated controller, so a document left open by one type cannot affect
// the next. These tests read bit 0x8000 of the fiscal status word as refusal. The open must be
// accepted, a non-cancellable type must see Cancelar refused, and the rule's own ending command
// must be accepted and leave no document open.
TEST_F(Recovery, TheControllerEndsEveryTypeWithItsRulesCommand) {
  for (const DocumentRule& d : DocumentRules()) {
    const std::string code = std::to_string(static_cast<unsigned>(d.Type));
    SCOPED_TRACE(code);
    ZorbelEmulator::FiscalController c;
    ASSERT_EQ(c.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {code}).FiscalStatus & 0x8000, 0);
    if (!d.Cancellable)
      EXPECT_NE(c.Execute(RG3561::CMD_CANCELAR, {}).FiscalStatus & 0x8000, 0) << "refused";
    EXPECT_EQ(c.Execute(d.Ends, {}).FiscalStatus & 0x8000, 0);
    EXPECT_FALSE(c.DocumentOpen());
  }
}

TEST_F(Recovery, StatusAnswerSaysWhatIsOpen) {
  struct Case {
    std::uint16_t Fiscal;
    std::vector<const char*> Fields;  // EstadoAuxiliar, EstadoInterno, ComprobanteEnCurso, ...
    bool Open, IsFiscal;
    std::uint32_t Type, State;
    RG3561::Comandos Ends;  // when open
  };
  // Worked row: fiscal word 0x3200 with fields "0000","4","83" gives type 83 from the third field
  // and state 4 from the second. Open and Fiscal are both true, and the document is ended with
  // Cancelar.
  const Case cases[] = {
      {0x0200, {"0000", "3", "0"}, false, false, 0, 3, RG3561::CMD_CANCELAR},
      {0x3200, {"0000", "4", "83"}, true, true, 83, 4, RG3561::CMD_CANCELAR},
      {0x2200, {"0000", "12", "910"}, true, false, 910, 12, RG3561::CMD_CERRAR_DOCUMENTO},
      // The word alone: an unknown type is ended by the word's fiscal bit.
      {0x3200, {}, true, true, 0, 0, RG3561::CMD_CANCELAR},
      {0x2200, {"0000", "x", "777"}, true, false, 0, 0, RG3561::CMD_CERRAR_DOCUMENTO},
      // The state alone: paying means a fiscal document is open.
      {0x0200, {"0000", "6", "0"}, true, true, 0, 6, RG3561::CMD_CANCELAR},
      // The type's row decides the command over the word.
      {0x2200, {"0000", "4", "1"}, true, true, 1, 4, RG3561::CMD_CANCELAR},
  };
  for (const Case& k : cases) {
    VardexDataContainer answer(RG3561::CMD_CONSULTAR_ESTADO);
    for (const char* f : k.Fields) answer.AddField("%s", f);
    // Every row, even one with no fields or a non-numeric state, must come out Known. Only a
    // default DocumentState is not Known.
    const DocumentState s = ReadState(answer, k.Fiscal);
    SCOPED_TRACE(std::to_string(k.Fiscal) + " " + std::to_string(k.Type));
    EXPECT_TRUE(s.Known);
    EXPECT_EQ(s.Open, k.Open);
    EXPECT_EQ(s.Fiscal, k.IsFiscal);
    EXPECT_EQ(s.Type, k.Type);
    EXPECT_EQ(s.InternalState, k.State);
    // Decide acts exactly when the state is Open, and Cancels holds exactly when the chosen
    // command is Cancelar.
    const Decision d = Decide(s);
    EXPECT_EQ(d.Act, k.Open);
    if (k.Open) {
      EXPECT_EQ(d.Command, k.Ends);
      EXPECT_EQ(d.Cancels, k.Ends == RG3561::CMD_CANCELAR);
    }
  }
  EXPECT_FALSE(Decide(DocumentState{}).Act) << "nothing read, nothing sent";
}

// With nothing open, Recover makes one step, the status query, and counts the run as recovered
// without acting.
TEST_F(Recovery, NothingOpenSendsOnlyTheStatusQuery) {
  ControllerRunner runner;
  const Report r = Recover(runner);
  EXPECT_EQ(runner.Sent, Commands({RG3561::CMD_CONSULTAR_ESTADO}));
  EXPECT_EQ(r.Result, Outcome::NOTHING_OPEN);
  EXPECT_TRUE(r.Recovered());
  EXPECT_FALSE(r.Action.Act);
  EXPECT_EQ(r.Steps.size(), 1u);
}

// A document is opened and an item printed directly on the controller, outside Recover. Recover
// must then send the status query, the rule's ending command and a second status query that finds
// the document closed. Types are accepted both as a code ("83") and by name.
TEST_F(Recovery, OpenTicketIsCancelledAndNonFiscalDocumentClosed) {
  struct Case {
    const char* Type;
    RG3561::Comandos Ends;
    Outcome Result;
  };
  for (const Case& k : {Case{"83", RG3561::CMD_CANCELAR, Outcome::CANCELLED},
                        Case{"FacturaB", RG3561::CMD_CANCELAR, Outcome::CANCELLED},
                        Case{"Generico", RG3561::CMD_CERRAR_DOCUMENTO, Outcome::CLOSED}}) {
    SCOPED_TRACE(k.Type);
    ControllerRunner runner;
    runner.Controller.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {k.Type});
    runner.Controller.Execute(RG3561::CMD_IMPRIMIR_ITEM, {"Pan", "1", "2", "7", "21", "M"});
    const Report r = Recover(runner);
    EXPECT_EQ(runner.Sent,
              Commands({RG3561::CMD_CONSULTAR_ESTADO, k.Ends, RG3561::CMD_CONSULTAR_ESTADO}));
    EXPECT_EQ(r.Result, k.Result);
    EXPECT_TRUE(r.Before.Open);
    EXPECT_FALSE(r.After.Open);
    EXPECT_FALSE(runner.Controller.DocumentOpen());
    // LastPrinted().Cancelled tells a voided document apart from one that was closed.
    EXPECT_EQ(runner.Controller.LastPrinted().Cancelled, k.Result == Outcome::CANCELLED);
  }
}

// Each case starts with a type 83 document open, which Recover would otherwise cancel. Sent shows
// where the procedure stopped, and no fault may count as recovered.
TEST_F(Recovery, FaultsEndTheProcedureAndSayWhy) {
  const auto fiscal_open = [](ControllerRunner& r) {
    r.Controller.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  };
  struct Case {
    const char* Name;
    std::function<bool(Step&)> Fault;
    std::vector<unsigned> Sent;
    Outcome Result;
  };
  // Builds a Fault that lets other commands reach the controller. For the given command it marks
  // the step unanswered and keeps PROTOCOL_MAX_RETRIES as the step's Failure.
  const auto no_answer_to = [](unsigned command) {
    return [command](Step& s) {
      if (s.Request.GetCommand() != command) return false;
      VXB::Error::SetWithContext(VXP::Error::PROTOCOL_MAX_RETRIES, "SendCommand");
      s.Answered = false;
      s.Failure = VXB::Error::GetCurrent();
      return true;
    };
  };
  const std::vector<Case> cases = {
      {"status unanswered", no_answer_to(RG3561::CMD_CONSULTAR_ESTADO),
       Commands({RG3561::CMD_CONSULTAR_ESTADO}), Outcome::NO_ANSWER},
      {"cancel unanswered", no_answer_to(RG3561::CMD_CANCELAR),
       Commands({RG3561::CMD_CONSULTAR_ESTADO, RG3561::CMD_CANCELAR}), Outcome::NO_ANSWER},
      {"busy",
       [](Step& s) {
         // Every command, the first status query included, is answered with busy command 0xA1, so
         // Recover stops at once with BUSY.
         s.Answered = s.Busy = true;
         s.Answer = VardexDataContainer(0xA1);
         s.PrinterStatus = 0x0001;
         return true;
       },
       Commands({RG3561::CMD_CONSULTAR_ESTADO}), Outcome::BUSY},
      {"cancel refused",
       [](Step& s) {
         if (s.Request.GetCommand() != RG3561::CMD_CANCELAR) return false;
         s.Answered = true;
         s.Answer = VardexDataContainer(RG3561::CMD_CANCELAR);
         // Cancelar answered with bit 0x8000 set in the fiscal word. Recover then asks for the
         // last error and reads the status again before reporting REFUSED.
         s.FiscalStatus = 0x3200 | 0x0020 | 0x8000;
         return true;
       },
       Commands({RG3561::CMD_CONSULTAR_ESTADO, RG3561::CMD_CANCELAR,
                 RG3561::CMD_CONSULTAR_ULTIMO_ERROR, RG3561::CMD_CONSULTAR_ESTADO}),
       Outcome::REFUSED},
      {"cancel ignored",
       [](Step& s) {
         if (s.Request.GetCommand() != RG3561::CMD_CANCELAR) return false;
         s.Answered = true;
         s.Answer = VardexDataContainer(RG3561::CMD_CANCELAR);
         // Cancelar appears accepted, but the emulator never ran it. The follow-up query still
         // finds the document open, so the outcome is STILL_OPEN.
         s.FiscalStatus = 0x3200;
         return true;
       },
       Commands({RG3561::CMD_CONSULTAR_ESTADO, RG3561::CMD_CANCELAR, RG3561::CMD_CONSULTAR_ESTADO}),
       Outcome::STILL_OPEN},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    ControllerRunner runner;
    fiscal_open(runner);
    runner.Fault = k.Fault;
    const Report r = Recover(runner);
    EXPECT_EQ(runner.Sent, k.Sent);
    EXPECT_EQ(r.Result, k.Result);
    EXPECT_FALSE(r.Recovered());
  }
}

TEST_F(Recovery, ReportListsEachCommandItsAnswerAndTheStates) {
  ControllerRunner runner;
  runner.Controller.Execute(RG3561::CMD_ABRIR_DOCUMENTO, {"83"});
  Report r = Recover(runner);
  // The report's root is RecuperarDocumento. It holds the outcome, the states before and after,
  // the action, and one entry per command with its name, its hex code and the answer nested under
  // the command's name.
  nlohmann::json j = nlohmann::json::parse(Json(r))["RecuperarDocumento"];
  EXPECT_EQ(j["Resultado"], "DocumentoCancelado");
  EXPECT_EQ(j["Antes"]["DocumentoAbierto"], true);
  EXPECT_EQ(j["Antes"]["DocumentoFiscal"], true);
  EXPECT_EQ(j["Antes"]["ComprobanteEnCurso"], "Tique");
  EXPECT_EQ(j["Antes"]["EstadoInterno"], "VendiendoItems");
  EXPECT_EQ(j["Accion"]["Comando"], "Cancelar");
  EXPECT_EQ(j["Accion"]["Anula"], true);
  EXPECT_EQ(j["Despues"]["DocumentoAbierto"], false);
  ASSERT_EQ(j["Comandos"].size(), 3u);
  const char* names[] = {"ConsultarEstado", "Cancelar", "ConsultarEstado"};
  const char* codes[] = {"0x2A", "0x98", "0x2A"};
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(j["Comandos"][i]["Comando"], names[i]);
    EXPECT_EQ(j["Comandos"][i]["Codigo"], codes[i]);
    EXPECT_TRUE(j["Comandos"][i]["Respuesta"].contains(names[i])) << j["Comandos"][i].dump();
  }
  const auto fiscal = j["Comandos"][0]["Respuesta"]["ConsultarEstado"]["Estado"]["Fiscal"];
  // Status bits appear in the answer by name, so an open document shows DocumentoAbierto in the
  // fiscal list.
  EXPECT_NE(std::find(fiscal.begin(), fiscal.end(), "DocumentoAbierto"), fiscal.end());

  // A command without an answer shows the error instead.
  ControllerRunner silent;
  // No command is ever answered, so the first query fails. The report then shows Leido false, has
  // no Accion, and gives the error identifier where the answer would be.
  silent.Fault = [](Step& s) {
    VXB::Error::SetWithContext(VXP::Error::PROTOCOL_MAX_RETRIES, "SendCommand");
    s.Failure = VXB::Error::GetCurrent();
    return true;
  };
  j = nlohmann::json::parse(Json(Recover(silent)))["RecuperarDocumento"];
  EXPECT_EQ(j["Resultado"], "SinRespuesta");
  EXPECT_EQ(j["Antes"]["Leido"], false);
  EXPECT_FALSE(j.contains("Accion"));
  EXPECT_EQ(j["Comandos"][0]["Error"]["Identificador"], "PROTOCOL_MAX_RETRIES");
}

}  // namespace
}  // namespace VXP::Recovery
