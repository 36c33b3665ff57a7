// Numbers to text and back, character helpers, byte counts and durations.
//
// Every text built here lives in the calling thread's own rotating pool, so
// the functions need no lock. The pool is a thread_local object with a
// trivial destructor: its storage stays usable for the whole life of the
// thread, including from other objects' destructors at thread or process end.
#include "vxb/common/base/ascii.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "vxb/common/base/circular.h"

namespace VXB::ASCII {

// The zero pair ends the table: IsPrintable stops its scan at the first entry whose Lower is '\0'.
const SpecialLetter SpecialLetters[8] = {
    {'\xA0', 'A'}, {'\x82', 'E'},    {'\xA1', 'I'},    {'\xA2', 'O'},
    {'\xA3', 'U'}, {'\x81', '\x9A'}, {'\xA4', '\xA5'}, {'\0', '\0'},
};

namespace {

using Pool = CircularChars<POOL_BUFFER_SIZE, POOL_BUFFERS>;

// Size of the piece that one number text takes from the pool.
constexpr unsigned NUMBER_TEXT_SIZE = 64;
// Size of the piece that one duration text takes from the pool.
constexpr unsigned DURATION_TEXT_SIZE = 102;
// Largest zero padding a number text can hold.
constexpr unsigned MAX_PADDING = NUMBER_TEXT_SIZE - 1;

// Indexed directly by character code 0..31, matching the order of the Chars enum.
constexpr const char* CONTROL_NAMES[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

// Being thread_local, each thread rotates through its own pool, so returned texts are never shared
// between threads.
Pool& ThreadPool() {
  static thread_local Pool pool;
  return pool;
}

char* NumberPiece() { return ThreadPool().GetBuf(NUMBER_TEXT_SIZE); }

// snprintf cuts any output to 63 characters plus the terminator of the 64-byte piece.
const char* Format(const char* format, auto value) {
  char* p = NumberPiece();
  std::snprintf(p, NUMBER_TEXT_SIZE, format, value);
  return p;
}

const char* FormatPadded(const char* format, unsigned padding, auto value) {
  // Capping the padding at 63 keeps the padded text within the piece. For example, a padding of
  // 100 is used as 63.
  if (padding > MAX_PADDING) padding = MAX_PADDING;
  char* p = NumberPiece();
  std::snprintf(p, NUMBER_TEXT_SIZE, format, static_cast<int>(padding), value);
  return p;
}

// The strtoul reading (blanks, optional sign, optional "0x" in base 16,
// digits up to the first other character) restricted to 32 bits: a value
// that does not fit, or a negative one, gives the "no value" 0xFFFFFFFF.
std::uint32_t ParseUnsigned(const char* s, unsigned base) {
  constexpr std::uint32_t NO_VALUE = 0xFFFFFFFFu;
  // A null text reads as 0, not as the "no value" 0xFFFFFFFF.
  if (s == nullptr) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // "0x" is skipped only when a hex digit follows it, so "0x" alone reads its '0' as the value 0
  // and stops at 'x'.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2], 16) >= 0) {
    p += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (int d; (d = DigitValue(*p, base)) >= 0; ++p) {
    value = value * base + static_cast<unsigned>(d);
    // Saturating at every step keeps value * base within 64 bits for any base up to 36.
    if (value > NO_VALUE) {
      overflow = true;
      value = NO_VALUE;
    }
  }
  // A minus sign fails only with a nonzero value, so "-0" reads as 0.
  if (overflow || (negative && value != 0)) return NO_VALUE;
  return static_cast<std::uint32_t>(value);
}

bool IsHexDigit(char c) { return DigitValue(c, 16) >= 0; }

// Shared by all threads; each call takes the next buffer in turn.
constexpr unsigned IDENTIFIER_BUFFERS = 20;
constexpr unsigned IDENTIFIER_SIZE = 100;
// The buffers are shared by all threads. The atomic counter only spreads calls across the buffers,
// so a buffer is reused after 20 further calls from any thread.
char identifier_buffers[IDENTIFIER_BUFFERS][IDENTIFIER_SIZE];
std::atomic<unsigned> identifier_next{0};

}  // namespace

// For example, 'f' in base 16 gives 15, while 'g' in base 16 and '9' in base 8 give -1.
int DigitValue(char c, unsigned Base) {
  int v;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'a' && c <= 'z') {
    v = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'Z') {
    v = c - 'A' + 10;
  } else {
    return -1;
  }
  return v < static_cast<int>(Base) ? v : -1;
}

const char* ToString(Byte i, bool Hex) { return Format(Hex ? "%X" : "%u", unsigned{i}); }

const char* ToString(std::uint32_t i, bool Hex) {
  if (Hex) return Format("%" PRIX32, i);
  // Only the decimal form applies the "no value" rule; the hexadecimal form prints the digits.
  if (i == 0xFFFFFFFFu) return INVALID_VALUE_REPRESENTATION;
  return Format("%" PRIu32, i);
}

const char* ToString(std::int32_t i, bool Hex) {
  if (Hex) return Format("%" PRIX32, static_cast<std::uint32_t>(i));
  return Format("%" PRId32, i);
}

const char* ToString(std::int64_t i, bool Hex) {
  if (Hex) return Format("%" PRIX64, static_cast<std::uint64_t>(i));
  return Format("%" PRId64, i);
}

const char* ToString(std::uint64_t i, bool Hex) {
  if (Hex) return Format("%" PRIx64, i);
  if (i == ~std::uint64_t{0}) return INVALID_VALUE_REPRESENTATION;
  return Format("%" PRIu64, i);
}

const char* ToStringZPadded(std::int32_t i, unsigned Padding, bool Hex) {
  if (Hex) return FormatPadded("%0*" PRIX32, Padding, static_cast<std::uint32_t>(i));
  return FormatPadded("%0*" PRId32, Padding, i);
}

const char* ToStringZPadded(std::uint32_t i, unsigned Padding, bool Hex) {
  if (i == 0xFFFFFFFFu) return INVALID_VALUE_REPRESENTATION;
  return FormatPadded(Hex ? "%0*" PRIX32 : "%0*" PRIu32, Padding, i);
}

const char* ToString(bool b) { return b ? "S\xA1" : "No"; }

const char* ToString(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code == 127) return "DEL";
  if (code < 32) return CONTROL_NAMES[code];
  // A two-byte piece from the pool holds the character and its terminator.
  char* p = ThreadPool().GetBuf(2);
  p[0] = IsPrintable(c) ? c : '.';
  p[1] = '\0';
  return p;
}

std::uint32_t FromDecimalUnsigned(const char* s) {
  // Only the exact text "-" gives the "no value" result; a "-5" goes on to ParseUnsigned and
  // saturates.
  if (s != nullptr && std::strcmp(s, INVALID_VALUE_REPRESENTATION) == 0) return 0xFFFFFFFFu;
  return ParseUnsigned(s, 10);
}

std::uint32_t FromHex(const char* s) { return ParseUnsigned(s, 16); }

bool IsNumeric(const char* s, bool Signed) {
  if (s == nullptr) return false;
  // The loop never runs on an empty text, so "" counts as numeric, and with Signed so does "-"
  // alone.
  if (Signed && *s == '-') ++s;
  for (; *s != '\0'; ++s) {
    if (!IsDigit(*s)) return false;
  }
  return true;
}

bool IsHex(const char* s) {
  if (s == nullptr) return false;
  for (; *s != '\0'; ++s) {
    if (!IsHexDigit(*s)) return false;
  }
  return true;
}

bool IsPrintable(char c) {
  const auto code = static_cast<unsigned char>(c);
  if (code >= 32 && code < 127) return true;
  // Characters outside 32..126 are printable only if they match an entry of SpecialLetters, in
  // either case.
  for (const SpecialLetter* l = SpecialLetters; l->Lower != '\0'; ++l) {
    if (code == static_cast<unsigned char>(l->Lower) ||
        code == static_cast<unsigned char>(l->Upper)) {
      return true;
    }
  }
  return false;
}

const char* ToIdentifier(const char* s) {
  char* out = identifier_buffers[identifier_next.fetch_add(1, std::memory_order_relaxed) %
                                 IDENTIFIER_BUFFERS];
  unsigned n = 0;
  if (s != nullptr) {
    // The output is cut at 99 characters so the terminator fits. For example, "ab-1" becomes
    // "AB_1".
    for (; s[n] != '\0' && n < IDENTIFIER_SIZE - 1; ++n) {
      char c = s[n];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      out[n] = ((c >= 'A' && c <= 'Z') || IsDigit(c)) ? c : '_';
    }
  }
  out[n] = '\0';
  return out;
}

char* GetBuffer(unsigned& Size) {
  std::size_t size = Size;
  // The pool may hand out less than was asked, so Size is written back with the size actually
  // given.
  char* p = ThreadPool().GetBufAtMost(size);
  Size = static_cast<unsigned>(size);
  return p;
}

const char* Bytes::ToString() const {
  constexpr std::uint64_t K = 1024;
  constexpr std::uint64_t MEGA = 1048576;
  constexpr std::uint64_t GIGA = 1073741824;
  char* p = NumberPiece();
  // The units switch at 1024, 1048576 and above 0x3FFFFFFF, which is 1073741823, one below the GB
  // divisor.
  if (n_ < K) {
    std::snprintf(p, NUMBER_TEXT_SIZE, "%" PRIu64 " bytes", n_);
    return p;
  }
  std::uint64_t divisor = GIGA;
  const char* suffix = "GB";
  if (n_ < MEGA) {
    divisor = K;
    suffix = "KB";
  } else if (n_ <= 0x3FFFFFFF) {
    divisor = MEGA;
    suffix = "MB";
  }
  int len = std::snprintf(p, NUMBER_TEXT_SIZE, "%.02f",
                          static_cast<double>(n_) / static_cast<double>(divisor));
  if (len < 0) len = 0;
  if (len > static_cast<int>(NUMBER_TEXT_SIZE) - 1) len = NUMBER_TEXT_SIZE - 1;
  while (len > 0 && p[len - 1] == '0') --len;
  if (len > 0 && p[len - 1] == '.') --len;
  std::snprintf(p + len, NUMBER_TEXT_SIZE - len, "%s", suffix);
  return p;
}

const char* Milliseconds::ToString() const {
  constexpr std::uint64_t HOUR = 3600000;
  constexpr std::uint64_t MINUTE = 60000;
  constexpr std::uint64_t SECOND = 1000;
  char* p = ThreadPool().GetBuf(DURATION_TEXT_SIZE);
  // Durations under two seconds stay in milliseconds, such as "1500ms".
  if (n_ < 2000) {
    std::snprintf(p, DURATION_TEXT_SIZE, "%" PRIu64 "ms", n_);
    return p;
  }
  // For example, 3723004 splits into {1, 2, 3, 4} and gives "1h 2m 3s 4ms". Zero parts are
  // skipped, so 2500 gives "2s 500ms".
  const std::uint64_t parts[4] = {n_ / HOUR, n_ % HOUR / MINUTE, n_ % MINUTE / SECOND, n_ % SECOND};
  constexpr const char* UNITS[4] = {"h", "m", "s", "ms"};
  unsigned len = 0;
  p[0] = '\0';
  for (unsigned i = 0; i < 4; ++i) {
    if (parts[i] == 0) continue;
    int w = std::snprintf(p + len, DURATION_TEXT_SIZE - len, "%s%" PRIu64 "%s", len ? " " : "",
                          parts[i], UNITS[i]);
    if (w < 0) break;
    len += static_cast<unsigned>(w);
    // The loop stops once the piece is full, since snprintf has already cut the text at that
    // point.
    if (len >= DURATION_TEXT_SIZE - 1) break;
  }
  return p;
}

}  // namespace VXB::ASCII
