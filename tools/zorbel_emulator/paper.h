// The paper a fiscal controller prints for one document, laid out as its
// roll would show it: lines of at most PAPER_WIDTH characters in the
// controller's character set (the internal one), with the header, the
// document's type, number, date and time, one group of lines per item,
// discount or payment, the totals and the fiscal footer.
//
// The layout does no arithmetic of its own: every amount is given by the
// controller (FiscalController), as it computed it for its answers and its
// day totals, so a wrong figure there is a wrong figure on paper.
//
// Amounts are in cents; quantities, prices and rates as the request gave
// them. Numbers are written with a decimal comma, as the controller prints
// them ("1,000 x 2,50").
//
// Thread safety: a Paper is used by one thread; PrintedDocument is a value.
#ifndef TOOLS_ZORBEL_EMULATOR_PAPER_H_
#define TOOLS_ZORBEL_EMULATOR_PAPER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZorbelEmulator {

// Characters on one line of the roll.
inline constexpr unsigned PAPER_WIDTH = 40;

// One finished document as printed.
struct PrintedDocument {
  std::uint32_t Type = 0;  // TiposComprobante code
  unsigned Number = 0;     // the number AbrirDocumento and CerrarDocumento answered
  bool Fiscal = false;
  bool Cancelled = false;
  std::vector<std::string> Lines;  // each at most PAPER_WIDTH bytes

  // The lines, each ended by a line feed (internal character set).
  std::string Text() const;
};

// "1234,50" (a minus sign before negative amounts).
std::string PaperAmount(std::int64_t Cents);
// The document type as the controller titles it: the catalogue's name in
// capitals, split into words ("TIQUE FACTURA A"); the code for a type the
// catalogue does not list.
std::string DocumentTitle(std::uint32_t Type);
// "00001-00000042": the point of sale and the document number.
std::string DocumentNumberText(unsigned Number);

class Paper {
 public:
  // Starts a new document (what was laid out before is dropped).
  void Begin(std::uint32_t Type, unsigned Number, bool Fiscal, std::string_view Date,
             std::string_view Time);
  bool Open() const { return open_; }

  // A sold item: "quantity x price" on one line, then the description with
  // the VAT rate and the item's amount.
  void Item(std::string_view Description, double Quantity, double Price, double Rate,
            std::int64_t Amount);
  // A discount, adjustment or deposit line: the description and its signed
  // amount.
  void Adjustment(std::string_view Description, std::int64_t Amount);
  // Item Index (from 1) voided: its amount taken back.
  void Void(unsigned Index, std::int64_t Amount);
  // Text printed as it was sent (fiscal or non-fiscal).
  void Text(std::string_view Text);
  void Subtotal(std::int64_t Amount);
  // A payment (a negative amount: a payment taken back).
  void Payment(std::string_view Description, std::int64_t Amount);

  // The document as closed: for a fiscal one the subtotal, the total, the
  // payments received and the change, the VAT it holds, then the footer.
  PrintedDocument Close(std::int64_t Total, std::int64_t Paid, std::int64_t Vat);
  // The document as cancelled: what was printed, the cancel mark and the
  // footer.
  PrintedDocument Cancel();

 private:
  // Left text and a right-aligned text on one line; a left text that does
  // not fit goes on lines of its own before it.
  void LeftRight(std::vector<std::string>& Out, std::string_view Left, std::string_view Right);
  void Centered(std::vector<std::string>& Out, std::string_view Text);
  void Rule(std::vector<std::string>& Out);
  void Footer();
  PrintedDocument Finish();

  bool open_ = false;
  PrintedDocument doc_;
  std::vector<std::string> payments_;
};

}  // namespace ZorbelEmulator

#endif  // TOOLS_ZORBEL_EMULATOR_PAPER_H_
