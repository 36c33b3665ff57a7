/*
 * Executes controller commands against an in-memory fiscal state and returns each reply with the
 * printer and fiscal status words. Execute counts the call and hands it to Dispatch, which routes
 * by command byte to a handler. Each handler checks the state (day_open_, doc_open_, doc_fiscal_,
 * doc_paid_), parses its fields, and updates the document's items and VAT, the day totals and the
 * last number per document type. It also feeds paper_ and finally calls Answer, so the status
 * words reflect the state after the change. Amounts are kept as integer cents from parsing to
 * output. Refusals go through Refuse, which keeps the error for a later last-error query and shows
 * the error bits in that one reply only.
 */
#include "zorbel_emulator/fiscal_controller.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/tool_support.h"
#include "vxb/common/base/datetime.h"
#include "vxb/common/runtime/system.h"
#include "vxp/argentina/bits_comandos_fiscales_rg3561.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/argentina/code_table.h"
#include "vxp/argentina/enums_comandos_fiscales_rg3561.h"

namespace ZorbelEmulator {

namespace RG3561 = VXP::Argentina::RG3561;
using Fiscal = RG3561::Estado::Fiscal;
using Impresora = RG3561::Estado::Impresora;
using Aux = RG3561::Vardex_Funcs::EstadoAuxiliar;

namespace {

// Amounts in request fields: digits with an optional sign and a decimal
// point or comma. False for anything else.
bool ParseReal(std::string_view text, double& value) {
  // Works on a copy so a comma can become the decimal point that from_chars expects, e.g. "12,5"
  // is read as 12.5.
  std::string copy(text);
  for (char& c : copy) {
    if (c == ',') c = '.';
  }
  // Checked before begin is dereferenced, so an empty or absent field is refused rather than read
  // as zero.
  if (copy.empty()) return false;
  const char* begin = copy.data();
  // from_chars takes no leading '+', so it is skipped here; a leading '-' is left for from_chars.
  if (*begin == '+') ++begin;
  const char* end = copy.data() + copy.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // ptr == end rejects trailing text such as "12a". isfinite rejects "inf" and "nan", which
  // from_chars accepts. The 1e12 bound keeps the cents within int64 once multiplied by 100.
  return ec == std::errc() && ptr == end && std::isfinite(value) && std::fabs(value) < 1e12;
}

// Rounds half away from zero: 2.5 gives 250 and -0.125 gives -13.
std::int64_t ToCents(double amount) { return std::llround(amount * 100.0); }

bool ParseCode(const RG3561::CodeTable& table, std::string_view text, std::uint32_t& code) {
  const std::string copy(text);
  // CodeFromString takes a C string, and a string_view need not end in a NUL, hence the copy.
  return RG3561::CodeFromString(table, copy.c_str(), code);
}

// Credit notes accumulate apart from the other fiscal documents.
bool IsCreditNote(std::uint32_t type) {
  using T = RG3561::AFIP::TiposComprobante;
  switch (static_cast<T>(type)) {
    case T::NOTA_DE_CREDITO_A:
    case T::NOTA_DE_CREDITO_B:
    case T::NOTA_DE_CREDITO_C:
    case T::NOTA_DE_CREDITO_M:
    case T::TIQUE_NOTA_CREDITO:
    case T::TIQUE_NOTA_CREDITO_A:
    case T::TIQUE_NOTA_CREDITO_B:
    case T::TIQUE_NOTA_CREDITO_C:
    case T::TIQUE_NOTA_CREDITO_M:
      return true;
    default:
      return false;
  }
}

// Fiscal documents (invoices, debit and credit notes, receipts and tickets)
// against the non-fiscal homologated ones (codes from 900, delivery notes,
// the closure report).
bool IsFiscalDocument(std::uint32_t type) {
  using T = RG3561::AFIP::TiposComprobante;
  // 0 is never a document type here: OpenDocument refuses it and Status uses it for "none asked".
  return type != 0 && type < 900 && type != static_cast<std::uint32_t>(T::REMITO_R) &&
         type != static_cast<std::uint32_t>(T::INFORME_DIARIO_DE_CIERRE);
}

std::string Number(unsigned n) { return std::to_string(n); }

std::string Today() {
  VXB::Types::Date d;
  VXB::Types::Time t;
  VXB::System::GetDateTime(d, t);
  char buf[16];
  d.ToString(buf, sizeof buf, VXB::Types::Date::YYMMDD);
  return buf;
}

std::string Now() {
  VXB::Types::Date d;
  VXB::Types::Time t;
  VXB::System::GetDateTime(d, t);
  char buf[16];
  t.ToString(buf, sizeof buf, VXB::Types::Time::HHMMSS);
  return buf;
}

// Today and now as the paper shows them: "dd/mm/yy", "hh:mm:ss".
void PaperDateTime(std::string& date, std::string& time) {
  VXB::Types::Date d;
  VXB::Types::Time t;
  VXB::System::GetDateTime(d, t);
  char buf[16];
  // Each ToString result is copied into a std::string before buf is reused for the next one.
  date = d.ToString(buf, sizeof buf, VXB::Types::Date::DDMMYY);
  time = t.ToString(buf, sizeof buf, VXB::Types::Time::HHHMMMSSS);
}

// A plausible value of a field that the state does not decide.
std::string Placeholder(const RG3561::FieldDescription& f) {
  // Only used by Generic to fill answer layouts of commands that have no handler of their own.
  switch (f.Type) {
    case VXP::INTEGER:
      return "0";
    case VXP::REAL:
      return "0.00";
    case VXP::DATE:
      return Today();
    case VXP::TIME:
      return Now();
    case VXP::LONGDATE: {
      VXB::Types::Date d;
      VXB::Types::Time t;
      VXB::System::GetDateTime(d, t);
      char buf[16];
      d.ToString(buf, sizeof buf, VXB::Types::Date::YYYYMMDD);
      return buf;
    }
    // The first code of the field's table, or empty when the field has no table.
    case VXP::ENUM:
      if (f.Table.Codes != nullptr && !f.Table.Codes->Codes.empty())
        return f.Table.Codes->Codes.front().Text;
      return "";
    case VXP::BITFIELD:
      // Two hexadecimal digits for an 8-bit field, four for any other.
      return f.Table.Bits != nullptr && f.Table.Bits->NumberOfBits == 8 ? "00" : "0000";
    default:
      return "";
  }
}

}  // namespace

std::string_view FiscalController::Field(const FieldList& Fields, unsigned n) {
  // An absent field reads as empty, so handlers treat missing and empty alike. The view points
  // into Fields and is valid only while Fields lives.
  return n < Fields.size() ? std::string_view(Fields[n]) : std::string_view();
}

std::string FiscalController::Money(std::int64_t Cents) {
  const bool negative = Cents < 0;
  // Works on the magnitude so that division and remainder give unsigned digits. For example -1234
  // becomes "-12.34" and 5 becomes "0.05".
  const std::uint64_t v = negative ? static_cast<std::uint64_t>(-Cents) : Cents;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(v / 100), static_cast<unsigned long long>(v % 100));
  return buf;
}

unsigned FiscalController::LastNumber(std::uint32_t Type) const {
  const auto it = last_numbers_.find(Type);
  // 0 for a type never closed or cancelled, so OpenDocument numbers the first document of a type
  // 1.
  return it == last_numbers_.end() ? 0 : it->second;
}

bool FiscalController::Prints(VXB::Byte Command) {
  // The commands treated as printing ones; every other byte, including unknown ones, is not.
  switch (Command) {
    case RG3561::CMD_CERRAR_JORNADA_FISCAL:
    case RG3561::CMD_REPORTAR_ZETAS_POR_FECHA:
    case RG3561::CMD_REPORTAR_ZETAS_POR_NUMERO_ZETA:
    case RG3561::CMD_ABRIR_DOCUMENTO:
    case RG3561::CMD_IMPRIMIR_TEXTO_FISCAL:
    case RG3561::CMD_IMPRIMIR_ITEM:
    case RG3561::CMD_IMPRIMIR_PAGO:
    case RG3561::CMD_CERRAR_DOCUMENTO:
    case RG3561::CMD_IMPRIMIR_TEXTO_PRUEBA_PERIFERICOS:
    case RG3561::CMD_IMPRIMIR_TEXTO_GENERICO:
    case RG3561::CMD_AVANZAR_PAPEL_ESTACION_TIQUE:
    case RG3561::CMD_AVANZAR_PAPEL_ESTACION_AUDITORIA:
    case RG3561::CMD_AVANZAR_PAPEL_AMBAS_ESTACIONES:
    case RG3561::CMD_ANULAR_ITEM:
    case RG3561::CMD_IMPRIMIR_AJUSTE:
    case RG3561::CMD_IMPRIMIR_DESCUENTO_ITEM:
    case RG3561::CMD_IMPRIMIR_OTROS_TRIBUTOS:
    case RG3561::CMD_IMPRIMIR_ANTICIPO_BONIFICACION_ENVASES:
    case RG3561::CMD_IMPRIMIR_CONCEPTO_RECIBO:
    case RG3561::CMD_CANCELAR:
    case RG3561::CMD_PEDIR_REIMPRESION:
      return true;
    default:
      return false;
  }
}

std::uint16_t FiscalController::PrinterStatus() const {
  Impresora w;
  // Only paper-out is reported: it sets both its own bit and BIT_OR_LOGICO, and otherwise the word
  // keeps its default bits.
  if (paper_out_) {
    w.Set(Impresora::BIT_FALTA_PAPEL_RECEIPT, true);
    w.Set(Impresora::BIT_OR_LOGICO, true);
  }
  return w.ToInteger();
}

std::uint16_t FiscalController::FiscalStatus() const {
  // error_bits_ is nonzero only while Refuse builds its reply. The near-full bit rises 50 closures
  // before MAX_CLOSURES, and the full bit joins it once closures_ reaches MAX_CLOSURES.
  Fiscal w(error_bits_);
  w.Set(Fiscal::BIT_MEMORIA_FISCAL_INICIALIZADA, true);
  w.Set(Fiscal::BIT_MEMORIA_FISCAL_CASI_LLENA, closures_ + 50 >= MAX_CLOSURES);
  w.Set(Fiscal::BIT_MEMORIA_FISCAL_LLENA, closures_ >= MAX_CLOSURES);
  w.Set(Fiscal::BIT_DOCUMENTO_ABIERTO, doc_open_);
  w.Set(Fiscal::BIT_DOCUMENTO_FISCAL_ABIERTO, doc_open_ && doc_fiscal_);
  return w.ToInteger();
}

Reply FiscalController::Answer(FieldList Fields) {
  // Reads the status words at call time, which is why handlers call this only after changing the
  // state.
  Reply r;
  r.PrinterStatus = PrinterStatus();
  r.FiscalStatus = FiscalStatus();
  r.Fields = std::move(Fields);
  return r;
}

Reply FiscalController::Refuse(std::uint16_t Bit, const char* Symbol, const char* Description,
                               unsigned Parameter, const char* ParameterName) {
  last_error_ = Symbol;
  last_error_text_ = Description;
  // The context text and parameter name are reported only when a parameter name is given. An empty
  // name leaves the context empty.
  last_error_context_ = ParameterName[0] != '\0' ? "Campo inv\xA0lido" : "";
  last_error_param_ = Parameter;
  last_error_param_name_ = ParameterName;
  // The error bit plus BIT_ERROR_EJECUCION live in error_bits_ just while Answer reads them, then
  // are cleared so later replies carry no error.
  Fiscal w(Bit);
  w.Set(Fiscal::BIT_ERROR_EJECUCION, true);
  error_bits_ = w.ToInteger();
  Reply r = Answer();
  error_bits_ = 0;
  return r;
}

Reply FiscalController::Execute(VXB::Byte Command, const FieldList& Fields) {
  // Refused commands count too, since they pass through here before Dispatch decides.
  ++executed_;
  return Dispatch(Command, Fields);
}

Reply FiscalController::Dispatch(VXB::Byte Command, const FieldList& Fields) {
  const Fiscal::Integer state = Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO);
  switch (Command) {
    case RG3561::CMD_CONSULTAR_ESTADO:
      return Status(Fields);
    case RG3561::CMD_ABRIR_DOCUMENTO:
      return OpenDocument(Fields);
    case RG3561::CMD_IMPRIMIR_ITEM:
    case RG3561::CMD_IMPRIMIR_DESCUENTO_ITEM:
    case RG3561::CMD_IMPRIMIR_AJUSTE:
    case RG3561::CMD_IMPRIMIR_ANTICIPO_BONIFICACION_ENVASES:
      return AddItem(Command, Fields);
    case RG3561::CMD_ANULAR_ITEM:
      return CancelItem(Fields);
    case RG3561::CMD_CONSULTAR_SUBTOTAL:
      return Subtotal(Fields);
    case RG3561::CMD_IMPRIMIR_PAGO:
      return Pay(Fields);
    case RG3561::CMD_CERRAR_DOCUMENTO:
      return CloseDocument();
    case RG3561::CMD_CANCELAR:
      return CancelDocument();
    case RG3561::CMD_CERRAR_JORNADA_FISCAL:
      return CloseDay(Fields);
    case RG3561::CMD_IMPRIMIR_TEXTO_FISCAL:
    case RG3561::CMD_IMPRIMIR_OTROS_TRIBUTOS:
    case RG3561::CMD_IMPRIMIR_TEXTO_GENERICO:
    case RG3561::CMD_IMPRIMIR_CONCEPTO_RECIBO:
      return PrintText(Command, Fields);
    case RG3561::CMD_CARGAR_DATOS_CLIENTE:
      // Customer data cannot be loaded into an open document. Once loaded it stays until
      // CloseDocument or CancelDocument clears it.
      if (doc_open_) return Refuse(state, "ERROR_ESTADO", "Documento abierto");
      customer_loaded_ = true;
      return Answer();
    case RG3561::CMD_CARGAR_CODIGO_BARRAS:
      barcode_loaded_ = true;
      return Answer();
    case RG3561::CMD_CONFIGURAR_FECHA_HORA:
    case RG3561::CMD_CAMBIAR_CATEGORIA_IVA:
    case RG3561::CMD_CAMBIAR_INSCRIP_IIBB:
    case RG3561::CMD_CAMBIAR_FECHA_INICIO_ACTIVIDADES:
      // Refused once the fiscal day is open, that is from the first OpenDocument until a Z closure
      // clears day_open_.
      if (day_open_) return Refuse(state, "ERROR_ESTADO", "Jornada fiscal abierta");
      return Answer();
    case RG3561::CMD_CONSULTAR_ULTIMO_ERROR:
      // last_error_ and its companions change only in Refuse, so this repeats the latest refusal
      // however many commands have succeeded since.
      return Answer({last_error_, Number(last_error_param_), last_error_text_, last_error_context_,
                     last_error_param_name_});
    case RG3561::CMD_CONSULTAR_CAPACIDAD_ZETAS:
      return Answer({Number(MAX_CLOSURES - closures_), Number(closures_), Number(closures_),
                     Number(closures_)});
    case RG3561::CMD_CONSULTAR_FECHA_HORA:
      return Answer({Today(), Now()});
    case RG3561::CMD_CONSULTAR_VERSION:
      return Answer({"1.00", "Zorbel", "Emulador de controlador fiscal", "1.0", "20240101", "2"});
    case RG3561::CMD_CONSULTAR_ACUMULADOS_CIERRE_ZETA:
    case RG3561::CMD_CONSULTAR_ACUMULADOS_MEMORIA_DE_TRABAJO:
    case RG3561::CMD_CONSULTAR_ACUMULADOS_COMPROBANTE:
    case RG3561::CMD_CONTINUAR_CONSULTA_ACUMULADOS:
      return Accumulators(Command);
    default:
      break;
  }
  // Commands not handled above: unknown bytes are refused, while known ones get placeholder
  // answers from Generic with no change to the state.
  if (RG3561::FindCommand(static_cast<RG3561::Comandos>(Command)) == nullptr)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_GENERAL), "COMANDO_INVALIDO",
                  "Comando desconocido");
  return Generic(Command);
}

unsigned FiscalController::InternalState() const {
  using E = RG3561::Vardex_Funcs::EstadosFiscales;
  E e = E::EN_JORNADA_FISCAL;
  // doc_open_ implies day_open_ in this code, because OpenDocument sets both and CloseDay refuses
  // while a document is open. Any payment, even one later taken back to zero net, is what moves a
  // fiscal document to PAGANDO.
  if (!day_open_) {
    e = E::INICIO_JORNADA_FISCAL;
  } else if (doc_open_ && !doc_fiscal_) {
    e = E::IMPRIMIENDO_TEXTO_NO_FISCAL;
  } else if (doc_open_) {
    e = doc_paid_ != 0 ? E::PAGANDO : E::VENDIENDO_ITEMS;
  }
  return static_cast<unsigned>(e);
}

Reply FiscalController::Status(const FieldList& Fields) {
  std::uint32_t asked = 0;
  // An empty field 0 leaves asked at 0, which is no fault.
  if (!Field(Fields, 0).empty() &&
      !ParseCode(RG3561::AFIP::TiposComprobanteTable, Field(Fields, 0), asked))
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_PARAMETRO), "ERROR_PARAMETRO",
                  "C\xA2"
                  "digo de comprobante inv\xA0lido",
                  1, "CodigoComprobante");
  Aux aux;
  aux.Set(Aux::BIT_DATOS_CLIENTE_ALMACENADOS, customer_loaded_);
  aux.Set(Aux::BIT_CODIGO_BARRAS_ALMACENADO, barcode_loaded_);
  aux.Set(Aux::BIT_ULTIMO_COMPROBANTE_FUE_CANCELADO, last_cancelled_);
  // doc_type_ is not reset when a document closes. After closing number 5 of a type, a query
  // without a type still reports 5.
  const std::uint32_t last_type = asked != 0 ? asked : doc_type_;
  return Answer({aux.ToString(false), Number(InternalState()), Number(doc_open_ ? doc_type_ : 0),
                 Number(asked), Number(LastNumber(last_type)),
                 Number(day_.DFEmitted + day_.NCEmitted + day_.DNFHEmitted),
                 Number(day_.DFCancelled + day_.NCCancelled)});
}

Reply FiscalController::OpenDocument(const FieldList& Fields) {
  std::uint32_t type = 0;
  // The checks run in order: the type, then an open document, then full fiscal memory. The first
  // failure decides the error reported.
  if (!ParseCode(RG3561::AFIP::TiposComprobanteTable, Field(Fields, 0), type) || type == 0)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_PARAMETRO), "ERROR_PARAMETRO",
                  "C\xA2"
                  "digo de comprobante inv\xA0lido",
                  1, "CodigoComprobante");
  if (doc_open_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO", "Documento abierto");
  if (closures_ >= MAX_CLOSURES)
    return Refuse(Fiscal::Bit(Fiscal::BIT_MEMORIA_FISCAL_LLENA), "MEMORIA_FISCAL_LLENA",
                  "Memoria fiscal llena");
  // Opening any document opens the fiscal day; only a Z closure ends it.
  day_open_ = true;
  doc_open_ = true;
  doc_type_ = type;
  doc_fiscal_ = IsFiscalDocument(type);
  doc_credit_ = doc_fiscal_ && IsCreditNote(type);
  // Numbers run per type. Cancelled documents consume a number too, so after documents 1 and 2
  // (one cancelled) the next is 3.
  doc_number_ = LastNumber(type) + 1;
  items_.clear();
  items_iva_.clear();
  // Per-document totals start fresh here, not at close, so a query after close still sees the
  // closed document's totals.
  doc_iva_ = doc_paid_ = 0;
  last_cancelled_ = false;
  std::string date, time;
  PaperDateTime(date, time);
  paper_.Begin(type, doc_number_, doc_fiscal_, date, time);
  return Answer({Number(doc_number_)});
}

Reply FiscalController::AddItem(VXB::Byte Command, const FieldList& Fields) {
  if (!doc_open_ || !doc_fiscal_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO",
                  "No hay documento fiscal abierto");
  if (doc_paid_ != 0)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO", "Pago en curso");
  // Voided items keep their slot at 0, so they still count toward MAX_ITEMS.
  if (items_.size() >= MAX_ITEMS)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_GENERAL), "ERROR_GENERAL",
                  "Demasiados \xA1tems en el documento");
  const Fiscal::Integer param = Fiscal::Bit(Fiscal::BIT_ERROR_PARAMETRO);
  std::int64_t amount = 0;
  double rate = 0, quantity = 0, price = 0;
  // Field 0 is the description, 1 the quantity, 2 the unit price, 4 the optional VAT rate, and "m"
  // in field 5 makes the item negative. Quantity 2 at price 1,50 gives 300 cents, or -300 with
  // "m".
  if (Command == RG3561::CMD_IMPRIMIR_ITEM) {
    if (!ParseReal(Field(Fields, 1), quantity))
      return Refuse(param, "ERROR_PARAMETRO", "Cantidad inv\xA0lida", 2, "Cantidad");
    if (!ParseReal(Field(Fields, 2), price))
      return Refuse(param, "ERROR_PARAMETRO", "Precio inv\xA0lido", 3, "PrecioUnitario");
    if (!Field(Fields, 4).empty() && !ParseReal(Field(Fields, 4), rate))
      return Refuse(param, "ERROR_PARAMETRO",
                    "Al\xA1"
                    "cuota inv\xA0lida",
                    5, "AlicuotaIVA");
    amount = ToCents(quantity * price);
    if (Field(Fields, 5) == "m") amount = -amount;
  } else {
    double value = 0;
    if (!ParseReal(Field(Fields, 1), value))
      return Refuse(param, "ERROR_PARAMETRO", "Monto inv\xA0lido", 2, "Monto");
    amount = ToCents(value);
    // Discounts and negative adjustments lower the total.
    const std::string_view op = Field(Fields, Command == RG3561::CMD_IMPRIMIR_AJUSTE ? 5 : 9);
    if (Command == RG3561::CMD_IMPRIMIR_DESCUENTO_ITEM || op == "B" || op == "D") amount = -amount;
    // Only this command reads a rate (field 3). Adjustments and item discounts keep rate 0 and so
    // carry no VAT.
    if (Command == RG3561::CMD_IMPRIMIR_ANTICIPO_BONIFICACION_ENVASES &&
        !Field(Fields, 3).empty() && !ParseReal(Field(Fields, 3), rate))
      return Refuse(param, "ERROR_PARAMETRO",
                    "Al\xA1"
                    "cuota inv\xA0lida",
                    4, "AlicuotaIVA");
  }
  items_.push_back(amount);
  if (Command == RG3561::CMD_IMPRIMIR_ITEM) {
    paper_.Item(Field(Fields, 0), quantity, price, rate, amount);
  } else {
    paper_.Adjustment(Field(Fields, 0), amount);
  }
  // The VAT is included in the amount: 12100 cents at rate 21 gives 12100*21/121 = 2100. Negative
  // amounts give negative VAT, and rate 0 gives none.
  const std::int64_t iva =
      rate > 0 ? std::llround(static_cast<double>(amount) * rate / (100.0 + rate)) : 0;
  items_iva_.push_back(iva);
  doc_iva_ += iva;
  // The count is the 1-based index that CancelItem takes; adjustments answer an extra "1".
  FieldList out{Number(static_cast<unsigned>(items_.size()))};
  if (Command == RG3561::CMD_IMPRIMIR_AJUSTE) out.push_back("1");
  return Answer(std::move(out));
}

Reply FiscalController::CancelItem(const FieldList& Fields) {
  if (!doc_open_ || !doc_fiscal_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO",
                  "No hay documento fiscal abierto");
  unsigned index = 0;
  // The index is 1-based over every item added, voided ones included. A slot already at 0 is
  // refused, so an item cannot be voided twice, and a zero-amount item cannot be voided at all.
  if (!ZorbelTools::ParseUnsigned(Field(Fields, 0), index) || index == 0 || index > items_.size() ||
      items_[index - 1] == 0)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_PARAMETRO), "ERROR_PARAMETRO",
                  "\xD6ndice de auditor\xA1"
                  "a inv\xA0lido",
                  1, "IndiceAuditoria");
  paper_.Void(index, -items_[index - 1]);
  // The slot is zeroed rather than erased so that the indices of later items stay valid.
  items_[index - 1] = 0;
  // The voided item's VAT leaves the document with it.
  doc_iva_ -= items_iva_[index - 1];
  items_iva_[index - 1] = 0;
  return Answer({Number(index)});
}

std::int64_t FiscalController::DocumentTotal() const {
  std::int64_t total = 0;
  // Voided items are held at 0 and add nothing.
  for (std::int64_t a : items_) total += a;
  return total;
}

void FiscalController::Printed(PrintedDocument Document) {
  last_printed_ = std::move(Document);
  // The document is kept in last_printed_ whether or not a printed_ callback is set.
  if (printed_) printed_(last_printed_);
}

Reply FiscalController::PrintText(VXB::Byte Command, const FieldList& Fields) {
  const Fiscal::Integer state = Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO);
  const bool fiscal_only = Command == RG3561::CMD_IMPRIMIR_TEXTO_FISCAL ||
                           Command == RG3561::CMD_IMPRIMIR_OTROS_TRIBUTOS;
  // Fiscal text and other taxes need a fiscal document; generic text and receipt concepts accept
  // any open document.
  if (fiscal_only && (!doc_open_ || !doc_fiscal_))
    return Refuse(state, "ERROR_ESTADO", "No hay documento fiscal abierto");
  if (!doc_open_) return Refuse(state, "ERROR_ESTADO", "No hay documento abierto");
  // The texts as sent; other taxes do not enter this controller's totals,
  // so they are not printed as figures it did not reckon.
  if (Command == RG3561::CMD_IMPRIMIR_CONCEPTO_RECIBO) {
    // Receipt concepts carry their text in field 0, the other text commands in field 1.
    paper_.Text(Field(Fields, 0));
  } else if (Command != RG3561::CMD_IMPRIMIR_OTROS_TRIBUTOS) {
    paper_.Text(Field(Fields, 1));
  }
  return Answer();
}

Reply FiscalController::Subtotal(const FieldList& Fields) {
  if (!doc_open_ || !doc_fiscal_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO",
                  "No hay documento fiscal abierto");
  const std::int64_t total = DocumentTotal();
  unsigned count = 0;
  // Voided items are left out of the count, and the count is sent with ".00" appended.
  for (std::int64_t a : items_) {
    if (a != 0) ++count;
  }
  // "P" in field 0 also prints the subtotal on the document.
  if (Field(Fields, 0) == "P") paper_.Subtotal(total);
  // The net field is the total less the included VAT, e.g. 12100 and 2100 give 100.00.
  return Answer({Number(count) + ".00", Money(total), Money(doc_iva_), Money(doc_paid_), "0.00",
                 "0.00", Money(total - doc_iva_), "0.00"});
}

Reply FiscalController::Pay(const FieldList& Fields) {
  if (!doc_open_ || !doc_fiscal_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO",
                  "No hay documento fiscal abierto");
  double value = 0;
  // Field 1 is the amount and must be zero or more; field 0 describes the payment.
  if (!ParseReal(Field(Fields, 1), value) || value < 0)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_PARAMETRO), "ERROR_PARAMETRO", "Monto inv\xA0lido",
                  2, "Monto");
  // "R" takes a payment back.
  const std::int64_t paid = Field(Fields, 2) == "R" ? -ToCents(value) : ToCents(value);
  doc_paid_ += paid;
  paper_.Payment(Field(Fields, 0), paid);
  const std::int64_t total = DocumentTotal();
  // The remainder never goes below zero: with a total of 1000 and 1200 paid it answers "0.00".
  // After the first payment AddItem refuses more items.
  return Answer({Money(total > doc_paid_ ? total - doc_paid_ : 0)});
}

Reply FiscalController::CloseDocument() {
  if (!doc_open_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO",
                  "No hay documento abierto");
  const std::int64_t total = DocumentTotal();
  // Paid in part: the point of sale's total is not the controller's.
  if (doc_fiscal_ && doc_paid_ != 0 && doc_paid_ < total)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ARITMETICO), "ERROR_ARITMETICO",
                  "Pago insuficiente");
  // Non-fiscal documents count only a total and an emission; credit notes and other fiscal
  // documents also add their VAT.
  if (!doc_fiscal_) {
    day_.DNFHTotal += total;
    ++day_.DNFHEmitted;
  } else if (doc_credit_) {
    day_.NCTotal += total;
    day_.NCIva += doc_iva_;
    ++day_.NCEmitted;
  } else {
    day_.DFTotal += total;
    day_.DFIva += doc_iva_;
    ++day_.DFEmitted;
  }
  // Makes the next OpenDocument of this type number one higher.
  last_numbers_[doc_type_] = doc_number_;
  doc_open_ = false;
  // Customer data and barcode serve one document only.
  customer_loaded_ = barcode_loaded_ = false;
  Printed(paper_.Close(total, doc_paid_, doc_iva_));
  return Answer({Number(doc_number_), "1"});
}

Reply FiscalController::CancelDocument() {
  // Nothing to cancel is no fault: the point of sale sends this blindly.
  if (!doc_open_) return Answer();
  // A non-fiscal document has nothing to void: it is closed.
  if (!doc_fiscal_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO",
                  "Documento no fiscal: se cierra");
  // The conditional yields a reference, so exactly one counter is incremented.
  ++(doc_credit_ ? day_.NCCancelled : day_.DFCancelled);
  // A cancelled document still uses its number; last_cancelled_ stays set until the next
  // OpenDocument and is shown by Status.
  last_numbers_[doc_type_] = doc_number_;
  doc_open_ = false;
  customer_loaded_ = barcode_loaded_ = false;
  last_cancelled_ = true;
  Printed(paper_.Cancel());
  return Answer();
}

Reply FiscalController::CloseDay(const FieldList& Fields) {
  std::uint32_t kind = 0;
  // Field 0 picks the report kind; any code other than the X report is taken as a Z closure.
  if (!ParseCode(RG3561::Vardex_Funcs::TipoReporteTable, Field(Fields, 0), kind))
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_PARAMETRO), "ERROR_PARAMETRO",
                  "Tipo de reporte inv\xA0lido", 1, "Reporte");
  // Both reports are refused while a document is open.
  if (doc_open_)
    return Refuse(Fiscal::Bit(Fiscal::BIT_ERROR_ESTADO), "ERROR_ESTADO", "Documento abierto");
  const DayTotals& d = day_;
  if (kind == static_cast<std::uint32_t>(RG3561::Vardex_Funcs::TipoReporte::REPORTE_X)) {
    // An X report only counts itself and reads the day totals, leaving them and the day open.
    ++x_reports_;
    return Answer({"X", Number(x_reports_), Today(), Now(), Today(), Now(), Money(d.DFTotal),
                   Money(d.DFIva), "0.00", Number(d.DFEmitted), Money(d.NCTotal), Money(d.NCIva),
                   "0.00", Number(d.NCEmitted), Number(d.DNFHEmitted)});
  }
  if (closures_ >= MAX_CLOSURES)
    return Refuse(Fiscal::Bit(Fiscal::BIT_MEMORIA_FISCAL_LLENA), "MEMORIA_FISCAL_LLENA",
                  "Memoria fiscal llena");
  // closures_ is incremented before the answer, so the first Z reports number 1 and FiscalStatus
  // sees the new count.
  ++closures_;
  Reply r = Answer({"Z",
                    Number(closures_),
                    Today(),
                    Money(d.DFTotal),
                    Money(d.DFTotal - d.DFIva),
                    "0.00",
                    "0.00",
                    Money(d.DFIva),
                    "0.00",
                    Number(d.DFEmitted),
                    Number(d.DFCancelled),
                    Money(d.NCTotal),
                    Money(d.NCTotal - d.NCIva),
                    "0.00",
                    "0.00",
                    Money(d.NCIva),
                    "0.00",
                    Number(d.NCEmitted),
                    Number(d.NCCancelled),
                    Money(d.DNFHTotal),
                    Number(d.DNFHEmitted)});
  // The day totals are zeroed only after the answer has copied them.
  day_ = DayTotals();
  day_open_ = false;
  r.FiscalStatus = FiscalStatus();
  return r;
}

Reply FiscalController::Accumulators(VXB::Byte Command) {
  // One global record, then the final record.
  if (Command == RG3561::CMD_CONTINUAR_CONSULTA_ACUMULADOS) {
    // The continuation answers the final record whether or not a query came first, and clears the
    // pending flag.
    if (!accumulators_pending_) return Answer({"0"});
    accumulators_pending_ = false;
    return Answer({"0"});
  }
  // A query answers one record, whose first field is 4, and leaves the pending flag set for the
  // continuation.
  accumulators_pending_ = true;
  const DayTotals& d = day_;
  return Answer({"4", Number(d.DFCancelled), Number(d.DFEmitted), Money(d.DFTotal), "0.00", "0.00",
                 Money(d.DFTotal - d.DFIva), Money(d.DFIva), "0.00", Money(d.DNFHTotal)});
}

Reply FiscalController::Generic(VXB::Byte Command) {
  const RG3561::CommandDescription* c = RG3561::FindCommand(static_cast<RG3561::Comandos>(Command));
  FieldList out;
  if (c != nullptr && c->Answer.HasFields()) {
    // A block download ends at once: its first answer is the final block.
    const char* field0 = c->Answer.ByContent() ? "0" : nullptr;
    for (const RG3561::FieldDescription& f : RG3561::AnswerLayoutFor(c->Answer, field0))
      out.push_back(Placeholder(f));
  }
  return Answer(std::move(out));
}

}  // namespace ZorbelEmulator
