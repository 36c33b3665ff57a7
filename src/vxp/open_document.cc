/*
 * Recovers a fiscal controller left with a document open. Recover asks for the status through the
 * CommandRunner, ReadState turns that answer and its fiscal status word into a DocumentState, and
 * Decide picks Cancelar or CerrarDocumento from the document table, or from whether the document
 * is fiscal. Recover then sends that command, asks for the last error if the command was refused,
 * and asks for the status again to choose the Outcome. Every command sent is kept, in sending
 * order, as a Step of the Report.
 */
#include "vxp/open_document.h"

#include <algorithm>
#include <cstdio>

#include "vxp/argentina/bits_comandos_fiscales_rg3561.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/argentina/code_table.h"
#include "vxp/zorbel.h"

namespace VXP::Recovery {

namespace {

namespace RG3561 = Argentina::RG3561;
using T = RG3561::AFIP::TiposComprobante;
using S = RG3561::Vardex_Funcs::EstadosFiscales;
using Fiscal = RG3561::Estado::Fiscal;

constexpr RG3561::Comandos CANCEL = RG3561::CMD_CANCELAR;
constexpr RG3561::Comandos CLOSE = RG3561::CMD_CERRAR_DOCUMENTO;

// Fiscal documents (invoices, debit and credit notes, receipts, tickets)
// are voided with Cancelar; the non-fiscal homologated ones (delivery
// notes, the 900 codes, reports) have nothing to void and are closed.
constexpr DocumentRule kDocuments[] = {
    {T::FACTURA_A, true, true, CANCEL},
    {T::NOTA_DE_DEBITO_A, true, true, CANCEL},
    {T::NOTA_DE_CREDITO_A, true, true, CANCEL},
    {T::RECIBO_A, true, true, CANCEL},
    {T::FACTURA_B, true, true, CANCEL},
    {T::NOTA_DE_DEBITO_B, true, true, CANCEL},
    {T::NOTA_DE_CREDITO_B, true, true, CANCEL},
    {T::RECIBO_B, true, true, CANCEL},
    {T::FACTURA_C, true, true, CANCEL},
    {T::NOTA_DE_DEBITO_C, true, true, CANCEL},
    {T::NOTA_DE_CREDITO_C, true, true, CANCEL},
    {T::RECIBO_C, true, true, CANCEL},
    {T::FACTURA_M, true, true, CANCEL},
    {T::NOTA_DE_DEBITO_M, true, true, CANCEL},
    {T::NOTA_DE_CREDITO_M, true, true, CANCEL},
    {T::RECIBO_M, true, true, CANCEL},
    {T::INFORME_DIARIO_DE_CIERRE, false, false, CLOSE},
    {T::TIQUE_FACTURA_A, true, true, CANCEL},
    {T::TIQUE_FACTURA_B, true, true, CANCEL},
    {T::TIQUE, true, true, CANCEL},
    {T::REMITO_R, false, false, CLOSE},
    {T::TIQUE_NOTA_CREDITO, true, true, CANCEL},
    {T::TIQUE_FACTURA_C, true, true, CANCEL},
    {T::TIQUE_NOTA_CREDITO_A, true, true, CANCEL},
    {T::TIQUE_NOTA_CREDITO_B, true, true, CANCEL},
    {T::TIQUE_NOTA_CREDITO_C, true, true, CANCEL},
    {T::TIQUE_NOTA_DEBITO_A, true, true, CANCEL},
    {T::TIQUE_NOTA_DEBITO_B, true, true, CANCEL},
    {T::TIQUE_NOTA_DEBITO_C, true, true, CANCEL},
    {T::TIQUE_FACTURA_M, true, true, CANCEL},
    {T::TIQUE_NOTA_CREDITO_M, true, true, CANCEL},
    {T::TIQUE_NOTA_DEBITO_M, true, true, CANCEL},
    {T::REMITO_X, false, false, CLOSE},
    {T::RECIBO_X, false, false, CLOSE},
    {T::PRESUPUESTO_X, false, false, CLOSE},
    {T::INFORME_DE_AUDITORIA, false, false, CLOSE},
    {T::REPORTE_RESUMEN_TOTALES, false, false, CLOSE},
    {T::COMPROBANTE_DONACION, false, false, CLOSE},
    {T::REPORTES_DUPLICADOS_A, false, false, CLOSE},
    {T::REPORTE_CTD, false, false, CLOSE},
    {T::GENERICO, false, false, CLOSE},
    {T::MENSAJE_CF, false, false, CLOSE},
    {T::ESTADISTICA_DE_VENTA_HORARIA_Y_POR_RUBRO, false, false, CLOSE},
    {T::DETALLE_DE_VENTAS, false, false, CLOSE},
    {T::CAMBIO_FECHA_HORA, false, false, CLOSE},
    {T::CAMBIO_CATEGORIZACION_IVA, false, false, CLOSE},
    {T::CAMBIO_INSCRIPCION_ING_BRUTOS, false, false, CLOSE},
    {T::PRUEBA_PERIFERICOS, false, false, CLOSE},
};

// Internal states as DocumentRule-like entries: ReadState reads an entry's InDocument flag as "a
// document is open" even when the status word's open bit is clear, and its Fiscal flag as "that
// document is fiscal".
constexpr StateRule kStates[] = {
    {S::DESCONOCIDO, false, false},
    {S::NO_INICIALIZADO, false, false},
    {S::INICIO_JORNADA_FISCAL, false, false},
    {S::EN_JORNADA_FISCAL, false, false},
    {S::VENDIENDO_ITEMS, true, true},
    {S::IMPRIMIENDO_TEXTO_FISCAL, true, true},
    {S::PAGANDO, true, true},
    {S::INGRESANDO_OTROS_TRIBUTOS, true, true},
    {S::REALIZANDO_OPERACION_AJUSTE, true, true},
    {S::REALIZANDO_OPERACION_GLOBAL_IVA, true, true},
    {S::REALIZANDO_OPERACION_ANTICIPO, true, true},
    {S::IMPRIMIENDO_LINEAS_RECIBO, true, true},
    {S::IMPRIMIENDO_TEXTO_NO_FISCAL, true, false},
    {S::CINTA_AUDITORIA_CASI_LLENA, false, false},
    {S::CINTA_AUDITORIA_LLENA, false, false},
    {S::CONTROLADOR_FISCAL_ESPERANDO_BAJA, false, false},
    {S::CONTROLADOR_FISCAL_DADO_DE_BAJA, false, false},
    {S::CONTROLADOR_FISCAL_BLOQUEADO, false, false},
};

// Field Name of the status answer read as a code of Table; false when the
// answer has no such field or its text is no code.
bool StatusCode(const VardexDataContainer& Answer, const char* Name, const RG3561::CodeTable& Table,
                std::uint32_t& Code) {
  // The catalogue gives the field's position in ConsultarEstado's answer. Checking it against the
  // answer's field count keeps a short answer from being read past its end.
  unsigned n = 0;
  if (!RG3561::FindAnswerField(RG3561::CMD_CONSULTAR_ESTADO, nullptr, Name, n) ||
      n >= Answer.GetNumberOfFields())
    return false;
  return RG3561::CodeFromString(Table, Answer.GetField(n), Code);
}

// Builds a command with no fields, runs it, and stores a copy in the report whether or not it was
// answered, so Steps lists every command sent, in order.
Step Send(CommandRunner& Runner, RG3561::Comandos Command, Report& r) {
  Step s;
  s.Request = VardexDataContainer(static_cast<VXB::Byte>(Command));
  s.Request.SetEncoding(VXB::ASCII::CP437);
  Runner.Run(s);
  r.Steps.push_back(s);
  return s;
}

// ConsultarEstado; false, with the result set, when it tells nothing.
bool AskStatus(CommandRunner& Runner, Report& r, DocumentState& State) {
  const Step s = Send(Runner, RG3561::CMD_CONSULTAR_ESTADO, r);
  // A missing answer is checked before the busy flag, so an unanswered step always reads as
  // NO_ANSWER.
  if (!s.Answered) {
    r.Result = Outcome::NO_ANSWER;
    return false;
  }
  if (s.Busy) {
    r.Result = Outcome::BUSY;
    return false;
  }
  // The state is set only on success, so a failed ask leaves the caller's DocumentState untouched.
  State = ReadState(s.Answer, s.FiscalStatus);
  return true;
}

}  // namespace

std::span<const DocumentRule> DocumentRules() { return kDocuments; }
std::span<const StateRule> StateRules() { return kStates; }

const DocumentRule* FindDocumentRule(std::uint32_t Type) {
  const auto* it = std::find_if(
      std::begin(kDocuments), std::end(kDocuments),
      [Type](const DocumentRule& d) { return static_cast<std::uint32_t>(d.Type) == Type; });
  return it == std::end(kDocuments) ? nullptr : it;
}

const StateRule* FindStateRule(std::uint32_t State) {
  const auto* it = std::find_if(
      std::begin(kStates), std::end(kStates),
      [State](const StateRule& s) { return static_cast<std::uint32_t>(s.State) == State; });
  return it == std::end(kStates) ? nullptr : it;
}

// Known is always true here. A field that is missing or unreadable leaves Type or InternalState as
// a fresh DocumentState holds them, and then neither table is matched through it.
DocumentState ReadState(const VardexDataContainer& StatusAnswer, std::uint16_t FiscalStatus) {
  DocumentState d;
  d.Known = true;
  const Fiscal word(FiscalStatus);
  StatusCode(StatusAnswer, "ComprobanteEnCurso", RG3561::AFIP::TiposComprobanteTable, d.Type);
  StatusCode(StatusAnswer, "EstadoInterno", RG3561::Vardex_Funcs::EstadosFiscalesTable,
             d.InternalState);
  const StateRule* state = FindStateRule(d.InternalState);
  const DocumentRule* type = FindDocumentRule(d.Type);
  // Example: a status word without the open bit, but the internal state VENDIENDO_ITEMS, still
  // gives Open true. With the open bit set and neither type nor state in the tables, Fiscal
  // follows the fiscal-open bit alone.
  d.Open = word.Test(Fiscal::BIT_DOCUMENTO_ABIERTO) || (state != nullptr && state->InDocument);
  // Fiscal is only ever true together with Open.
  d.Fiscal = d.Open && (word.Test(Fiscal::BIT_DOCUMENTO_FISCAL_ABIERTO) ||
                        (type != nullptr && type->Fiscal) ||
                        (state != nullptr && state->InDocument && state->Fiscal));
  return d;
}

Decision Decide(const DocumentState& State) {
  Decision d;
  // An unknown or closed document gets the default Decision, which Recover reads as nothing to do.
  if (!State.Known || !State.Open) return d;
  d.Act = true;
  // A type found in the table decides the command and whether it cancels, whatever State.Fiscal
  // says.
  if (const DocumentRule* rule = FindDocumentRule(State.Type)) {
    d.Command = rule->Ends;
    d.Cancels = rule->Cancellable;
    return d;
  }
  // For an unlisted type, a fiscal document is cancelled and any other is closed.
  d.Cancels = State.Fiscal;
  d.Command = State.Fiscal ? CANCEL : CLOSE;
  return d;
}

bool Step::Refused() const {
  // The execution-error bit counts only in an answer that arrived and was not busy.
  return Answered && !Busy && Fiscal(FiscalStatus).Test(Fiscal::BIT_ERROR_EJECUCION);
}

const char* ToString(Outcome o) {
  switch (o) {
    case Outcome::NOTHING_OPEN:
      return "NadaAbierto";
    case Outcome::CANCELLED:
      return "DocumentoCancelado";
    case Outcome::CLOSED:
      return "DocumentoCerrado";
    case Outcome::REFUSED:
      return "ComandoRechazado";
    case Outcome::STILL_OPEN:
      return "DocumentoSigueAbierto";
    case Outcome::BUSY:
      return "ControladorOcupado";
    case Outcome::NO_ANSWER:
      return "SinRespuesta";
  }
  // Reached only for a value outside the enumeration.
  return "SinRespuesta";
}

Report Recover(CommandRunner& Runner) {
  Report r;
  if (!AskStatus(Runner, r, r.Before)) return r;
  // After starts as a copy of Before, so a report that stops early still carries the state last
  // known.
  r.After = r.Before;
  r.Action = Decide(r.Before);
  if (!r.Action.Act) {
    r.Result = Outcome::NOTHING_OPEN;
    return r;
  }
  const Step ending = Send(Runner, r.Action.Command, r);
  // Without an answer to the ending command, no second status is asked and After stays as Before.
  if (!ending.Answered) {
    r.Result = Outcome::NO_ANSWER;
    return r;
  }
  const bool refused = ending.Refused();
  // The controller's own reason, for the technician.
  if (refused) Send(Runner, RG3561::CMD_CONSULTAR_ULTIMO_ERROR, r);
  // The status is asked again even after a refusal. If that second ask fails, its NO_ANSWER or
  // BUSY becomes the result.
  if (!AskStatus(Runner, r, r.After)) return r;
  // A refusal wins over whatever the second status shows.
  if (refused) {
    r.Result = Outcome::REFUSED;
  } else if (r.After.Open) {
    r.Result = Outcome::STILL_OPEN;
  } else {
    // The result follows the chosen command: Cancels gives CANCELLED, otherwise CLOSED.
    r.Result = r.Action.Cancels ? Outcome::CANCELLED : Outcome::CLOSED;
  }
  return r;
}

}  // namespace VXP::Recovery
