// The request head parser: one HTTP/1.x request line and its header lines,
// judged from the bytes received so far. In the manner of small HTTP/1.x
// parsers, it is a pure function over a buffer: no I/O, no allocation, no
// clock, nothing written but its result. The caller calls it as bytes
// arrive, and gets one of three verdicts:
//
//   COMPLETE    the head is whole and acceptable: the request line, the
//               header fields and Size, the bytes the head took (with its
//               empty line); the body, if any, starts there.
//   INCOMPLETE  more bytes may still make it either.
//   REFUSED     it can never be served: Status ("400 Bad Request") is the
//               answer it gets, Why the reason for the log.
//
// What it accepts (and what it refuses with):
// - Lines end in LF or CR LF; a CR followed by anything else: 400. A line
//   holds at most HTTP_MAX_LEN - 1 bytes besides its end (the request
//   line 414, a header line 431). At most HTTP_MAX_HEADER_LINES header
//   lines: 431. A zero byte in a line: 400.
// - The request line: a method of letters (GET and POST, and OPTIONS only
//   when ServeOptions; none: 400, another: 501 with UnknownMethod set),
//   blanks, a target that starts with "/" (400) and is shorter than
//   HTTP_MAX_URL (414), then nothing or "HTTP/d.d" (400). The target is
//   split at its first "?" into Path and Query; neither is decoded.
// - Header lines: "Name: value", the value without surrounding blanks; a
//   line without a name and colon says nothing. Refused: a blank inside
//   the name, a folded (blank-led) line (400); a Referer, If-Modified-Since
//   or Content-Type value of HTTP_MAX_URL bytes or more (431); a second
//   Host or Origin, or one that is not printable ASCII without blanks of at
//   most HTTP_MAX_HOST bytes (Origin also not empty) (400); a Content-Length
//   that is not decimal digits (400), is 2^32 or more (413), or repeats
//   with another value (400); any Transfer-Encoding (501).
//
// Which refusal wins: a line too long, a bare CR, a line too many and the
// faults of the request line refuse as soon as the bytes show them (the
// request line once it is complete); the other faults of header lines are
// noted, and the first one noted refuses the head when its end has come,
// Transfer-Encoding after all others. A head that is only refused at its
// end is INCOMPLETE until then.
//
// The result names the bytes by position (HeadSpan), so it stays good
// while more bytes are added behind the head, even in a buffer that moves.
//
// Thread safety: none needed; a result belongs to its caller.
#ifndef VXB_COMMON_HTTPD_HEAD_H_
#define VXB_COMMON_HTTPD_HEAD_H_

#include <cstdint>
#include <string_view>

#include "vxb/common/http/httpd_api.h"

namespace VXB::HTTP {

enum class HeadVerdict { INCOMPLETE, COMPLETE, REFUSED };

// Length bytes of the parsed bytes from Begin.
struct HeadSpan {
  std::uint32_t Begin = 0;
  std::uint32_t Length = 0;
  std::string_view In(std::string_view Bytes) const { return Bytes.substr(Begin, Length); }
  bool Empty() const { return Length == 0; }
};

// One header line: its name as sent and its value without surrounding
// blanks.
struct HeadField {
  HeadSpan Name;
  HeadSpan Value;
};

struct httpHead {
  HeadVerdict Verdict = HeadVerdict::INCOMPLETE;
  std::uint32_t Size = 0;      // COMPLETE: the head's bytes with its empty line
  const char* Status = "";     // REFUSED: the status line's text
  const char* Why = "";        // REFUSED: the reason, for the log
  bool UnknownMethod = false;  // REFUSED with 501 for the method in MethodName

  // The request line. Http11: the version is 1.1 or later; for a request
  // line refused, whether it ends in " HTTP/1.1" (the version its refusal
  // is answered in).
  Methods Method = NO_METHOD_YET;
  HeadSpan MethodName;
  HeadSpan Path;   // up to the "?" of the target
  HeadSpan Query;  // after it
  bool HasQuery = false;
  bool Http11 = false;

  // What the head says before its page runs (the last line of each kind,
  // as sent, checked as described above).
  bool HasContentLength = false;
  std::uint32_t ContentLength = 0;
  unsigned HostCount = 0;
  HeadSpan Host;
  unsigned OriginCount = 0;
  HeadSpan Origin;
  bool ExpectContinue = false;     // Expect: 100-continue
  bool ExpectOther = false;        // any other expectation
  bool AskPrivateNetwork = false;  // Access-Control-Request-Private-Network: true
  HeadSpan ContentType;            // the whole value

  // Every header line with a name, in order.
  unsigned FieldCount = 0;
  HeadField Fields[HTTP_MAX_HEADER_LINES];

  // Where an INCOMPLETE parse stopped; a later call goes on from here.
  struct Progress {
    std::uint32_t Next = 0;     // the first line not judged yet
    std::uint32_t Scanned = 0;  // how far that line was looked at
    bool RequestLineDone = false;
    unsigned Lines = 0;           // header lines judged
    const char* Noted = nullptr;  // the first fault noted: its status
    const char* NotedWhy = "";
    bool TransferEncoding = false;
  } At;
};

// Parses Bytes (the received bytes of one request, from its first byte) into
// Head and returns Head.Verdict. Head is either fresh or the one an earlier
// call left INCOMPLETE on a prefix of Bytes: then the work already done is
// not done again, and the result is the one a fresh Head would get. A
// Head that is COMPLETE or REFUSED is left as it is. ServeOptions: OPTIONS
// is a method served (while cross-origin access is on).
HeadVerdict httpdParseHead(std::string_view Bytes, bool ServeOptions, httpHead& Head);

// A Content-Type value split: the type before the first ";" and the last
// charset and boundary parameters (names in any case, values unquoted),
// all without surrounding blanks. Parameters without "=" say nothing.
struct ContentTypeParts {
  std::string_view Type;
  std::string_view Charset;
  std::string_view Boundary;
};
ContentTypeParts httpdSplitContentType(std::string_view Value);

}  // namespace VXB::HTTP

#endif  // VXB_COMMON_HTTPD_HEAD_H_
