// The recovery report written through the format-neutral writer, so that
// the command-line tool and the bridge give the same document.
#include <cstdio>

#include "vxp/argentina/code_table.h"
#include "vxp/open_document.h"
#include "vxp/zorbel.h"

namespace VXP::Recovery {

namespace {

namespace RG3561 = Argentina::RG3561;

// A code's name in Table, or its number when the table has none.
const char* CodeName(const RG3561::CodeTable& Table, std::uint32_t Code, char (&Buffer)[16]) {
  // When the table has a name, that name is returned; otherwise the code is printed in decimal
  // into the caller's buffer and the returned pointer refers to that buffer, so it must still be
  // alive when the value is written. Sixteen bytes hold any 32-bit code: ten digits and the
  // terminator.
  if (const char* name = RG3561::CodeToString(Table, Code, true)) return name;
  std::snprintf(Buffer, sizeof Buffer, "%u", static_cast<unsigned>(Code));
  return Buffer;
}

// Writes only "Leido" for an unread state, and the four detail fields only when Known is set. Any
// writer failure returns false at once and leaves the object open.
bool WriteState(VXB::GenericDataFormat::Writer& w, const char* Name, const DocumentState& s) {
  char type[16], state[16];
  if (!w.OpenObject(Name) || !w.NameValue("Leido", s.Known)) return false;
  if (s.Known &&
      (!w.NameValue("DocumentoAbierto", s.Open) || !w.NameValue("DocumentoFiscal", s.Fiscal) ||
       !w.NameValue("ComprobanteEnCurso",
                    CodeName(RG3561::AFIP::TiposComprobanteTable, s.Type, type)) ||
       !w.NameValue("EstadoInterno",
                    CodeName(RG3561::Vardex_Funcs::EstadosFiscalesTable, s.InternalState, state))))
    return false;
  return w.CloseObject();
}

bool WriteStep(VXB::GenericDataFormat::Writer& w, const Step& s) {
  const VXB::Byte command = s.Request.GetCommand();
  char code[8];
  // Five bytes are needed at most ("0xFF" and its terminator). For example, command byte 0x2A is
  // written as "0x2A".
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(command));
  if (!w.OpenObject("Paso") ||
      !w.NameValue("Comando", RG3561::ToStringOrCode(static_cast<RG3561::Comandos>(command))) ||
      !w.NameValue("Codigo", code) || !w.OpenArray("Campos"))
    return false;
  for (unsigned n = 0; n < s.Request.GetNumberOfFields(); ++n) {
    if (!w.ArrayElement(s.Request.GetField(n))) return false;
  }
  if (!w.CloseArray()) return false;
  // A step with no answer gets the error document built from its Failure. An answered one gets a
  // "Respuesta" object. Both paths close "Paso" as well.
  if (!s.Answered) return Zorbel::WriteLastError(w, nullptr, s.Failure, 0) && w.CloseObject();
  return w.OpenObject("Respuesta") &&
         Zorbel::WriteAnswer(w, nullptr, s.Answer, s.PrinterStatus, s.FiscalStatus, nullptr,
                             s.Busy) &&
         w.CloseObject() && w.CloseObject();
}

}  // namespace

// The keys are written in a fixed order: Resultado, Antes, Accion (only when a command was
// chosen), Despues, then Comandos. The first writer failure returns false and leaves the open
// objects unclosed.
bool WriteReport(VXB::GenericDataFormat::Writer& w, const Report& r) {
  if (!w.OpenObject("RecuperarDocumento") || !w.NameValue("Resultado", ToString(r.Result)) ||
      !WriteState(w, "Antes", r.Before))
    return false;
  if (r.Action.Act &&
      (!w.OpenObject("Accion") || !w.NameValue("Comando", RG3561::ToString(r.Action.Command)) ||
       !w.NameValue("Anula", r.Action.Cancels) || !w.CloseObject()))
    return false;
  if (!WriteState(w, "Despues", r.After) || !w.OpenArray("Comandos")) return false;
  for (const Step& s : r.Steps) {
    if (!WriteStep(w, s)) return false;
  }
  return w.CloseArray() && w.CloseObject();
}

}  // namespace VXP::Recovery
