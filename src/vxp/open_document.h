// A controller left with a document open (the till stopped between an item
// and the payment, a cable pulled) refuses the next sale. This is the
// procedure that gets it back, for a technician's tool and for the bridge
// alike: ask the status; when a document is open, send the one command
// that ends it by its type (Cancelar voids a fiscal document,
// CerrarDocumento closes a non-fiscal one); ask the status again; and
// report every command sent, its answer and the state before and after.
//
// The decision is data: one row per document type of the catalogue's
// TiposComprobante (fiscal or not, whether Cancelar voids it, the command
// that ends it) and one row per internal state of EstadosFiscales (whether
// a document is in progress in it). The status answer's fiscal word
// (DocumentoAbierto, DocumentoFiscalAbierto) and its fields EstadoInterno
// and ComprobanteEnCurso are read through the catalogue's answer layout.
//
// The procedure runs over an abstract CommandRunner, so the same code runs
// over the packet protocol in zorbel-cli and inside the bridge. It never
// sends a second ending command: a refused one is followed by
// ConsultarUltimoError (the controller's reason) and the last status query.
//
// Thread safety: the tables are constant; Recover uses only its runner and
// the calling thread's error record; WriteReport only its writer.
#ifndef VXP_OPEN_DOCUMENT_H_
#define VXP_OPEN_DOCUMENT_H_

#include <cstdint>
#include <span>
#include <vector>

#include "vxb/common/format/generic_data_format.h"
#include "vxb/common/runtime/error.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/argentina/enums_comandos_fiscales_rg3561.h"
#include "vxp/vardex_data_container.h"

namespace VXP::Recovery {

// What ends a document of one type when it is found open.
struct DocumentRule {
  Argentina::RG3561::AFIP::TiposComprobante Type;
  bool Fiscal;       // kept in the fiscal memory
  bool Cancellable;  // Cancelar voids it
  Argentina::RG3561::Comandos Ends;
};

// Whether a document is in progress in one internal state.
struct StateRule {
  Argentina::RG3561::Vardex_Funcs::EstadosFiscales State;
  bool InDocument;
  bool Fiscal;  // the document in progress in it is a fiscal one
};

// Every document type except NoDocumento, in ascending code order.
std::span<const DocumentRule> DocumentRules();
// Every internal state, in ascending code order.
std::span<const StateRule> StateRules();
// The row of a type or a state; null when the table has none.
const DocumentRule* FindDocumentRule(std::uint32_t Type);
const StateRule* FindStateRule(std::uint32_t State);

// What one status answer says about the document in progress.
struct DocumentState {
  bool Known = false;  // read from a status answer
  bool Open = false;
  bool Fiscal = false;
  std::uint32_t Type = 0;           // ComprobanteEnCurso; 0 when none or unreadable
  std::uint32_t InternalState = 0;  // EstadoInterno; 0 (Desconocido) when unreadable
};

// Reads a ConsultarEstado answer and its fiscal status word. A document is
// open when the word says DocumentoAbierto or the internal state is one in
// a document; it is fiscal when the word says DocumentoFiscalAbierto, or
// when its type's row or its state's row says so.
DocumentState ReadState(const VardexDataContainer& StatusAnswer, std::uint16_t FiscalStatus);

// The command that ends the document in progress.
struct Decision {
  bool Act = false;  // false: nothing is open, nothing is sent
  Argentina::RG3561::Comandos Command = Argentina::RG3561::CMD_CANCELAR;
  bool Cancels = false;  // Command voids the document (false: it closes it)
};

// By the type's row when the type is known; else a fiscal document is
// cancelled and any other closed.
Decision Decide(const DocumentState& State);

// One command and what came back.
struct Step {
  VardexDataContainer Request{0};
  bool Answered = false;  // false: Failure says why
  bool Busy = false;      // answered with the busy-state answer
  VardexDataContainer Answer{0};
  std::uint16_t PrinterStatus = 0;
  std::uint16_t FiscalStatus = 0;
  VXB::Error::ErrInfo Failure;

  // Answered with ErrorEjecucion in the fiscal word.
  bool Refused() const;
};

// Runs one command at a time against the controller.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Sends Out.Request and fills the rest of Out: the answer and its status
  // words, or Answered false with the thread's error record in Failure.
  virtual void Run(Step& Out) = 0;
};

enum class Outcome : unsigned {
  NOTHING_OPEN,  // the status query only
  CANCELLED,     // the document was voided
  CLOSED,        // the document was closed
  REFUSED,       // the controller refused the ending command
  STILL_OPEN,    // accepted, yet a document is still open
  BUSY,          // a status query got the busy-state answer
  NO_ANSWER,     // a command got no answer
};

// "NadaAbierto", "DocumentoCancelado", "DocumentoCerrado",
// "ComandoRechazado", "DocumentoSigueAbierto", "ControladorOcupado",
// "SinRespuesta".
const char* ToString(Outcome o);

struct Report {
  std::vector<Step> Steps;  // in the order sent
  DocumentState Before;
  Decision Action;
  DocumentState After;  // as Before when nothing was sent after the first query
  Outcome Result = Outcome::NO_ANSWER;

  // The document is gone or was never there.
  bool Recovered() const {
    return Result == Outcome::NOTHING_OPEN || Result == Outcome::CANCELLED ||
           Result == Outcome::CLOSED;
  }
};

// The procedure: ConsultarEstado; when a document is open, the command
// Decide gives, then (when it was refused) ConsultarUltimoError, then
// ConsultarEstado again. A status query without an answer, or answered
// busy, ends it there.
Report Recover(CommandRunner& Runner);

// The report as the object "RecuperarDocumento": "Resultado", "Antes",
// "Accion" (when a command was chosen), "Despues", and the array "Comandos"
// of objects "Paso", each with the command's name, its code, its fields and
// its answer document (or error document) as the bridge writes them.
bool WriteReport(VXB::GenericDataFormat::Writer& w, const Report& r);

}  // namespace VXP::Recovery

#endif  // VXP_OPEN_DOCUMENT_H_
