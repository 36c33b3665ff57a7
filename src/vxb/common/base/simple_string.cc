/*
 * Keeps an owned copy of a text either inside the object, for up to INLINE_SIZE characters, or in
 * a heap array, with string_ pointing at whichever holds it, or null for no text. Assign and
 * Append build the new text completely before Release frees the old heap array, so a source lying
 * inside the string itself stays readable while it is copied. Take moves a text by copying inline
 * bytes or by taking the heap pointer, and leaves the source without text. Comparisons go through
 * Compare, which folds ASCII letters when either side is case-insensitive; null ranks before any
 * text.
 */
#include "vxb/common/base/simple_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace VXB {

namespace {

unsigned char Fold(unsigned char c) {
  // Only ASCII A-Z fold; other bytes, including those above 127, compare unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Byte-by-byte three-way comparison of two texts with known lengths, the
// shorter one first when one is a prefix of the other.
int Compare(const char* a, unsigned alen, const char* b, unsigned blen, bool insensitive) {
  const unsigned n = alen < blen ? alen : blen;
  for (unsigned i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (insensitive) {
      x = Fold(x);
      y = Fold(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  // All shared bytes are equal here, so length decides: "abc" against "abcd" gives -1.
  if (alen == blen) return 0;
  return alen < blen ? -1 : 1;
}

unsigned TextLength(const char* s) { return static_cast<unsigned>(std::strlen(s)); }

}  // namespace

SimpleString::SimpleString(const char* s, unsigned Size) {
  // ("abcdef", 3) keeps "abc"; with Size 0 the whole text is measured with strlen.
  if (s != nullptr) Assign(s, Size != 0 ? Size : TextLength(s));
}

SimpleString::SimpleString(const SimpleString& o) : insensitive_(o.insensitive_) {
  // The flag is copied too; a source without text leaves this string without text.
  if (o.string_ != nullptr) Assign(o.string_, o.len_);
}

SimpleString::SimpleString(SimpleString&& o) noexcept : insensitive_(o.insensitive_) { Take(o); }

SimpleString& SimpleString::operator=(const SimpleString& o) {
  if (this != &o) {
    if (o.string_ != nullptr) {
      Assign(o.string_, o.len_);
    } else {
      Assign(nullptr, 0);
    }
    insensitive_ = o.insensitive_;
  }
  return *this;
}

SimpleString& SimpleString::operator=(SimpleString&& o) noexcept {
  if (this != &o) {
    // Release comes first because Take overwrites string_ without freeing what it held.
    Release();
    Take(o);
    insensitive_ = o.insensitive_;
  }
  return *this;
}

SimpleString& SimpleString::operator=(const char* s) {
  Assign(s, s != nullptr ? TextLength(s) : 0);
  return *this;
}

SimpleString::~SimpleString() { Release(); }

void SimpleString::Release() {
  // Inline and null texts need no freeing; delete[] of null does nothing.
  if (string_ != inline_) delete[] string_;
}

void SimpleString::Take(SimpleString& o) {
  if (o.string_ == o.inline_) {
    // An inline text must be copied, since pointing at o's inline_ would dangle once o is gone; a
    // heap text is simply taken. o ends with no text, so its destructor frees nothing.
    std::memcpy(inline_, o.inline_, o.len_ + 1);
    string_ = inline_;
  } else {
    string_ = o.string_;
  }
  len_ = o.len_;
  o.string_ = nullptr;
  o.len_ = 0;
}

// Replaces the text with a copy of size bytes of s (no text for null). The
// copy is made before the old text is freed, so s may point into it.
void SimpleString::Assign(const char* s, unsigned size) {
  if (s == nullptr) {
    Release();
    string_ = nullptr;
    len_ = 0;
    return;
  }
  char* copy = inline_;
  // More than 31 characters go to the heap: a 32-character text allocates 33 bytes with its
  // terminator.
  if (size > INLINE_SIZE) {
    copy = new char[size + 1];
    std::memcpy(copy, s, size);
  } else {
    std::memmove(inline_, s, size);  // s may lie in inline_ itself
  }
  copy[size] = '\0';
  // Freed only after the copy, so a short text taken from this string's own heap text is already
  // in inline_ when that array goes.
  Release();
  string_ = copy;
  len_ = size;
}

// Appends size bytes of s; s may point into this string's own text.
void SimpleString::Append(const char* s, unsigned size) {
  if (s == nullptr) return;
  const unsigned total = len_ + size;
  char joined_inline[INLINE_SIZE + 1];
  // A short result is built on the stack, not straight into inline_, because both the current text
  // and s may lie in inline_ and would be overwritten while read; "ab" appended to itself gives
  // "abab".
  char* joined = total > INLINE_SIZE ? new char[total + 1] : joined_inline;
  if (string_ != nullptr) std::memcpy(joined, string_, len_);
  std::memcpy(joined + len_, s, size);
  joined[total] = '\0';
  if (joined == joined_inline) std::memcpy(inline_, joined_inline, total + 1);
  Release();
  string_ = joined == joined_inline ? inline_ : joined;
  len_ = total;
}

bool SimpleString::operator<(const SimpleString& o) const {
  // No text sorts before any text; two strings without text are not less than each other.
  if (string_ == nullptr || o.string_ == nullptr) return string_ == nullptr && o.string_ != nullptr;
  // Case-insensitive when either side is.
  return Compare(string_, len_, o.string_, o.len_, insensitive_ || o.insensitive_) < 0;
}

bool SimpleString::operator==(const SimpleString& o) const {
  if (string_ == nullptr || o.string_ == nullptr) return string_ == o.string_;
  return Compare(string_, len_, o.string_, o.len_, insensitive_ || o.insensitive_) == 0;
}

bool SimpleString::operator<(const char* s) const {
  if (string_ == nullptr || s == nullptr) return string_ == nullptr && s != nullptr;
  // Against a plain text only this string's flag counts.
  return Compare(string_, len_, s, TextLength(s), insensitive_) < 0;
}

bool SimpleString::operator==(const char* s) const {
  if (string_ == nullptr || s == nullptr) return string_ == s;
  return Compare(string_, len_, s, TextLength(s), insensitive_) == 0;
}

// A string without text has length 0, so its null pointer is never read.
char SimpleString::operator[](unsigned n) const { return n < len_ ? string_[n] : '\0'; }

SimpleString& SimpleString::operator+=(const SimpleString& o) {
  Append(o.string_, o.len_);
  return *this;
}

SimpleString& SimpleString::operator+=(const char* s) {
  if (s != nullptr) Append(s, TextLength(s));
  return *this;
}

SimpleString operator+(const SimpleString& a, const SimpleString& b) {
  SimpleString r(a);
  r += b;
  return r;
}

SimpleString operator+(const SimpleString& a, const char* b) {
  SimpleString r(a);
  r += b;
  return r;
}

SimpleString operator+(const char* a, const SimpleString& b) {
  SimpleString r(a);
  r += b;
  // The result takes b's flag, while the other two operators take a's through the copy
  // constructor.
  r.insensitive_ = b.insensitive_;
  return r;
}

SimpleString SimpleString::FromFormat(const char* f, ...) {
  if (f == nullptr) return SimpleString();
  char buffer[MAX_FORMAT + 1];
  va_list args;
  va_start(args, f);
  int n = std::vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  if (n < 0) return SimpleString();
  // vsnprintf returns the full length it wanted: a 5000-character result is cut to MAX_FORMAT,
  // 4095. Otherwise strlen is used, which stops at any formatted zero byte.
  return SimpleString(buffer, n > static_cast<int>(MAX_FORMAT) ? MAX_FORMAT : TextLength(buffer));
}

SimpleString& SimpleString::CaseInsensitive(bool b) {
  // Returns *this so the call can be chained after construction.
  insensitive_ = b;
  return *this;
}

}  // namespace VXB
