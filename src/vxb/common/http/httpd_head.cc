#include "vxb/common/http/httpd_head.h"

#include <algorithm>

#include "vxb/common/base/ascii.h"

namespace VXB::HTTP {

namespace {

using ASCII::IsBlank;
using ASCII::IsDigit;

constexpr const char* STATUS_400 = "400 Bad Request";
constexpr const char* STATUS_413 = "413 Payload Too Large";
constexpr const char* STATUS_414 = "414 URI Too Long";
constexpr const char* STATUS_431 = "431 Request Header Fields Too Large";
constexpr const char* STATUS_501 = "501 Not Implemented";

// Bytes a line may hold besides its end.
constexpr std::size_t LINE_LIMIT = HTTP_MAX_LEN - 1;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view Trim(std::string_view v) {
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  return v;
}

bool Is(std::string_view text, const char* word) { return ASCII::EqualsIgnoringCase(text, word); }

// Printable ASCII without blanks, at most max bytes: the only form a Host
// or Origin value is taken in.
bool IsPlainToken(std::string_view v, std::size_t max) {
  return v.size() <= max &&
         std::all_of(v.begin(), v.end(), [](char c) { return c > 32 && c < 127; });
}

HeadSpan SpanOf(std::string_view bytes, std::string_view part) {
  return {static_cast<std::uint32_t>(part.data() - bytes.data()),
          static_cast<std::uint32_t>(part.size())};
}

HeadVerdict Refuse(httpHead& h, const char* status, const char* why) {
  h.Verdict = HeadVerdict::REFUSED;
  h.Status = status;
  h.Why = why;
  return h.Verdict;
}

// A fault of a header line: the first one noted refuses the head at its end.
void Note(httpHead& h, const char* status, const char* why) {
  if (h.At.Noted != nullptr) return;
  h.At.Noted = status;
  h.At.NotedWhy = why;
}

enum class LineEnd { OK, INCOMPLETE, TOO_LONG, BARE_CR };

struct Line {
  LineEnd End = LineEnd::INCOMPLETE;
  std::size_t Length = 0;   // OK: bytes before the line end
  std::size_t Next = 0;     // OK: where the next line starts
  std::size_t Scanned = 0;  // INCOMPLETE: where to look again
};

// The line starting at Start, looked at from From on (the bytes before it
// were seen to be neither CR nor LF).
Line ScanLine(std::string_view b, std::size_t Start, std::size_t From) {
  std::size_t i = std::max(Start, From);
  for (; i < b.size(); ++i) {
    const char c = b[i];
    if (c == '\n') return {LineEnd::OK, i - Start, i + 1, 0};
    if (c == '\r') {
      if (i + 1 >= b.size()) return {LineEnd::INCOMPLETE, 0, 0, i};
      if (b[i + 1] == '\n') return {LineEnd::OK, i - Start, i + 2, 0};
      return {LineEnd::BARE_CR};
    }
    if (i - Start >= LINE_LIMIT) return {LineEnd::TOO_LONG};
  }
  return {LineEnd::INCOMPLETE, 0, 0, i};
}

// The method, the run of letters at the start of the line; false when the
// line is refused for it.
bool TakeMethod(std::string_view b, std::string_view line, bool serve_options, httpHead& h,
                std::size_t& method_end) {
  method_end = 0;
  while (method_end < line.size() && IsLetter(line[method_end])) ++method_end;
  const std::string_view method = line.substr(0, method_end);
  if (method.empty()) {
    Refuse(h, STATUS_400, "no method");
    return false;
  }
  h.MethodName = SpanOf(b, method);
  if (Is(method, "GET")) {
    h.Method = HTTP_GET;
  } else if (Is(method, "POST")) {
    h.Method = HTTP_POST;
  } else if (serve_options && Is(method, "OPTIONS")) {
    h.Method = HTTP_OPTIONS;
  } else {
    h.UnknownMethod = true;
    Refuse(h, STATUS_501, "method not implemented");
    return false;
  }
  return true;
}

// "HTTP/" with a digit, a dot and a digit.
bool IsVersion(std::string_view v) {
  return v.size() == 8 && v.substr(0, 5) == "HTTP/" && IsDigit(v[5]) && v[6] == '.' &&
         IsDigit(v[7]);
}

// The request line: method, target and version.
void TakeRequestLine(std::string_view b, std::string_view line, bool serve_options, httpHead& h) {
  // A zero byte would cut the texts taken from the line short.
  if (line.find('\0') != std::string_view::npos) {
    Refuse(h, STATUS_400, "zero byte");
    return;
  }
  // Known before the method is judged, so that a line refused is answered
  // in the request's version too.
  h.Http11 = line.size() >= 9 && line.substr(line.size() - 9) == " HTTP/1.1";
  std::size_t p = 0;
  if (!TakeMethod(b, line, serve_options, h, p)) return;
  while (p < line.size() && IsBlank(line[p])) ++p;
  std::size_t target_end = p;
  while (target_end < line.size() && !IsBlank(line[target_end])) ++target_end;
  const std::string_view target = line.substr(p, target_end - p);
  if (target.empty()) {
    Refuse(h, STATUS_400, "no request path");
    return;
  }
  if (target[0] != '/') {
    Refuse(h, STATUS_400, "path without leading slash");
    return;
  }
  if (target.size() >= HTTP_MAX_URL) {
    Refuse(h, STATUS_414, "request target too long");
    return;
  }
  // The version itself does not matter, but anything else after the target
  // means the line is not what it seems.
  std::size_t v = target_end;
  while (v < line.size() && IsBlank(line[v])) ++v;
  const std::string_view version = line.substr(v);
  if (!version.empty() && !IsVersion(version)) {
    Refuse(h, STATUS_400, "bad protocol version");
    return;
  }
  h.Http11 = !version.empty() && (version[5] > '1' || (version[5] == '1' && version[7] >= '1'));
  const std::size_t question = target.find('?');
  h.Path = SpanOf(b, target.substr(0, question));
  h.HasQuery = question != std::string_view::npos;
  if (h.HasQuery) h.Query = SpanOf(b, target.substr(question + 1));
}

void TakeContentLength(httpHead& h, std::string_view v) {
  if (v.empty()) return Note(h, STATUS_400, "empty Content-Length");
  std::uint64_t value = 0;
  for (const char c : v) {
    if (!IsDigit(c)) return Note(h, STATUS_400, "Content-Length not a number");
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFu) return Note(h, STATUS_413, "Content-Length too large");
  }
  const auto length = static_cast<std::uint32_t>(value);
  if (h.HasContentLength && h.ContentLength != length)
    return Note(h, STATUS_400, "conflicting Content-Length");
  h.HasContentLength = true;
  h.ContentLength = length;
}

// The headers judged before the page runs; others are only kept in Fields.
void TakeKnownField(std::string_view b, httpHead& h, std::string_view name, std::string_view v) {
  // The values kept in request fields must fit them whole: a value cut to
  // the field could mean something else (a shorter type or boundary).
  if (v.size() >= HTTP_MAX_URL &&
      (Is(name, "Referer") || Is(name, "If-Modified-Since") || Is(name, "Content-Type"))) {
    return Note(h, STATUS_431, "header value too long");
  }
  if (Is(name, "Host")) {
    if (++h.HostCount > 1) return Note(h, STATUS_400, "repeated Host");
    if (!IsPlainToken(v, HTTP_MAX_HOST)) return Note(h, STATUS_400, "malformed Host");
    h.Host = SpanOf(b, v);
  } else if (Is(name, "Origin")) {
    if (++h.OriginCount > 1) return Note(h, STATUS_400, "repeated Origin");
    if (v.empty() || !IsPlainToken(v, HTTP_MAX_HOST))
      return Note(h, STATUS_400, "malformed Origin");
    h.Origin = SpanOf(b, v);
  } else if (Is(name, "Expect")) {
    (Is(v, "100-continue") ? h.ExpectContinue : h.ExpectOther) = true;
  } else if (Is(name, "Access-Control-Request-Private-Network")) {
    h.AskPrivateNetwork = Is(v, "true");
  } else if (Is(name, "Content-Type")) {
    h.ContentType = SpanOf(b, v);
  } else if (Is(name, "Content-Length")) {
    TakeContentLength(h, v);
  } else if (Is(name, "Transfer-Encoding")) {
    h.At.TransferEncoding = true;
  }
}

void TakeHeaderLine(std::string_view b, std::string_view line, httpHead& h) {
  // A folded continuation line could smuggle text into the previous
  // header's value: refused rather than guessed.
  if (IsBlank(line[0])) Note(h, STATUS_400, "folded header line");
  if (line.find('\0') != std::string_view::npos) Note(h, STATUS_400, "zero byte");
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || IsBlank(line[0])) return;
  const std::string_view name = line.substr(0, colon);
  // A blank inside the name ("Content-Length :2") is read one way by us
  // and another by proxies and lenient parsers: refused, never guessed.
  if (std::any_of(name.begin(), name.end(), IsBlank))
    return Note(h, STATUS_400, "blank in header name");
  const std::string_view value = Trim(line.substr(colon + 1));
  if (h.FieldCount < HTTP_MAX_HEADER_LINES)
    h.Fields[h.FieldCount++] = {SpanOf(b, name), SpanOf(b, value)};
  TakeKnownField(b, h, name, value);
}

// The empty line has come: the head is judged whole.
HeadVerdict Finish(httpHead& h, std::size_t size) {
  if (h.At.TransferEncoding) Note(h, STATUS_501, "Transfer-Encoding");
  if (h.At.Noted != nullptr) return Refuse(h, h.At.Noted, h.At.NotedWhy);
  h.Size = static_cast<std::uint32_t>(size);
  h.Verdict = HeadVerdict::COMPLETE;
  return h.Verdict;
}

}  // namespace

HeadVerdict httpdParseHead(std::string_view Bytes, bool ServeOptions, httpHead& Head) {
  httpHead::Progress& at = Head.At;
  while (Head.Verdict == HeadVerdict::INCOMPLETE) {
    const Line line = ScanLine(Bytes, at.Next, at.Scanned);
    const bool first = !at.RequestLineDone;
    switch (line.End) {
      case LineEnd::INCOMPLETE:
        at.Scanned = static_cast<std::uint32_t>(line.Scanned);
        return Head.Verdict;
      case LineEnd::TOO_LONG:
        return first ? Refuse(Head, STATUS_414, "request line too long")
                     : Refuse(Head, STATUS_431, "header line too long");
      case LineEnd::BARE_CR:
        return Refuse(Head, STATUS_400, "bare CR");
      case LineEnd::OK:
        break;
    }
    const std::string_view text = Bytes.substr(at.Next, line.Length);
    if (first) {
      TakeRequestLine(Bytes, text, ServeOptions, Head);
      at.RequestLineDone = true;
    } else if (text.empty()) {
      return Finish(Head, line.Next);
    } else if (at.Lines >= HTTP_MAX_HEADER_LINES) {
      return Refuse(Head, STATUS_431, "too many header lines");
    } else {
      ++at.Lines;
      TakeHeaderLine(Bytes, text, Head);
    }
    at.Next = static_cast<std::uint32_t>(line.Next);
    at.Scanned = at.Next;
  }
  return Head.Verdict;
}

ContentTypeParts httpdSplitContentType(std::string_view Value) {
  ContentTypeParts parts;
  std::size_t p = Value.find(';');
  parts.Type = Trim(Value.substr(0, p));
  while (p != std::string_view::npos) {
    const std::size_t next = Value.find(';', p + 1);
    const std::string_view item =
        Value.substr(p + 1, next == std::string_view::npos ? std::string_view::npos : next - p - 1);
    p = next;
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;  // a parameter without a value says nothing
    const std::string_view name = Trim(item.substr(0, eq));
    std::string_view value = Trim(item.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (Is(name, "charset")) {
      parts.Charset = value;
    } else if (Is(name, "boundary")) {
      parts.Boundary = value;
    }
  }
  return parts;
}

}  // namespace VXB::HTTP
