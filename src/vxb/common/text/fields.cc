/*
 * Implements Fields and FieldsBySeparators: a list of [From, To) byte ranges laid over either a
 * borrowed text (const_source_) or an owned built text (custom_source_, used_ bytes in use out of
 * source_size_). Reads go through CurrentText and CurrentSize, which prefer the built text
 * whenever one exists. Appends go through EnsureBuilt, which turns a borrowed text into a built
 * one by re-adding its fields, then AppendField or AppendFields, which grow the buffer through
 * Reserve. Replacing a field with a value of another length rebuilds the whole text from a copy of
 * the object. Field texts are handed out from a per-thread rotating pool.
 */
#include "vxb/common/text/fields.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "vxb/common/base/circular.h"
#include "vxb/common/runtime/error.h"

namespace VXB {

namespace {

using FieldPool = CircularChars<Fields::RING_BUFFER_SIZE, Fields::RING_BUFFERS>;

// The calling thread's pool of field texts. Trivially destructible, so its
// storage stays usable for the whole life of the thread.
FieldPool& ThreadPool() {
  static thread_local FieldPool pool;
  return pool;
}

// Refuses a value of Size bytes that a field cannot hold.
bool FieldTooLong(std::size_t Size, std::size_t Limit) {
  return Error::SetWithContext(Error::IO_PARAM_ERROR,
                               "Campo de %zu bytes demasiado grande (m\xA0ximo %zu)", Size, Limit);
}

// Takes a pool piece for Size bytes plus a terminator, copies the bytes and
// terminates them. A field the pool cannot hold whole is not cut: the text
// is empty, Size 0, and the error is recorded.
char* CopyToPool(const Byte* Data, unsigned& Size) {
  // Widened to size_t so that Size + 1 cannot wrap when Size is the largest unsigned.
  if (std::size_t{Size} + 1 > FieldPool::POOL_SIZE) {
    FieldTooLong(Size, FieldPool::POOL_SIZE - 1);
    Size = 0;
  }
  char* p = ThreadPool().GetBuf(std::size_t{Size} + 1);
  // Size 0 also covers a null Data passed by GetBinaryField for an empty field, so memcpy never
  // sees a null source.
  if (Size > 0) std::memcpy(p, Data, Size);
  p[Size] = '\0';
  return p;
}

}  // namespace

Fields::Fields(const char* s)
    : const_source_(reinterpret_cast<const Byte*>(s)),
      source_size_(s != nullptr ? static_cast<std::uint32_t>(std::strlen(s)) : 0) {}

Fields::Fields(const Fields& o) { CopyFrom(o); }

Fields& Fields::operator=(const Fields& o) {
  // Without this guard, CopyFrom would replace custom_source_ with a fresh buffer, freeing the old
  // one, and then copy from the freed bytes.
  if (this != &o) CopyFrom(o);
  return *this;
}

Fields::~Fields() = default;

void Fields::CopyFrom(const Fields& o) {
  const_source_ = o.const_source_;
  source_size_ = o.source_size_;
  used_ = o.used_;
  field_boundaries_ = o.field_boundaries_;
  if (o.custom_source_ != nullptr) {
    // The text and its terminator; what lies beyond is never read.
    custom_source_ = std::make_unique_for_overwrite<Byte[]>(o.source_size_);
    std::memcpy(custom_source_.get(), o.custom_source_.get(),
                std::min<std::size_t>(std::size_t{o.used_} + 1, o.source_size_));
  } else {
    custom_source_.reset();
  }
}

const Byte* Fields::CurrentText() const {
  return custom_source_ != nullptr ? custom_source_.get() : const_source_;
}

unsigned Fields::CurrentSize() const {
  if (custom_source_ != nullptr) return used_;
  // A borrowed text reports the size it was given; with none, 0 is reported even if a size was
  // stored.
  return const_source_ != nullptr ? source_size_ : 0;
}

const char* Fields::ToString() const {
  const Byte* text = CurrentText();
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

const Byte* Fields::GetBinary(unsigned& Size) const {
  Size = CurrentSize();
  return CurrentText();
}

void Fields::SetString(const char* s) {
  SetBinary(reinterpret_cast<const Byte*>(s),
            s != nullptr ? static_cast<unsigned>(std::strlen(s)) : 0);
}

void Fields::SetBinary(const Byte* b, unsigned Size) {
  custom_source_.reset();
  used_ = 0;
  const_source_ = b;
  // A null b forces size 0, so CurrentSize never reports bytes behind a null pointer.
  source_size_ = b != nullptr ? Size : 0;
  field_boundaries_.clear();
}

void Fields::NewString() {
  // The first block holds only a terminator. Later appends grow it through Reserve.
  custom_source_ = std::make_unique_for_overwrite<Byte[]>(CUSTOM_SOURCE_BLOCK);
  custom_source_[0] = 0;
  const_source_ = nullptr;
  source_size_ = CUSTOM_SOURCE_BLOCK;
  used_ = 0;
  field_boundaries_.clear();
}

void Fields::Clear() {
  if (custom_source_ == nullptr) {
    // Nothing built: no text, as a new object has, and no storage made for
    // a container that may only be copied into or read.
    const_source_ = nullptr;
    source_size_ = 0;
    used_ = 0;
    field_boundaries_.clear();
    return;
  }
  // source_size_ is kept: it remains the capacity of the storage that is reused.
  const_source_ = nullptr;
  used_ = 0;
  custom_source_[0] = 0;
  field_boundaries_.clear();
}

// Fields stays unchanged. FieldsBySeparators replaces this with its own split.
unsigned Fields::Split() { return 0; }

void Fields::EnsureBuilt() {
  if (custom_source_ != nullptr) return;
  // The copy keeps the borrowed pointer and boundaries, which NewString is about to clear.
  const Fields borrowed(*this);
  NewString();
  const Byte* text = borrowed.CurrentText();
  for (const Field& f : borrowed.field_boundaries_) {
    // NewBinaryField is virtual, so a FieldsBySeparators rebuilds with its separator between
    // fields. Its own EnsureBuilt call returns at once because NewString has already made storage.
    NewBinaryField(text + f.From, f.To - f.From);
  }
}

void Fields::ReserveFirstFields() { field_boundaries_.reserve(FIRST_FIELDS); }

void Fields::Reserve(std::uint64_t Extra) {
  // The +1 is the terminator. Worked in 64 bits so used_ + Extra cannot wrap.
  const std::uint64_t needed = std::uint64_t{used_} + Extra + 1;
  if (needed <= source_size_) return;
  const std::uint64_t capacity =
      (needed + CUSTOM_SOURCE_BLOCK - 1) / CUSTOM_SOURCE_BLOCK * CUSTOM_SOURCE_BLOCK;
  // Every byte up to used_ is copied and the writer terminates the text.
  auto grown = std::make_unique_for_overwrite<Byte[]>(capacity);
  // With no built text there is nothing to keep, and the new buffer starts uninitialised.
  if (custom_source_ != nullptr) std::memcpy(grown.get(), custom_source_.get(), used_);
  custom_source_ = std::move(grown);
  source_size_ = static_cast<std::uint32_t>(capacity);
}

unsigned Fields::AppendField(const Byte* Data, unsigned Size, const char* Separator) {
  if (Data == nullptr) Size = 0;
  if (Size > MAX_FIELD) {
    FieldTooLong(Size, MAX_FIELD);
    return 0;
  }
  // The first field of a text is never preceded by a separator.
  const unsigned separator = (Separator != nullptr && !field_boundaries_.empty()) ? 1 : 0;
  const std::uint64_t extra = std::uint64_t{separator} + Size;
  // Offsets are 32-bit: a text that would outgrow them takes no more fields.
  if (std::uint64_t{used_} + extra + 1 + CUSTOM_SOURCE_BLOCK >
      std::numeric_limits<std::uint32_t>::max()) {
    return 0;
  }

  // Data may lie inside the buffer that is about to be replaced.
  const Byte* base = custom_source_.get();
  const bool inside = Size > 0 && Data >= base && Data < base + source_size_;
  const std::size_t offset = inside ? static_cast<std::size_t>(Data - base) : 0;
  // Once Reserve has replaced the buffer, a Data inside it would point into freed storage. The
  // saved offset relocates it.
  Reserve(extra);
  if (inside) Data = custom_source_.get() + offset;

  Byte* text = custom_source_.get();
  if (separator != 0) text[used_++] = static_cast<Byte>(*Separator);
  // The boundary starts after the separator, so the separator belongs to no field.
  AddBoundary(used_, used_ + Size);
  // memmove rather than memcpy, because a value taken from the built text may overlap the
  // destination.
  if (Size > 0) std::memmove(text + used_, Data, Size);
  used_ += Size;
  text[used_] = 0;
  return Size;
}

unsigned Fields::AppendFields(std::span<const std::string_view> Texts, const char* Separator) {
  std::uint64_t total = 0;
  bool each_fits = true;
  for (std::string_view t : Texts) {
    // Any text over MAX_FIELD sends the whole batch down the slow path, so that the error is
    // recorded at that text.
    each_fits = each_fits && t.size() <= MAX_FIELD;
    // Counts a separator byte for every text, even the first or with no separator, so the
    // reservation may exceed the need but never falls short.
    total += t.size() + 1;  // with its separator
  }
  if (!each_fits || std::uint64_t{used_} + total + 1 + CUSTOM_SOURCE_BLOCK >
                        std::numeric_limits<std::uint32_t>::max()) {
    // One by one, to stop at the text that cannot be stored, with its error.
    unsigned n = 0;
    for (std::string_view t : Texts) {
      const std::size_t before = field_boundaries_.size();
      AppendField(reinterpret_cast<const Byte*>(t.data()), static_cast<unsigned>(t.size()),
                  Separator);
      // A refused text adds no boundary. Its count not growing is the signal to stop, and the
      // fields before it stay appended.
      if (field_boundaries_.size() != before + 1) break;
      ++n;
    }
    return n;
  }
  Reserve(total);
  // Boundaries are pushed directly rather than through AddBoundary, so they are reserved here in
  // one step.
  field_boundaries_.reserve(field_boundaries_.size() + Texts.size());
  Byte* text = custom_source_.get();
  for (std::string_view t : Texts) {
    if (Separator != nullptr && !field_boundaries_.empty())
      text[used_++] = static_cast<Byte>(*Separator);
    const auto size = static_cast<std::uint32_t>(t.size());
    field_boundaries_.push_back({used_, used_ + size});  // room made above
    if (size > 0) std::memcpy(text + used_, t.data(), size);
    used_ += size;
  }
  // A single terminator after the whole batch. The text stays terminated even when Texts is empty,
  // since Reserve(0) made room for it.
  text[used_] = 0;
  return static_cast<unsigned>(Texts.size());
}

bool Fields::FormatField(char* Scratch, unsigned& Length, const char* Format, va_list Args) {
  // The scratch is left as an empty text on every path, including a null Format, which yields an
  // empty field and true.
  Scratch[0] = '\0';
  Length = 0;
  if (Format == nullptr) return true;
  if (Format[0] == '%' && Format[1] == 's' && Format[2] == '\0') {
    // One whole text, the common case (a document's value into a packet
    // field): copied as printf would, without its machinery. A null text is
    // left to printf.
    va_list copy;
    // The argument is read from a copy, so that Args still starts at the text if vsnprintf has to
    // be used after all.
    va_copy(copy, Args);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    if (text != nullptr) {
      const std::size_t size = std::strlen(text);
      if (size > MAX_FIELD) return FieldTooLong(size, MAX_FIELD);
      // Copies the terminator too. size is at most MAX_FIELD, so it fits the MAX_FIELD + 1
      // scratch.
      std::memcpy(Scratch, text, size + 1);
      Length = static_cast<unsigned>(size);
      return true;
    }
  }
  // n is the full length the text would have had. Anything above MAX_FIELD means the scratch holds
  // a truncated text, which is refused below.
  const int n = std::vsnprintf(Scratch, MAX_FIELD + 1, Format, Args);
  if (n < 0) {
    Scratch[0] = '\0';
    return Error::SetWithContext(Error::IO_FORMAT_ERROR, "Formato de campo \xA1nvalido: %s",
                                 Format);
  }
  if (static_cast<unsigned>(n) > MAX_FIELD)
    return FieldTooLong(static_cast<unsigned>(n), MAX_FIELD);
  Length = static_cast<unsigned>(n);
  return true;
}

unsigned Fields::NewTextField(const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  const unsigned n = vNewTextField(Format, args);
  va_end(args);
  return n;
}

unsigned Fields::vNewTextField(const char* Format, va_list Args) {
  char scratch[MAX_FIELD + 1];
  unsigned len = 0;
  // Formatting comes before EnsureBuilt, so a bad format or an oversized value leaves a borrowed
  // text untouched.
  if (!FormatField(scratch, len, Format, Args)) return 0;
  EnsureBuilt();
  return AppendField(reinterpret_cast<const Byte*>(scratch), len, nullptr);
}

unsigned Fields::NewBinaryField(const Byte* Data, unsigned Size) {
  EnsureBuilt();
  return AppendField(Data, Size, nullptr);
}

bool Fields::SetTextField(unsigned n, const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  const bool ok = vSetTextField(n, Format, args);
  va_end(args);
  return ok;
}

bool Fields::vSetTextField(unsigned n, const char* Format, va_list Args) {
  char scratch[MAX_FIELD + 1];
  unsigned len = 0;
  if (!FormatField(scratch, len, Format, Args)) return false;
  return ReplaceField(n, reinterpret_cast<const Byte*>(scratch), len);
}

bool Fields::SetBinaryField(unsigned n, const Byte* Data, unsigned Size) {
  // A null Data is stored as an empty field rather than read.
  if (Data == nullptr) Size = 0;
  return ReplaceField(n, Data, Size);
}

bool Fields::ReplaceField(unsigned n, const Byte* Data, unsigned Size) {
  if (Size > MAX_FIELD) return FieldTooLong(Size, MAX_FIELD);
  // A value taken from this object's own built text would be freed by the
  // growth or rebuild below: take a copy of it first.
  std::vector<Byte> own_copy;
  const Byte* base = custom_source_.get();
  // Data is compared against the whole capacity rather than just used_, which keeps the test a
  // simple range check.
  if (base != nullptr && Size > 0 && Data >= base && Data < base + source_size_) {
    own_copy.assign(Data, Data + Size);
    Data = own_copy.data();
  }
  if (n >= field_boundaries_.size()) {
    // Pads with empty fields up to n. A pad that adds no boundary means the text has reached its
    // limit.
    while (field_boundaries_.size() < n) {
      const std::size_t before = field_boundaries_.size();
      NewBinaryField(nullptr, 0);
      if (field_boundaries_.size() == before) return false;  // nothing can be added
    }
    // An empty value appended here returns false even though its field was added.
    return NewBinaryField(Data, Size) > 0;
  }

  Field& f = field_boundaries_[n];
  // Only a built text is overwritten in place. A borrowed text belongs to the caller and is
  // rebuilt instead.
  if (custom_source_ != nullptr && f.To - f.From == Size) {
    if (Size > 0) std::memmove(custom_source_.get() + f.From, Data, Size);
    return true;
  }

  // The copy owns a duplicate of any built text, so old's bytes stay readable after NewString
  // resets this object.
  const Fields old(*this);
  NewString();
  const Byte* text = old.CurrentText();
  bool ok = true;
  for (unsigned i = 0; i < old.field_boundaries_.size(); ++i) {
    if (i == n) {
      // Only a non-empty value that could not be stored counts as a failure. The other fields are
      // still rebuilt.
      if (NewBinaryField(Data, Size) == 0 && Size > 0) ok = false;
    } else {
      const Field& g = old.field_boundaries_[i];
      NewBinaryField(text + g.From, g.To - g.From);
    }
  }
  return ok;
}

unsigned Fields::GetFieldSize(unsigned n) const {
  if (n >= field_boundaries_.size()) return 0;
  return field_boundaries_[n].To - field_boundaries_[n].From;
}

const Byte* Fields::GetFieldData(unsigned n, unsigned& Size) const {
  Size = GetFieldSize(n);
  // Size is already 0 here. GetFieldSize checks the same bound.
  if (n >= field_boundaries_.size()) return nullptr;
  return CurrentText() + field_boundaries_[n].From;
}

const char* Fields::GetTextField(unsigned n) const {
  unsigned size = GetFieldSize(n);
  // A field that is empty or beyond the end gets a literal "" and takes no pool space. A size
  // above 0 also proves that n is a valid index.
  if (size == 0) return "";
  return CopyToPool(CurrentText() + field_boundaries_[n].From, size);
}

unsigned Fields::CopyTextField(unsigned n, char* Buffer, unsigned MaxBuffer) const {
  if (Buffer == nullptr || MaxBuffer == 0) return 0;
  unsigned size = GetFieldSize(n);
  // One byte is kept for the terminator. For example, an 8-byte field with MaxBuffer 5 gives 4
  // bytes and a zero.
  if (size > MaxBuffer - 1) size = MaxBuffer - 1;
  if (size > 0) std::memcpy(Buffer, CurrentText() + field_boundaries_[n].From, size);
  // When n is beyond the end, an empty text is still written.
  Buffer[size] = '\0';
  return size;
}

const Byte* Fields::GetBinaryField(unsigned n, unsigned& Size) const {
  Size = GetFieldSize(n);
  // Size 0 passes null, and CopyToPool then copies nothing and returns a terminated empty piece.
  const Byte* data = Size > 0 ? CurrentText() + field_boundaries_[n].From : nullptr;
  return reinterpret_cast<const Byte*>(CopyToPool(data, Size));
}

unsigned Fields::CopyBinaryField(unsigned n, Byte* Buffer, unsigned MaxBuffer) const {
  if (Buffer == nullptr || MaxBuffer == 0) return 0;
  unsigned size = GetFieldSize(n);
  if (size > MaxBuffer) size = MaxBuffer;
  if (size > 0) std::memcpy(Buffer, CurrentText() + field_boundaries_[n].From, size);
  // When the field fills the buffer, no terminator is written and the caller has only the count.
  if (size < MaxBuffer) Buffer[size] = 0;
  return size;
}

// ---- FieldsBySeparators ----

FieldsBySeparators::FieldsBySeparators() = default;

FieldsBySeparators::FieldsBySeparators(const char* Source) : Fields(Source) {}

FieldsBySeparators& FieldsBySeparators::operator=(const Fields& o) {
  // Only the base state is assigned. separators_ and consecutive_separators_is_field_ are members
  // of this class and are left alone.
  Fields::operator=(o);
  return *this;
}

bool FieldsBySeparators::IsSeparator(char c) const {
  for (char s : separators_) {
    if (s == c) return true;
  }
  return false;
}

unsigned FieldsBySeparators::Split() {
  // Old boundaries are dropped first, so repeated splits never accumulate fields.
  ClearFields();
  const Byte* text = CurrentText();
  if (text == nullptr) return 0;
  const unsigned limit = CurrentSize();
  std::uint32_t from = 0;
  bool last_was_separator = false;
  std::uint32_t i = 0;
  // Stops at the given size or at the first zero byte, whichever comes first.
  for (; i < limit && text[i] != 0; ++i) {
    if (IsSeparator(static_cast<char>(text[i]))) {
      // Worked example, "a,,b" with separator ',': with the switch on this adds [0,1), the empty
      // [2,2) and at the end [3,4); with it off the second comma only moves from, leaving "a" and
      // "b".
      if (i != from || consecutive_separators_is_field_) {
        AddBoundary(from, i);
        last_was_separator = true;
      }
      from = i + 1;
    } else {
      last_was_separator = false;
    }
  }
  // Adds the last field, or with the switch on, the empty field after a trailing separator: "a,"
  // then has two fields.
  if (i != from || (last_was_separator && consecutive_separators_is_field_)) AddBoundary(from, i);
  return GetNumberOfFields();
}

unsigned FieldsBySeparators::vNewTextField(const char* Format, va_list Args) {
  char scratch[MAX_FIELD + 1];
  unsigned len = 0;
  if (!FormatField(scratch, len, Format, Args)) return 0;
  EnsureBuilt();
  // Checked after EnsureBuilt, so a borrowed text may already have been converted even though
  // nothing is appended.
  if (separators_.empty()) return 0;
  return AppendField(reinterpret_cast<const Byte*>(scratch), len, &separators_[0]);
}

unsigned FieldsBySeparators::NewBinaryField(const Byte* Data, unsigned Size) {
  EnsureBuilt();
  if (separators_.empty()) return 0;
  // New fields are always joined with the first separator, even when several are set.
  return AppendField(Data, Size, &separators_[0]);
}

unsigned FieldsBySeparators::NewBinaryFields(std::span<const std::string_view> Texts) {
  EnsureBuilt();
  if (separators_.empty()) return 0;
  return AppendFields(Texts, &separators_[0]);
}

}  // namespace VXB
