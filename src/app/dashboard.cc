/*
 * Writes the bridge's index page with the HTML writer. WriteDashboard sets the style sheet, begins
 * the page and writes one section per controller: a status table, then the recent journal
 * commands. The cloud block, the links and the log follow. Every helper chains its writes with &&,
 * so the first refused write stops the chain and false travels up to WriteDashboard.
 */
#include "app/dashboard.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "vxb/common/runtime/log.h"
#include "vxp/argentina/catalogo_rg3561.h"

namespace Zorbel {

namespace {

using VXB::HTML::CSS;
using VXB::HTML::Element;
using VXB::HTML::Writer;
using VXP::Zorbel::JournalEntry;

// Classes of the page, also read by the style sheet.
constexpr const char* GOOD = "bien";
// GOOD and BAD get their green and red in BuildStyle. STATUS names the status divs and tables.
constexpr const char* BAD = "mal";
constexpr const char* STATUS = "estado";
// The COMMANDS table is styled with alternating row colours.
constexpr const char* COMMANDS = "comandos";

// Bytes read from the log per call. The buffer holds one more.
constexpr unsigned LOG_CHUNK = 256;

// Any refused step leaves the style empty, so the page is written without a style sheet.
std::string BuildStyle() {
  CSS css;
  css.BeginText();
  using P = VXB::HTML::Property;
  const bool ok =
      css.ElementSelector(Element::BODY) && css.BeginDefinition() && css.FontFamily("sans-serif") &&
      css.AddProperty(P::MARGIN, "1em") && css.EndDefinition() &&
      css.ElementSelector(Element::TABLE) && css.BeginDefinition() &&
      css.AddProperty(P::BORDER_SPACING, "0") && css.AddProperty(P::MARGIN, "0.5em 0") &&
      css.EndDefinition() && css.ElementSelector(Element::TD) && css.BeginDefinition() &&
      css.AddProperty(P::PADDING, "0.2em 0.8em") && css.AddProperty(P::VERTICAL_ALIGN, "top") &&
      css.EndDefinition() &&
      css.TableWithAlternateColors(COMMANDS, CSS::Color(0xee, 0xee, 0xee), CSS::Color::WHITE) &&
      css.ClassSelector(GOOD) && css.BeginDefinition() &&
      css.ForegroundColor(CSS::Color(0x1a, 0x7f, 0x37)) && css.Bold() && css.EndDefinition() &&
      css.ClassSelector(BAD) && css.BeginDefinition() &&
      css.ForegroundColor(CSS::Color(0xb0, 0x1c, 0x1c)) && css.Bold() && css.EndDefinition() &&
      css.ElementSelector(Element::PRE) && css.BeginDefinition() &&
      css.BackgroundColor(CSS::Color(0xf6, 0xf6, 0xf6)) && css.AddProperty(P::PADDING, "0.5em") &&
      css.AddProperty(P::OVERFLOW, "auto") && css.EndDefinition() && css.End();
  return ok ? css.Text() : std::string();
}

// Example: {"a", "b"} gives "a, b", and an empty list gives "ninguno".
std::string Joined(const std::vector<std::string>& Names) {
  std::string out;
  for (const std::string& n : Names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "ninguno" : out;
}

// One row of the status table: its label and a text in Class (may be null).
bool Row(Writer& Html, const char* Label, const char* Class, const std::string& Text) {
  // Class may be null, and it is passed straight to Span.
  return Html.BeginTableRow() && Html.BeginTableCol() && Html.BeginStrong() &&
         Html.Text("%s", Label) && Html.EndStrong() && Html.EndTableCol() && Html.BeginTableCol() &&
         Html.Span(Class, "%s", Text.c_str()) && Html.EndTableCol() && Html.EndTableRow();
}

// Whether the controller answers: its line up and the last command's
// outcome.
bool ControllerRows(Writer& Html, const ControllerView& V) {
  // last holds meaningful data only when V.Seen.HasLast is set.
  const CommandOutcome& last = V.Seen.Last;
  const char* cls = nullptr;
  std::string state;
  // The cases are checked in order: a down line wins, then no command sent yet, then an answered
  // status, else no answer. Only the "nothing sent yet" case gets no class.
  if (!V.Live.Up) {
    cls = BAD;
    state = "no alcanzable: puerto serie " + V.Port + " cerrado";
    if (!V.Live.DownReason.empty()) state += " (" + V.Live.DownReason + ")";
  } else if (!V.Seen.HasLast || !last.Reached) {
    state =
        "puerto serie abierto; sin comandos enviados todav\xA1"
        "a";
  } else if (last.HasStatus) {
    cls = GOOD;
    state = "alcanzable: respondi\xA2 el \xA3ltimo comando";
  } else {
    cls = BAD;
    state = "sin respuesta al \xA3ltimo comando";
  }
  if (!Row(Html, "Controlador", cls, state)) return false;
  // With no last command, only the first row is written.
  if (!V.Seen.HasLast) return true;
  // Falls back to "(sin comando)" when the name is empty and to "OK" when there is no error, then
  // adds the time.
  const std::string outcome = (last.Command.empty() ? std::string("(sin comando)") : last.Command) +
                              ": " + (last.Error.empty() ? "OK" : last.Error) + " (" +
                              IsoTime(V.Seen.LastTime) + ")";
  return Row(Html, "\xE9ltimo comando", last.Error.empty() ? GOOD : BAD, outcome);
}

std::string Word(std::uint16_t Word, const std::vector<std::string>& Bits) {
  char hex[8];
  // The word is written as four uppercase hex digits, so 0xA3 gives "00A3". The buffer of 8 holds
  // them plus the NUL.
  std::snprintf(hex, sizeof(hex), "%04X", static_cast<unsigned>(Word));
  return std::string(hex) + ": " + Joined(Bits);
}

bool WordRows(Writer& Html, const LastSeen& S) {
  // Without status words there is one placeholder row instead of three.
  if (!S.HasStatus)
    return Row(Html, "Estado del controlador", nullptr,
               "sin datos todav\xA1"
               "a");
  return Row(Html, "Estado de la impresora", nullptr, Word(S.Printer, PrinterBits(S.Printer))) &&
         Row(Html, "Estado fiscal", nullptr, Word(S.Fiscal, FiscalBits(S.Fiscal))) &&
         Row(Html, "Documento fiscal", nullptr,
             FiscalDocumentOpen(S.Fiscal) ? "abierto" : "cerrado");
}

// The journal's line as the index page has always shown it.
bool JournalRow(Writer& Html, const ControllerLive& L) {
  char line[160];
  // snprintf truncates anything past the 160-byte buffer.
  std::snprintf(line, sizeof(line), "Diario: %s; paquetes en duda resueltos %u, abandonados %u%s",
                L.JournalWriteFailed ? "FALLA DE ESCRITURA" : "en orden", L.Doubt.Resolved,
                L.Doubt.Abandoned, L.Doubt.InDoubt ? "; hay un paquete en duda" : "");
  // The row is marked bad when a write failed or a packet is still in doubt.
  return Row(Html, "Diario", L.JournalWriteFailed || L.Doubt.InDoubt ? BAD : GOOD, line);
}

// The document left open, if any: what, since when, who opened it.
bool DocumentRow(Writer& Html, const OpenDocumentView& D) {
  // An unknown state and no open document each give a single plain row.
  if (!D.Known) return Row(Html, "Documento abierto", nullptr, "sin datos");
  if (!D.Open) return Row(Html, "Documento abierto", GOOD, "ninguno");
  // Example: type "Factura", number "12" and a time give "Factura 12 desde <time>". An empty type
  // shows "documento".
  std::string text = (D.Type.empty() ? std::string("documento") : D.Type) +
                     (D.Number.empty() ? "" : " " + D.Number) + " desde " + IsoTime(D.Since);
  if (!D.Client.empty()) text += ", abierto por " + D.Client + " (" + D.Command + ")";
  if (D.FromLastRun) text += "; quedaba abierto al iniciar";
  text += "; recover.json lo resuelve";
  return Row(Html, "Documento abierto", BAD, text);
}

bool StatusRows(Writer& Html, const ControllerView& V) {
  return Html.BeginTable(STATUS) && ControllerRows(Html, V) && WordRows(Html, V.Seen) &&
         DocumentRow(Html, V.Live.Document) && JournalRow(Html, V.Live) && Html.EndTable();
}

// Falls back to two hex digits plus "h" for bytes the catalog lacks, so 0x2A gives "2Ah".
std::string CommandName(VXB::Byte Command) {
  const auto* c =
      VXP::Argentina::RG3561::FindCommand(static_cast<VXP::Argentina::RG3561::Comandos>(Command));
  if (c != nullptr) return c->Name;
  char hex[8];
  std::snprintf(hex, sizeof(hex), "%02Xh", static_cast<unsigned>(Command));
  return hex;
}

struct OutcomeText {
  const char* Text;
  const char* Class;
};

// RUNNING, and any value not listed, falls through to "en curso" with no class.
OutcomeText Outcome(JournalEntry::Outcomes O) {
  switch (O) {
    case JournalEntry::Outcomes::ANSWERED:
      return {"respondido", GOOD};
    case JournalEntry::Outcomes::FAILED:
      return {"sin respuesta", BAD};
    case JournalEntry::Outcomes::IN_DOUBT:
      return {"en duda", BAD};
    case JournalEntry::Outcomes::RUNNING:
      break;
  }
  return {"en curso", nullptr};
}

bool Cell(Writer& Html, const char* Class, const std::string& Text) {
  return Html.BeginTableCol() && Html.Span(Class, "%s", Text.c_str()) && Html.EndTableCol();
}

bool CommandRow(Writer& Html, const JournalEntry& E) {
  const OutcomeText o = Outcome(E.Outcome);
  // E.Time is taken as seconds since the system clock's epoch.
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(E.Time));
  // The cell order has to match the headings written in CommandsTable.
  return Html.BeginTableRow() && Cell(Html, nullptr, IsoTime(when)) &&
         Cell(Html, nullptr, E.Client) && Cell(Html, nullptr, E.Key) &&
         Cell(Html, nullptr, E.SequenceGiven ? std::to_string(E.Sequence) : "") &&
         Cell(Html, nullptr, CommandName(E.Command)) && Cell(Html, o.Class, o.Text) &&
         Cell(Html, nullptr, E.Replays > 0 ? std::to_string(E.Replays) : "") && Html.EndTableRow();
}

bool CommandsTable(Writer& Html, const std::vector<JournalEntry>& Recent) {
  if (!Html.Header(3, "Comandos recientes")) return false;
  // An empty journal gives a paragraph and no table.
  if (Recent.empty()) return Html.Paragraph("No hay comandos en el diario");
  if (!Html.BeginTable(COMMANDS) || !Html.BeginTableRow()) return false;
  for (const char* head :
       {"Hora (UTC)", "Cliente", "Clave", "Secuencia", "Comando", "Resultado", "Repeticiones"}) {
    if (!Html.BeginTableCol() || !Html.BeginStrong() || !Html.Text("%s", head) ||
        !Html.EndStrong() || !Html.EndTableCol())
      return false;
  }
  if (!Html.EndTableRow()) return false;
  for (const JournalEntry& e : Recent) {
    if (!CommandRow(Html, e)) return false;
  }
  return Html.EndTable();
}

// One block per controller: its state, then its latest commands.
bool ControllerSection(Writer& Html, const DashboardController& C, bool First) {
  // The first controller serves fiscal.json; every other one serves <Name>/fiscal.json.
  const std::string title = "Controlador " + C.View.Name + " (" + C.View.Port + ")" +
                            (First ? ": fiscal.json" : ": " + C.View.Name + "/fiscal.json");
  const std::string id = "controlador-" + C.View.Name;
  return Html.BeginDiv(STATUS, id.c_str()) && Html.Header(2, "%s", title.c_str()) &&
         StatusRows(Html, C.View) && CommandsTable(Html, C.Recent) && Html.EndDiv();
}

// The cloud link: connected or not (and why), and its counts.
bool CloudSection(Writer& Html, const CloudView& C) {
  // Without a configured link nothing is written, and true is returned.
  if (!C.Configured) return true;
  const Cloud::LinkCounters& n = C.Counters;
  const bool connected = n.State == Cloud::LinkState::CONNECTED;
  std::string state = connected ? "conectado a " + C.Broker
                                : std::string(Cloud::ToString(n.State)) + " (" + C.Broker + ")";
  if (!connected && !n.LastError.empty()) state += ": " + n.LastError;
  char counts[200];
  // The counters are cast to unsigned long long to match %llu. Text past the 200 bytes is cut.
  std::snprintf(
      counts, sizeof counts,
      "recibidos %llu, enviados %llu, rechazados %llu (vencidos %llu), reconexiones %llu",
      static_cast<unsigned long long>(n.MessagesIn), static_cast<unsigned long long>(n.MessagesOut),
      static_cast<unsigned long long>(n.Refused), static_cast<unsigned long long>(n.Expired),
      static_cast<unsigned long long>(n.Reconnects));
  return Html.BeginDiv(STATUS, "nube") && Html.Header(2, "Nube (MQTT)") &&
         Html.BeginTable(STATUS) && Row(Html, "Enlace", connected ? GOOD : BAD, state) &&
         Row(Html, "Temas", nullptr, C.TopicPrefix + "/<controlador>/request") &&
         Row(Html, "Mensajes", nullptr, counts) && Html.EndTable() && Html.EndDiv();
}

bool LinksSection(Writer& Html) {
  static constexpr struct {
    const char* Href;
    const char* Text;
  } LINKS[] = {
      {"/commands", "Referencia de comandos"},
      {"/schema.json", "Esquema JSON de los comandos"},
      {"/status.json", "Estado (JSON)"},
      {"/metrics", "M\x82tricas (Prometheus)"},
  };
  if (!Html.BeginDiv("enlaces", "enlaces") || !Html.Header(2, "P\xA0ginas") ||
      !Html.BeginUnorderedList())
    return false;
  for (const auto& l : LINKS) {
    if (!Html.BeginListItem() || !Html.BeginLink(l.Href) || !Html.Text("%s", l.Text) ||
        !Html.EndLink() || !Html.EndListItem())
      return false;
  }
  return Html.EndUnorderedList() && Html.EndDiv();
}

// The log, escaped by the writer so that it cannot inject markup.
bool LogSection(Writer& Html) {
  if (!Html.Header(2, "Registro") || !Html.BeginPreformattedText()) return false;
  // size goes in and out: it is reset to LOG_CHUNK before each read and then holds the bytes
  // returned. %.*s prints exactly those bytes, so no NUL is needed.
  VXB::Byte buffer[LOG_CHUNK + 1] = {};
  unsigned size = LOG_CHUNK;
  bool any = false;
  bool more = VXB::Log::ReadFirst(buffer, size);
  // The loop stops when a read reports no more data or returns zero bytes.
  while (more && size > 0) {
    any = true;
    if (!Html.Text("%.*s", static_cast<int>(size), reinterpret_cast<const char*>(buffer)))
      return false;
    size = LOG_CHUNK;
    more = VXB::Log::ReadNext(buffer, size);
  }
  // An empty log still shows a placeholder line.
  if (!any && !Html.Text("No hay informaci\xA2n para mostrar")) return false;
  return Html.EndPreformattedText();
}

}  // namespace

const std::string& DashboardStyle() {
  // A function-local static is built on the first call only, and its initialization is
  // thread-safe.
  static const std::string style = BuildStyle();
  return style;
}

bool WriteDashboard(Writer& Html, const DashboardData& Data) {
  // The style is set only around Begin and cleared right after, whether or not Begin succeeded.
  Html.SetStyleText(DashboardStyle());
  const bool begun = Html.Begin("Registro");
  Html.SetStyleText("");
  if (!begun || !Html.Header(1, "Zorbel")) return false;
  // Index 0 is the first controller, which gets the plain fiscal.json title.
  for (std::size_t i = 0; i < Data.Controllers.size(); ++i) {
    if (!ControllerSection(Html, Data.Controllers[i], i == 0)) return false;
  }
  return CloudSection(Html, Data.Cloud) && LinksSection(Html) && LogSection(Html) && Html.End();
}

}  // namespace Zorbel
