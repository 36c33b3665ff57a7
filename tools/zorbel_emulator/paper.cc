/*
 * Lays out one document's roll as lines no wider than PAPER_WIDTH. Begin resets the state and
 * prints the header, and each later call appends its lines to doc_.Lines. Payments are held apart
 * in payments_ until Close or Cancel places them. Close and Cancel both add the footer, then
 * Finish hands the document back and clears the state. Every amount is formatted from the cents
 * the caller passes, and the only rounding is in the decimal formatting of quantities, prices and
 * rates.
 */
#include "zorbel_emulator/paper.h"

#include <cmath>
#include <cstdio>

#include "vxp/argentina/code_table.h"
#include "vxp/argentina/enums_comandos_fiscales_rg3561.h"

namespace ZorbelEmulator {

namespace {

namespace RG3561 = VXP::Argentina::RG3561;

// The emulated taxpayer's header, printed at the top of every document.
constexpr const char* kHeader[] = {
    "ZORBEL EMULADOR S.A.",       "C.U.I.T. Nro.: 30-00000000-7",    "Ing. Brutos: 000-000000-0",
    "Calle Falsa 123 - C.A.B.A.", "Inicio de actividades: 01/01/24", "IVA RESPONSABLE INSCRIPTO",
};

// The controller's registration, printed at the foot.
constexpr const char* kRegistration = "Reg.: ZEM0000001  V: 1.00";
// The point of sale this controller is registered for.
constexpr unsigned kPointOfSale = 1;
// Room for the description beside the rate and the amount.
constexpr unsigned kAmountWidth = 12;

// A decimal number with a decimal comma and Decimals places.
std::string Decimal(double Value, unsigned Decimals) {
  // 64 bytes hold any double printed with the small place counts used here; snprintf truncates
  // anything longer.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(Decimals), Value);
  std::string out = buf;
  // Only the decimal point is replaced, so "2.50" becomes "2,50". No thousands separators are
  // added.
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
}

// A price with two decimals, or four when it has finer fractions.
std::string Price(double Value) {
  // Four places are used only when the value has a fraction finer than a cent. 2.5 gives 250 cents
  // and prints "2,50"; 2.505 gives 250.5 cents and prints "2,5050".
  const double cents = Value * 100.0;
  return Decimal(Value, std::fabs(cents - std::round(cents)) > 1e-6 ? 4 : 2);
}

// Right-aligns Text in Width columns. Text already as wide as Width or wider is returned whole,
// not cut.
std::string PadLeft(std::string_view Text, unsigned Width) {
  std::string out;
  if (Text.size() < Width) out.assign(Width - Text.size(), ' ');
  out += Text;
  return out;
}

}  // namespace

std::string PrintedDocument::Text() const {
  std::string out;
  for (const std::string& line : Lines) out += line + "\n";
  return out;
}

std::string PaperAmount(std::int64_t Cents) {
  const bool negative = Cents < 0;
  // The negation is done in unsigned arithmetic, so the most negative int64 also gets its
  // magnitude. -150 prints "-1,50" and 5 prints "0,05".
  const std::uint64_t v =
      negative ? 0 - static_cast<std::uint64_t>(Cents) : static_cast<std::uint64_t>(Cents);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu,%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(v / 100), static_cast<unsigned long long>(v % 100));
  return buf;
}

std::string DocumentTitle(std::uint32_t Type) {
  // A catalogue name is split before each capital after the first and upper-cased. A name such as
  // "TiqueFacturaA" becomes "TIQUE FACTURA A".
  const char* name = RG3561::CodeToString(RG3561::AFIP::TiposComprobanteTable, Type, true);
  if (name == nullptr) return "COMPROBANTE " + std::to_string(Type);
  std::string out;
  for (const char* p = name; *p != '\0'; ++p) {
    const bool upper = *p >= 'A' && *p <= 'Z';
    if (upper && !out.empty()) out += ' ';
    out += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  }
  return out;
}

std::string DocumentNumberText(unsigned Number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%05u-%08u", kPointOfSale, Number);
  return buf;
}

// Right is cut to PAPER_WIDTH - 2 characters, so room is at least 1. With a 12-character right
// text, room is 27: a 30-character left text gives one line of 27 characters, then a line with the
// last 3, 25 blanks and the right text.
void Paper::LeftRight(std::vector<std::string>& Out, std::string_view Left,
                      std::string_view Right) {
  // At least one blank between the two, and room for one character on the left.
  const std::string_view right = Right.substr(0, PAPER_WIDTH - 2);
  const std::size_t room = PAPER_WIDTH - right.size() - 1;
  while (Left.size() > room) {
    Out.emplace_back(Left.substr(0, room));
    Left.remove_prefix(room);
  }
  std::string line(Left);
  line.append(PAPER_WIDTH - line.size() - right.size(), ' ');
  line += right;
  Out.push_back(std::move(line));
}

// Text wider than the roll is broken into full-width lines first. The rest is padded only on the
// left with half the slack, rounded down: 5 characters get 17 blanks.
void Paper::Centered(std::vector<std::string>& Out, std::string_view Text) {
  while (Text.size() > PAPER_WIDTH) {
    Out.emplace_back(Text.substr(0, PAPER_WIDTH));
    Text.remove_prefix(PAPER_WIDTH);
  }
  std::string line((PAPER_WIDTH - Text.size()) / 2, ' ');
  line += Text;
  Out.push_back(line);
}

void Paper::Rule(std::vector<std::string>& Out) { Out.emplace_back(PAPER_WIDTH, '-'); }

void Paper::Begin(std::uint32_t Type, unsigned Number, bool Fiscal, std::string_view Date,
                  std::string_view Time) {
  // Anything laid out before, including payments not yet placed, is dropped.
  doc_ = PrintedDocument();
  payments_.clear();
  open_ = true;
  doc_.Type = Type;
  doc_.Number = Number;
  doc_.Fiscal = Fiscal;
  std::vector<std::string>& out = doc_.Lines;
  for (const char* line : kHeader) Centered(out, line);
  Rule(out);
  LeftRight(out, DocumentTitle(Type), "Nro. " + DocumentNumberText(Number));
  LeftRight(out, "Fecha " + std::string(Date), "Hora " + std::string(Time));
  Rule(out);
  // Only fiscal documents get the column headings.
  if (Fiscal) {
    LeftRight(out, "Cantidad/Precio Unit.", "(%IVA)");
    LeftRight(out, "Descripci\xA2n", "IMPORTE");
    Rule(out);
  }
}

void Paper::Item(std::string_view Description, double Quantity, double Price_, double Rate,
                 std::int64_t Amount) {
  // The quantity line is cut at the roll width rather than wrapped. The rate and the amount,
  // padded to kAmountWidth, form the right text: "(21,00)" plus "      121,00" is 19 characters,
  // which leaves 20 for the description on that line.
  doc_.Lines.push_back((Decimal(Quantity, 3) + " x " + Price(Price_)).substr(0, PAPER_WIDTH));
  LeftRight(doc_.Lines, Description,
            "(" + Decimal(Rate, 2) + ")" + PadLeft(PaperAmount(Amount), kAmountWidth));
}

void Paper::Adjustment(std::string_view Description, std::int64_t Amount) {
  LeftRight(doc_.Lines, Description, PaperAmount(Amount));
}

void Paper::Void(unsigned Index, std::int64_t Amount) {
  LeftRight(doc_.Lines, "ANULACION ITEM " + std::to_string(Index), PaperAmount(Amount));
}

// The do/while makes an empty Text still print one empty line.
void Paper::Text(std::string_view Text) {
  do {
    doc_.Lines.emplace_back(Text.substr(0, PAPER_WIDTH));
    Text.remove_prefix(std::min<std::size_t>(Text.size(), PAPER_WIDTH));
  } while (!Text.empty());
}

void Paper::Subtotal(std::int64_t Amount) {
  LeftRight(doc_.Lines, "SUBTOTAL", PaperAmount(Amount));
}

// Payments are held apart so that Close can print them after TOTAL, under RECIBIMOS.
void Paper::Payment(std::string_view Description, std::int64_t Amount) {
  LeftRight(payments_, Description, PaperAmount(Amount));
}

void Paper::Footer() {
  std::vector<std::string>& out = doc_.Lines;
  Rule(out);
  if (doc_.Fiscal) {
    Centered(out, "CF");
    Centered(out, kRegistration);
    Centered(out, "CONTROLADOR FISCAL EMULADO");
  } else {
    Centered(out, "DOCUMENTO NO FISCAL");
    Centered(out, kRegistration);
  }
}

// doc_ is reassigned after the move so that the Paper is left empty and closed, not in a
// moved-from state.
PrintedDocument Paper::Finish() {
  open_ = false;
  PrintedDocument done = std::move(doc_);
  doc_ = PrintedDocument();
  payments_.clear();
  return done;
}

// A non-fiscal document gets only the footer; Total, Paid and Vat are not printed. Change is
// printed only when Paid exceeds Total.
PrintedDocument Paper::Close(std::int64_t Total, std::int64_t Paid, std::int64_t Vat) {
  std::vector<std::string>& out = doc_.Lines;
  if (doc_.Fiscal) {
    Rule(out);
    LeftRight(out, "SUBTOTAL", PaperAmount(Total));
    LeftRight(out, "TOTAL", "$ " + PaperAmount(Total));
    if (!payments_.empty()) {
      out.emplace_back("RECIBIMOS:");
      out.insert(out.end(), payments_.begin(), payments_.end());
    }
    if (Paid > Total) LeftRight(out, "SU VUELTO", PaperAmount(Paid - Total));
    LeftRight(out, "IVA contenido", PaperAmount(Vat));
  }
  Footer();
  return Finish();
}

// Payments are printed here without the RECIBIMOS heading, before the cancel mark.
PrintedDocument Paper::Cancel() {
  std::vector<std::string>& out = doc_.Lines;
  out.insert(out.end(), payments_.begin(), payments_.end());
  Rule(out);
  Centered(out, "*** COMPROBANTE CANCELADO ***");
  doc_.Cancelled = true;
  Footer();
  return Finish();
}

}  // namespace ZorbelEmulator
