// Character readers over byte sources.
#include "vxb/common/io/encoded_char_reader.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vxb/common/runtime/error.h"
#include "vxb/common/text/charset_tables.h"

namespace VXB::Driver {

// CharReader.

CharReader::CharReader(const SimpleString& Name) : Generic(Name) {}

CharReader::~CharReader() = default;

// Drops whatever is buffered and reports success; the source itself is not touched.
bool CharReader::Abort() {
  Reset();
  return true;
}

void CharReader::Reset() { ResetBlock(); }

void CharReader::ResetBlock() {
  buf_ptr_ = 0;
  buf_size_ = 0;
}

// Unbuffered, each character costs one ReadBuffer call of one byte. Buffered, the block is
// allocated at first use and refilled only when used up, with the count clamped to BUFFER_SIZE.
// false when a refill brings nothing.
bool CharReader::ReadRaw(char& c) {
  if (!buffered_) {
    Byte b = 0;
    if (ReadBuffer(&b, 1, Constants::WAIT_FOREVER) != 1) return false;
    c = static_cast<char>(b);
    return true;
  }
  if (!buffer_) {
    buffer_ = std::make_unique<Byte[]>(BUFFER_SIZE);
    ResetBlock();
  }
  if (buf_ptr_ >= buf_size_) {
    unsigned n = ReadBuffer(buffer_.get(), BUFFER_SIZE, Constants::WAIT_FOREVER);
    buf_ptr_ = 0;
    buf_size_ = n > BUFFER_SIZE ? BUFFER_SIZE : n;
    if (buf_size_ == 0) return false;
  }
  c = static_cast<char>(buffer_[buf_ptr_++]);
  return true;
}

bool CharReader::GetChar(char& c) {
  if (ReadRaw(c)) return true;
  // After a failed read the block is emptied, so the next call refills it.
  Reset();
  return false;
}

unsigned CharReader::WriteBufferImplementation(const Byte*, unsigned, unsigned) {
  VXB::Error::SetWithContext(VXB::Error::IO_WRITE_ONLY, "CharRead::WriteBuffer");
  return 0;
}

// EncodedCharReader.

EncodedCharReader::EncodedCharReader(const SimpleString& Name, ASCII::Charsets From,
                                     ASCII::Charsets To, ASCII::Entities e)
    : CharReader(Name), EncodedDriver(From, To, e) {
  // Buffered mode makes ReadRaw fill the block that GetPlainRun reads directly.
  SetBufferedMode(true);
  EncodedCharReader::Reset();
}

// Besides the block, the read-ahead ring and any held second UTF-8 byte are cleared.
void EncodedCharReader::Reset() {
  CharReader::Reset();
  buf_last_pos_ = 0;
  write_buf_ptr_ = 0;
  read_buf_ptr_ = 0;
  next_utf8_pending_ = false;
  next_utf8_byte_ = 0;
}

// The ring holds bytes read ahead by GetEntity or pushed back by Unread; they come before the
// source. A zero, from the ring or the source, reads as the end.
bool EncodedCharReader::DoGetChar(char& b) {
  if (read_buf_ptr_ != buf_last_pos_) {
    b = ring_[read_buf_ptr_];
    read_buf_ptr_ = (read_buf_ptr_ + 1) % MAX_CIRCULAR_BUFFER;
    return b != 0;
  }
  if (!ReadRaw(b)) {
    Reset();  // the ring is empty: nothing read ahead is lost
    return false;
  }
  return b != 0;
}

// Steps the read index back one, wrapping below 0 to MAX_CIRCULAR_BUFFER - 1, so DoGetChar gives b
// next.
void EncodedCharReader::Unread(char b) {
  read_buf_ptr_ = (read_buf_ptr_ + MAX_CIRCULAR_BUFFER - 1) % MAX_CIRCULAR_BUFFER;
  ring_[read_buf_ptr_] = b;
}

// A bad character becomes '?'. When the UTF-8 form takes two bytes, the second is held for the
// next GetChar.
void EncodedCharReader::Deliver(char x, bool bad, char& c) {
  if (bad) {
    c = '?';
    return;
  }
  switch (GetCharsetTo()) {
    case ASCII::UTF8: {
      const char in[2] = {x, 0};
      char out[3] = {};
      unsigned n = ASCII::ToUTF8(in, out, sizeof(out), ASCII::NO_ENTITIES);
      c = out[0];
      if (n == 2) {
        next_utf8_pending_ = true;
        next_utf8_byte_ = out[1];
      }
      return;
    }
    case ASCII::LATIN1:
      c = ASCII::Latin1Of(x);
      return;
    default:
      c = x;
      return;
  }
}

// bad stays set until every continuation byte has checked out. Each continuation adds its low six
// bits to cp: a lead giving 3, then 0xA9, gives 3 * 64 + 0x29 = 0xE9.
void EncodedCharReader::ReadUTF8Sequence(char Lead, char& x, bool& bad) {
  bad = true;
  const int more = ASCII::UTF8Continuations(Lead);
  std::uint32_t cp = ASCII::UTF8LeadBits(Lead);
  for (int i = 1; i <= more; ++i) {
    char next = 0;
    if (!DoGetChar(next)) {
      // The input ends inside the sequence: a bad character, and the end
      // stays for the next call.
      Unread(0);
      return;
    }
    if (!ASCII::IsUTF8ContinuationOf(Lead, static_cast<unsigned>(i), next)) {
      // Not a continuation byte: it starts the next character.
      Unread(next);
      return;
    }
    cp = cp * 64u + (static_cast<Byte>(next) & 0x3Fu);
  }
  // A lead with no continuations expected stays bad and is delivered as '?'.
  if (more <= 0) return;
  x = ASCII::FromCodePoint(cp);
  bad = false;
}

bool EncodedCharReader::GetChar(char& c) {
  // The second byte of a two-byte UTF-8 output goes out before anything new is read.
  if (next_utf8_pending_) {
    c = next_utf8_byte_;
    next_utf8_pending_ = false;
    return true;
  }
  char b = 0;
  if (!DoGetChar(b)) return false;
  char x = b;
  bool bad = false;
  switch (GetCharsetFrom()) {
    case ASCII::UTF8:
      if (ASCII::IsUTF8Multibyte(b)) ReadUTF8Sequence(b, x, bad);
      break;
    case ASCII::LATIN1:
      x = ASCII::InternalOfLatin1(b);
      break;
    case ASCII::IBM437:
      x = static_cast<char>(ASCII::InternalByIBM437[static_cast<Byte>(b)]);
      break;
    case ASCII::US_ASCII:
      bad = static_cast<Byte>(b) >= 0x80;
      break;
    case ASCII::ISO_8859_15:
      x = static_cast<char>(ASCII::InternalByISO885915[static_cast<Byte>(b)]);
      break;
    default:
      break;
  }
  Deliver(x, bad, c);
  return true;
}

namespace {

// The plain bytes at the start of P[0..N), copied to Out: with SSE2 (every
// x86-64 processor) sixteen at a time while sixteen remain, then one by one.
unsigned PlainPrefix(const Byte* P, unsigned N, char* Out, const EncodedCharReader::PlainStops& S) {
  unsigned i = 0;
#if defined(__SSE2__)
  // The vector test sees only the printable range and the two Named bytes, never S.Table. Bytes
  // left after the last full sixteen go to the table loop below.
  if (S.Wide) {
    // As signed bytes, printable ASCII is above 0x1F and below 0x7F; the
    // bytes of 0x80 and above are negative.
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i high = _mm_set1_epi8(0x7F);
    const __m128i named0 = _mm_set1_epi8(static_cast<char>(S.Named[0]));
    const __m128i named1 = _mm_set1_epi8(static_cast<char>(S.Named[1]));
    while (i + 16 <= N) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
      const __m128i plain = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
      const __m128i named = _mm_or_si128(_mm_cmpeq_epi8(v, named0), _mm_cmpeq_epi8(v, named1));
      // Out holds N bytes: the whole block fits, whatever of it counts.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), v);
      // A set bit marks a byte that is not plain or is named. countr_zero gives the first of them:
      // mask 0b1000 returns i + 3.
      const auto stops =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(named, plain))) ^ 0xFFFFu;
      if (stops != 0) return i + static_cast<unsigned>(std::countr_zero(stops));
      i += 16;
    }
  }
#endif
  for (; i < N && !S.Table[P[i]]; ++i) Out[i] = static_cast<char>(P[i]);
  return i;
}

}  // namespace

unsigned EncodedCharReader::GetPlainRun(char* Out, unsigned Max, const PlainStops& Stops) {
  // Bytes waiting in the ring or a held UTF-8 byte come first, so no run is taken. The 0 sends the
  // caller back to GetChar. A run is raw bytes with no charset conversion.
  if (next_utf8_pending_ || read_buf_ptr_ != buf_last_pos_) return 0;
  unsigned n = BlockAvailable();
  if (n > Max) n = Max;
  if (n == 0) return 0;
  const unsigned i = PlainPrefix(BlockData(), n, Out, Stops);
  // Exactly the bytes copied are used up from the block.
  BlockSkip(i);
  return i;
}

bool EncodedCharReader::GetEntity(char& c) {
  const ASCII::Entities mode = GetEntities();
  if (ASCII::GetEntityBeginChar(mode) == 0) return false;
  const char end = ASCII::GetEntityEndChar(mode);
  char text[MAX_ENTITY_LENGTH + 1];
  unsigned length = 0;
  // write_buf_ptr_ looks ahead without using anything up. Only a decoded entity moves
  // read_buf_ptr_; otherwise the bytes read ahead stay in the ring for DoGetChar.
  write_buf_ptr_ = read_buf_ptr_;
  for (unsigned examined = 0; examined < MAX_ENTITY_LENGTH; ++examined) {
    char b = 0;
    if (write_buf_ptr_ != buf_last_pos_) {
      b = ring_[write_buf_ptr_];
    } else {
      // The end of the source is kept in the ring as a zero, so that the
      // characters read ahead are delivered before the input ends.
      if (!ReadRaw(b)) b = 0;
      ring_[buf_last_pos_] = b;
      buf_last_pos_ = (buf_last_pos_ + 1) % MAX_CIRCULAR_BUFFER;
    }
    write_buf_ptr_ = (write_buf_ptr_ + 1) % MAX_CIRCULAR_BUFFER;
    // The end of the source stops the look-ahead, and the zero stays in the ring behind the bytes
    // before it.
    if (b == 0) return false;
    char x = 0;
    bool decoded = false;
    // The end character itself is not part of the text. If the text does not decode, the end
    // character is kept and the search goes on.
    if (end != 0 && b == end) {
      text[length] = 0;
      decoded = ASCII::FromEntity(text, x, mode);
    }
    if (!decoded) {
      text[length++] = b;
      // Without an end character the entity ends where it decodes.
      if (end == 0) {
        text[length] = 0;
        decoded = ASCII::FromEntity(text, x, mode);
      }
    }
    if (decoded) {
      read_buf_ptr_ = write_buf_ptr_;
      Deliver(x, false, c);
      return true;
    }
  }
  return false;
}

// EncodedFileReader.

EncodedFileReader::EncodedFileReader(const char* Filename)
    : EncodedCharReader(Filename != nullptr ? Filename : "", ASCII::NO_CHARSET, ASCII::CP437,
                        ASCII::NO_ENTITIES) {
  // Without a name nothing is opened, and every later read reports IO_NOT_OPEN.
  if (Filename != nullptr) {
    f.open(FileSystem::PRIMARY, Filename, FileSystem::READ_ONLY);
  } else {
    VXB::Error::SetWithContext(VXB::Error::IO_OPEN_ERROR, "EncodedFileReader: no file name");
  }
}

EncodedFileReader::~EncodedFileReader() = default;

// The time-out is ignored for a file.
unsigned EncodedFileReader::ReadBufferImplementation(Byte* buf, unsigned size, unsigned) {
  if (!f.is_open()) {
    VXB::Error::SetWithContext(VXB::Error::IO_NOT_OPEN, "%s", ToString());
    return 0;
  }
  unsigned n = size;
  if (!f.read(buf, n)) return 0;
  return n;
}

// EncodedCharReaderFromGeneric.

EncodedCharReaderFromGeneric::EncodedCharReaderFromGeneric(Generic* Driver, ASCII::Charsets From,
                                                           ASCII::Charsets To, ASCII::Entities e)
    : EncodedCharReader(Driver != nullptr ? Driver->ToString() : "", From, To, e),
      target_(Driver) {}

// A reader without a source is never OK.
bool EncodedCharReaderFromGeneric::OK() const { return target_ != nullptr && target_->OK(); }

bool EncodedCharReaderFromGeneric::Abort() {
  if (target_ == nullptr) {
    return VXB::Error::SetWithContext(VXB::Error::IO_NOT_OPEN, "%s: no source", ToString());
  }
  return target_->Abort();
}

unsigned EncodedCharReaderFromGeneric::ReadBufferImplementation(Byte* buf, unsigned size,
                                                                unsigned Timeout) {
  if (target_ == nullptr) {
    VXB::Error::SetWithContext(VXB::Error::IO_NOT_OPEN, "%s: no source", ToString());
    return 0;
  }
  // The caller's time-out is passed on to the source unchanged.
  return target_->ReadBuffer(buf, size, Timeout);
}

}  // namespace VXB::Driver
