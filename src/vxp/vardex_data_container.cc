// The command/answer container of the fiscal packet protocol.
#include "vxp/vardex_data_container.h"

#include <algorithm>
#include <array>

namespace VXP {

// Both variadic setters only forward to the va_list virtuals, so a derived container implements
// just vSetField and vAddField. va_end runs before the result is returned.
bool TextFieldsByNumberContainer::SetField(unsigned n, const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  bool result = vSetField(n, Format, args);
  va_end(args);
  return result;
}

unsigned TextFieldsByNumberContainer::AddField(const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  unsigned result = vAddField(Format, args);
  va_end(args);
  return result;
}

// Each constructor sets 0x1C as the only separator and counts consecutive separators as a field,
// so an empty field between two separators is kept.
VardexDataContainer::VardexDataContainer(VXB::Byte cmd) : Command(cmd) { InitSeparators(); }

VardexDataContainer::VardexDataContainer(VXB::Byte cmd, const VXB::Fields& f) : Command(cmd) {
  InitSeparators();
  Data = f;
}

// The base is default-built with CP437, so the source's encoding has to be copied explicitly. The
// fields are appended byte for byte rather than reformatted.
VardexDataContainer::VardexDataContainer(const VardexDataContainer& d)
    : TextFieldsByNumberContainer(), Command(d.Command) {
  InitSeparators();
  CurrentCharset = d.CurrentCharset;
  AppendFieldsOf(d);
}

void VardexDataContainer::AppendFieldsOf(const VardexDataContainer& d) {
  // Their bytes as they are, a block of fields at a time, each block with
  // one growth of the text.
  constexpr unsigned BLOCK = 32;
  std::array<std::string_view, BLOCK> texts;
  const unsigned n = d.Data.GetNumberOfFields();
  // Fields go over in blocks of 32: 70 fields are sent as blocks of 32, 32 and 6.
  for (unsigned first = 0; first < n; first += BLOCK) {
    const unsigned count = std::min(BLOCK, n - first);
    for (unsigned i = 0; i < count; ++i) {
      unsigned size = 0;
      const VXB::Byte* bytes = d.Data.GetFieldData(first + i, size);
      texts[i] = std::string_view(reinterpret_cast<const char*>(bytes), size);
    }
    // The views point into d's text, never this container's, as NewBinaryFields requires. A short
    // block ends the copy, and the fields already appended stay.
    if (Data.NewBinaryFields(std::span(texts.data(), count)) < count) return;
  }
}

VardexDataContainer& VardexDataContainer::operator=(const VardexDataContainer& d) {
  // This check is needed: without it, Reset would empty the source before AppendFieldsOf reads it.
  if (this == &d) return *this;
  // Only the field list is cleared here; the separator settings made at construction stay.
  Reset();
  Command = d.Command;
  CurrentCharset = d.CurrentCharset;
  AppendFieldsOf(d);
  return *this;
}

void VardexDataContainer::InitSeparators() {
  Data.ResetSeparators();
  Data.AddSeparator(FIELD_SEPARATOR);
  Data.SetConsecutiveSeparatorsIsField(true);
}

void VardexDataContainer::Reset() { Data.Clear(); }

unsigned VardexDataContainer::GetNumberOfFields() const { return Data.GetNumberOfFields(); }

const char* VardexDataContainer::GetField(unsigned n) const { return Data.GetTextField(n); }

bool VardexDataContainer::vSetField(unsigned n, const char* Format, va_list Args) {
  return Data.vSetTextField(n, Format, Args);
}

bool VardexDataContainer::SetFieldText(unsigned n, std::string_view Text) {
  // Longer than a field holds: refused with the error recorded, as the
  // formatted setter does.
  return Data.SetBinaryField(n, reinterpret_cast<const VXB::Byte*>(Text.data()),
                             static_cast<unsigned>(Text.size()));
}

// Success is judged by the field count, not by NewBinaryField's return: with 3 fields before, the
// call is true only if there are 4 after.
bool VardexDataContainer::AppendFieldText(std::string_view Text) {
  const unsigned before = Data.GetNumberOfFields();
  Data.NewBinaryField(reinterpret_cast<const VXB::Byte*>(Text.data()),
                      static_cast<unsigned>(Text.size()));
  return Data.GetNumberOfFields() == before + 1;
}

unsigned VardexDataContainer::AppendFieldTexts(std::span<const std::string_view> Texts) {
  return Data.NewBinaryFields(Texts);
}

unsigned VardexDataContainer::vAddField(const char* Format, va_list Args) {
  return Data.vNewTextField(Format, Args);
}

}  // namespace VXP
