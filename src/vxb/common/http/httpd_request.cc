// Reading one request: a parsed head judged and taken into the request
// record, its variables, and httpdReadRequest, which receives until the
// parser has its verdict.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "vxb/common/base/ascii.h"
#include "vxb/common/http/httpd_gate.h"
#include "vxb/common/http/httpd_protocol.h"
#include "vxb/common/runtime/error.h"

namespace VXB::HTTP {

namespace {

using ASCII::IsBlank;

std::string_view Trim(std::string_view v) {
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  return v;
}

bool Is(std::string_view text, const char* word) { return ASCII::EqualsIgnoringCase(text, word); }

void Copy(char* target, unsigned size, std::string_view v) {
  _httpd_copy(target, size, v.data(), static_cast<unsigned>(v.size()));
}

// RFC 4648 Base64 with the standard alphabet; leading blanks skipped,
// decoding stops at the first byte outside the alphabet.
unsigned DecodeBase64(std::string_view text, char* out, unsigned size) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  unsigned n = 0;
  unsigned bits = 0;
  int pending = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    } else {
      break;
    }
    bits = (bits << 6) | static_cast<unsigned>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      if (n + 1 >= size) break;
      out[n++] = static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  out[n] = 0;
  return n;
}

// "a=1; b = 2": each pair with a name becomes a variable.
void TakeCookies(httpd* s, std::string_view v) {
  while (!v.empty()) {
    const std::size_t stop = v.find(';');
    const std::string_view pair = v.substr(0, stop);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view name = Trim(pair.substr(0, eq));
      if (!name.empty())
        httpdAddVariable(s, std::string(name).c_str(),
                         std::string(Trim(pair.substr(eq + 1))).c_str());
    }
    v = stop == std::string_view::npos ? std::string_view() : v.substr(stop + 1);
  }
}

// Basic credentials: "user:password" in Base64.
void TakeAuthorization(httpReq& r, std::string_view v) {
  if (v.size() <= 6 || !Is(v.substr(0, 6), "Basic ")) return;
  char decoded[100];
  const unsigned n = DecodeBase64(v.substr(6), decoded, sizeof(decoded));
  r.authLength = n;
  const char* sep = std::find(decoded, decoded + n, ':');
  _httpd_copy(r.authUser, HTTP_MAX_AUTH, decoded, static_cast<unsigned>(sep - decoded));
  if (sep != decoded + n) {
    _httpd_copy(r.authPassword, HTTP_MAX_AUTH, sep + 1,
                static_cast<unsigned>(decoded + n - sep - 1));
  }
}

void TakeContentType(httpReq& r, std::string_view v) {
  const ContentTypeParts parts = httpdSplitContentType(v);
  Copy(r.contentType, HTTP_MAX_URL, parts.Type);
  Copy(r.charset, HTTP_MAX_URL, parts.Charset);
  Copy(r.boundary, HTTP_MAX_URL, parts.Boundary);
  if (!parts.Charset.empty()) ProtocolDebugger().Print("Got charset '%s'", r.charset);
  ProtocolDebugger().Print("Content-Type: %s", r.contentType);
}

// The header lines the page may ask about, in the order they came.
void TakeFields(httpd* s, const httpHead& h, std::string_view b) {
  httpReq& r = s->request;
  for (unsigned k = 0; k < h.FieldCount; ++k) {
    const std::string_view name = h.Fields[k].Name.In(b);
    const std::string_view v = h.Fields[k].Value.In(b);
    if (Is(name, "Cookie")) {
      TakeCookies(s, v);
    } else if (Is(name, "Authorization")) {
      TakeAuthorization(r, v);
    } else if (Is(name, "Referer")) {
      Copy(r.referer, HTTP_MAX_URL, v);
    } else if (Is(name, "If-Modified-Since")) {
      Copy(r.ifModified, HTTP_MAX_URL, Trim(v.substr(0, v.find(';'))));
    } else if (Is(name, "Idempotency-Key")) {
      r.hasIdempotencyKey = true;
      r.idempotencyKeyTooLong = v.size() >= HTTP_MAX_URL;
      Copy(r.idempotencyKey, HTTP_MAX_URL, v);
    }
  }
  if (!h.ContentType.Empty()) TakeContentType(r, h.ContentType.In(b));
}

// A head the parser refused: its status, and for a method not served the
// text that says so.
int RefuseHead(httpd* s, const httpHead& h) {
  if (!h.UnknownMethod) {
    if (std::strcmp(h.Why, "no request path") == 0) ProtocolDebugger().Print("No request path");
    return _httpd_refuse(s, h.Status, h.Why);
  }
  char method[33];
  Copy(method, sizeof(method), h.MethodName.In(s->received));
  ProtocolDebugger().Print("Invalid method [%s]", method);
  _httpd_writeErrorLog(s, "error", "Invalid method received");
  std::string body = "\n<B>ERROR : Method Not Implemented</B>\n\n";
  body += method;
  httpdSendError(s, h.Status, body.c_str());
  return -1;
}

// Form and multipart bodies become variables before the page runs; they
// are whole in received by now, or were cut short.
int TakeBodyVariables(httpd* s, const httpHead& h) {
  const BodyKind kind = _httpd_bodyKind(h, s->received);
  if (kind == BodyKind::PAGE) return 0;
  const std::uint32_t length = h.ContentLength;
  const std::string_view body = s->received.substr(s->bodyPos);
  if (body.size() < length) return -1;  // not processed as if complete
  s->bodyPos += length;
  s->bodyRemain = 0;
  if (kind == BodyKind::FORM) {
    httpdStoreFormData(s, body.data(), length);
    return 0;
  }
  ProtocolDebugger().Print("Es multipart; length %u, boundary: %s", length, s->request.boundary);
  return _httpd_parseMultipart(s, body.substr(0, length)) == 0 ? 0 : -1;
}

}  // namespace

BodyKind _httpd_bodyKind(const httpHead& Head, std::string_view Bytes) {
  if (Head.ContentLength == 0) return BodyKind::PAGE;
  const std::string_view type = httpdSplitContentType(Head.ContentType.In(Bytes)).Type;
  const auto starts = [&](std::string_view prefix) {
    return type.size() >= prefix.size() && Is(type.substr(0, prefix.size()), prefix.data());
  };
  if (starts("application/x-www-form-urlencoded")) return BodyKind::FORM;
  if (starts("multipart/form-data")) return BodyKind::MULTIPART;
  return BodyKind::PAGE;
}

void _httpd_beginRequest(httpd* s) {
  _httpd_resetResponse(s);
  std::memset(static_cast<void*>(&s->request), 0, offsetof(httpReq, fileUpload));
  httpdFreeVariables(s);
  s->bodyPos = 0;
  s->bodyRemain = 0;
}

int _httpd_judge(httpd* s, const httpHead& Head) {
  _httpd_beginRequest(s);
  s->request.http11 = Head.Http11;
  s->request.method = Head.Method;
  if (Head.Verdict != HeadVerdict::COMPLETE) return RefuseHead(s, Head);
  return _httpd_judgeHead(s, Head);
}

int _httpd_takeRequest(httpd* s, const httpHead& Head) {
  const std::string_view b = s->received;
  httpReq& r = s->request;
  _httpd_resetResponse(s);
  std::memset(static_cast<void*>(&r), 0, offsetof(httpReq, fileUpload));
  httpdFreeVariables(s);
  r.method = Head.Method;
  r.http11 = Head.Http11;
  Copy(r.path, HTTP_MAX_URL, Head.Path.In(b));
  httpdSanitisePath(r.path);
  r.hostCount = Head.HostCount;
  Copy(r.host, HTTP_MAX_URL, Head.Host.In(b));
  r.originCount = Head.OriginCount;
  Copy(r.origin, HTTP_MAX_HOST + 1, Head.Origin.In(b));
  r.expectContinue = Head.ExpectContinue;
  r.expectOther = Head.ExpectOther;
  r.askPrivateNetwork = Head.AskPrivateNetwork;
  r.hasContentLength = Head.HasContentLength;
  r.contentLength = Head.ContentLength;
  if (r.hasContentLength) ProtocolDebugger().Print("Content-Length: %u", r.contentLength);
  TakeFields(s, Head, b);
  // Before the body is decoded: a body refused gets them too.
  _httpd_passHead(s);
  s->bodyPos = Head.Size;
  s->bodyRemain = r.contentLength;
  if (TakeBodyVariables(s, Head) != 0) return -1;
  // The query's variables come after the body's.
  if (Head.HasQuery) {
    const std::string_view query = Head.Query.In(b);
    httpdStoreFormData(s, query.data(), static_cast<unsigned>(query.size()));
  }
  return 0;
}

int httpdReadRequest(httpd* s) {
  _httpd_beginRequest(s);
  _httpd_startDeadline(s);
  httpHead head;
  while (httpdParseHead(s->received, s->gate.corsEnabled, head) == HeadVerdict::INCOMPLETE) {
    const bool started = !s->received.empty();
    if (!_httpd_receive(s)) {
      ProtocolDebugger().Print(started ? "Head not complete: %s (%s)" : "No request: %s (%s)",
                               Error::GetCurrent().Description, Error::GetCurrent().Context);
      return -1;
    }
  }
  if (_httpd_judge(s, head) != 0) return -1;
  // The body has a deadline of its own; form and multipart bodies are
  // received whole now, any other is left to the page (httpdRead).
  _httpd_startDeadline(s);
  if (_httpd_bodyKind(head, s->received) != BodyKind::PAGE) {
    while (s->received.size() - head.Size < head.ContentLength) {
      if (!_httpd_receive(s)) return -1;
    }
  }
  return _httpd_takeRequest(s, head);
}

}  // namespace VXB::HTTP
