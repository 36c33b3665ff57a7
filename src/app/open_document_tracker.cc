/*
 * Keeps one controller's open-document view current: Load replays the answered journal entries at
 * start, and Observe then updates the view from each live answer. Every opening goes through
 * Opened, which rebuilds the view from scratch. A closing, a cancel, or an answer whose status
 * shows no open document leaves the view known and closed.
 */
#include "app/open_document_tracker.h"

#include "vxp/argentina/bits_comandos_fiscales_rg3561.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/open_document.h"
#include "vxp/vardex_data_container.h"

namespace Zorbel {

namespace {

namespace RG3561 = VXP::Argentina::RG3561;

constexpr std::uint16_t Bit(RG3561::Estado::FiscalBit B) {
  // Bits are numbered from 1, so bit 1 gives mask 0x0001 and bit 3 gives 0x0004.
  return static_cast<std::uint16_t>(1u << (static_cast<unsigned>(B) - 1));
}

// The type's name from its code in packet form ("83" -> "Tique").
std::string TypeName(const std::string& Code) {
  if (Code.empty()) return "";
  const char* name = RG3561::ValorCampoIn(RG3561::CMD_ABRIR_DOCUMENTO, 0, Code.c_str(), true);
  // A code the catalogue has no name for is shown as the code itself rather than left empty.
  return name != nullptr ? name : Code;
}

bool Ends(RG3561::Comandos C) {
  return C == RG3561::CMD_CERRAR_DOCUMENTO || C == RG3561::CMD_CANCELAR;
}

// A journal entry's first field (its packet's fields joined by FS).
std::string FirstField(const std::string& Fields) {
  // Without a separator, find returns npos and substr keeps the whole string.
  return Fields.substr(0, Fields.find(VXP::VardexDataContainer::FIELD_SEPARATOR));
}

}  // namespace

void OpenDocumentTracker::Opened(RG3561::Comandos By, const std::string& TypeCode,
                                 const std::string& Client,
                                 std::chrono::system_clock::time_point When) {
  // Starting from a fresh view keeps Number and FromLastRun of an earlier document from carrying
  // over.
  view_ = OpenDocumentView{};
  view_.Known = true;
  view_.Open = true;
  view_.Type = TypeName(TypeCode);
  view_.Since = When;
  view_.Client = Client;
  const char* name = RG3561::ToString(By);
  view_.Command = name != nullptr ? name : "";
}

void OpenDocumentTracker::Load(const std::vector<VXP::Zorbel::JournalEntry>& Entries) {
  using Outcomes = VXP::Zorbel::JournalEntry::Outcomes;
  for (const VXP::Zorbel::JournalEntry& e : Entries) {
    // Entries with any other outcome are skipped; since later entries overwrite earlier ones, the
    // last opening not followed by an end wins.
    if (e.Outcome != Outcomes::ANSWERED) continue;
    const auto c = static_cast<RG3561::Comandos>(e.Command);
    if (c == RG3561::CMD_ABRIR_DOCUMENTO) {
      // The entry's time is whole seconds since the system clock's epoch.
      Opened(c, FirstField(e.Fields), e.Client,
             std::chrono::system_clock::time_point(std::chrono::seconds(e.Time)));
      view_.FromLastRun = true;
    } else if (Ends(c)) {
      view_ = OpenDocumentView{};
      view_.Known = true;
    }
  }
}

void OpenDocumentTracker::Observe(const VXP::Zorbel::CommandAnswer& A, const std::string& Client) {
  // Unanswered or busy answers leave the view as it was.
  if (!A.Answered || A.Busy) return;
  const auto c = static_cast<RG3561::Comandos>(A.Command.GetCommand());
  const std::uint16_t fiscal = A.FiscalStatusWord;
  bool open = (fiscal & Bit(RG3561::Estado::FiscalBit::BIT_DOCUMENTO_ABIERTO)) != 0;
  std::string type_code;
  // For a status query the reply's document state replaces the fiscal word's bit; a type of 0
  // leaves type_code empty.
  if (c == RG3561::CMD_CONSULTAR_ESTADO) {
    const VXP::Recovery::DocumentState s = VXP::Recovery::ReadState(A.Reply, fiscal);
    open = s.Open;
    if (s.Type != 0) type_code = std::to_string(s.Type);
  }
  if (!open) {
    view_ = OpenDocumentView{};
    view_.Known = true;
    return;
  }
  if (c == RG3561::CMD_ABRIR_DOCUMENTO) {
    Opened(c, A.Command.GetField(0), Client, std::chrono::system_clock::now());
    view_.Number = A.Reply.GetField(0);
    return;
  }
  // Open without our having seen it open (another run, another program):
  // from now, by whoever saw it first.
  if (!view_.Open) Opened(c, type_code, "", std::chrono::system_clock::now());
  // A view opened without a type gets one later, once a status query reports it.
  if (view_.Type.empty() && !type_code.empty()) view_.Type = TypeName(type_code);
}

}  // namespace Zorbel
