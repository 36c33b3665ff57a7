#include "vxb/common/http/httpd_gate.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "vxb/common/base/ascii.h"
#include "vxb/common/http/httpd_protocol.h"
#include "vxb/common/runtime/log.h"

namespace VXB::HTTP {

namespace {

using ASCII::IsDigit;

bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
         c == '_';
}

// 1 to 5 digits, at most 65535.
bool IsPort(std::string_view p) {
  if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), IsDigit)) return false;
  return std::stoul(std::string(p)) <= 65535;
}

// Four dot-separated numbers 0..255 of one to three digits.
bool IsIPv4(std::string_view name) {
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = name.find('.');
    if ((dot == std::string_view::npos) != (part == 3)) return false;
    const std::string_view n = name.substr(0, dot);
    if (n.empty() || n.size() > 3 || !std::all_of(n.begin(), n.end(), IsDigit)) return false;
    if (std::stoul(std::string(n)) > 255) return false;
    name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  }
  return true;
}

// The inside of "[...]": hex digits, colons (at least two) and the dots of
// an embedded IPv4 tail.
bool IsIPv6(std::string_view inside) {
  if (inside.size() < 2 || inside.size() > 45) return false;
  const auto ok = [](char c) { return IsHex(c) || c == ':' || c == '.'; };
  return std::all_of(inside.begin(), inside.end(), ok) &&
         std::count(inside.begin(), inside.end(), ':') >= 2;
}

bool SameName(std::string_view a, std::string_view b) {
  return !b.empty() && ASCII::EqualsIgnoringCase(a, b);
}

constexpr const char* STATUS_400 = "400 Bad Request";
constexpr const char* STATUS_403 = "403 Forbidden";
constexpr const char* STATUS_413 = "413 Payload Too Large";
constexpr const char* STATUS_417 = "417 Expectation Failed";
constexpr const char* STATUS_421 = "421 Misdirected Request";
constexpr const char* STATUS_501 = "501 Not Implemented";

bool OriginListed(const httpGate& g, std::string_view origin) {
  if (!g.corsEnabled) return false;
  if (g.anyOrigin) return true;
  return std::any_of(g.allowedOrigins.begin(), g.allowedOrigins.end(),
                     [&](const std::string& o) { return SameName(origin, o); });
}

// Who sent a request, by its Origin.
enum class Sender { NO_ORIGIN, OWN_PAGE, LISTED, FOREIGN };

Sender SenderOf(const httpGate& g, Methods method, unsigned origins, std::string_view origin,
                unsigned hosts, std::string_view host) {
  if (origins == 0) return Sender::NO_ORIGIN;
  if (method != HTTP_OPTIONS && hosts > 0 && httpdIsOwnOrigin(origin, host))
    return Sender::OWN_PAGE;
  return OriginListed(g, origin) ? Sender::LISTED : Sender::FOREIGN;
}

void AddCorsHeaders(httpd* s, std::string_view origin) {
  const std::string allow = "Access-Control-Allow-Origin: " + std::string(origin);
  httpdAddHeader(s, allow.c_str());
  httpdAddHeader(s, "Vary: Origin");
}

// What a listed origin's page is told with every answer but a preflight's:
// that it may read it, and which of its headers.
void AddListedOriginHeaders(httpd* s, std::string_view origin) {
  AddCorsHeaders(s, origin);
  if (!s->gate.exposeHeaders.empty()) {
    httpdAddHeader(s, ("Access-Control-Expose-Headers: " + s->gate.exposeHeaders).c_str());
  }
}

// The preflight of a listed origin: 204 with what it may send.
void AnswerPreflight(httpd* s, const httpHead& h, std::string_view origin) {
  const httpGate& g = s->gate;
  httpdSetResponse(s, "204 No Content");
  AddCorsHeaders(s, origin);
  httpdAddHeader(s, ("Access-Control-Allow-Methods: " + g.allowMethods).c_str());
  httpdAddHeader(s, ("Access-Control-Allow-Headers: " + g.allowHeaders).c_str());
  httpdAddHeader(s, ("Access-Control-Max-Age: " + std::to_string(g.maxAge)).c_str());
  if (h.AskPrivateNetwork) {
    httpdAddHeader(s, "Access-Control-Allow-Private-Network: true");
  }
  httpdSendHeaders(s);
}

// A value of the head as text for the log, its odd bytes escaped.
const char* Printable(std::string_view v, char* buffer, unsigned size) {
  char text[HTTP_MAX_HOST + 1];
  _httpd_copy(text, sizeof(text), v.data(), static_cast<unsigned>(v.size()));
  return httpdPrintable(text, buffer, size);
}

int CheckHost(httpd* s, const httpHead& h) {
  if (h.HostCount == 0) return 0;
  const std::string_view host = h.Host.In(s->received);
  const HostVerdict v = httpdJudgeHost(s->gate, host);
  if (v == HostVerdict::ALLOWED) return 0;
  if (v == HostVerdict::MALFORMED) return _httpd_refuse(s, STATUS_400, "malformed Host");
  char printable[128];
  Printable(host, printable, sizeof(printable));
  s->refusals.foreignHost.fetch_add(1, std::memory_order_relaxed);
  Log::Write("Pedido para otro host rechazado (421): \"%s\" desde %s", printable, s->clientAddr);
  return _httpd_refuse(s, STATUS_421, "Host not served here");
}

// Origin and preflight.
int CheckOrigin(httpd* s, const httpHead& h) {
  const std::string_view origin = h.Origin.In(s->received);
  switch (SenderOf(s->gate, h.Method, h.OriginCount, origin, h.HostCount, h.Host.In(s->received))) {
    case Sender::NO_ORIGIN:
      if (h.Method == HTTP_OPTIONS) return _httpd_refuse(s, STATUS_501, "OPTIONS without Origin");
      return 0;
    case Sender::OWN_PAGE:
      return 0;
    case Sender::FOREIGN: {
      char printable[128];
      Printable(origin, printable, sizeof(printable));
      s->refusals.foreignOrigin.fetch_add(1, std::memory_order_relaxed);
      Log::Write("Pedido de un origen no permitido rechazado (403): \"%s\" desde %s", printable,
                 s->clientAddr);
      return _httpd_refuse(s, STATUS_403, "Origin not allowed");
    }
    case Sender::LISTED:
      break;
  }
  if (h.Method == HTTP_OPTIONS) {
    AnswerPreflight(s, h, origin);
    return -1;
  }
  // From here on every answer, a refusal too, is one its page may read.
  AddListedOriginHeaders(s, origin);
  return 0;
}

// The bodies decoded before the page must fit the engine.
int CheckBodyLimits(httpd* s, const httpHead& h) {
  const BodyKind kind = _httpd_bodyKind(h, s->received);
  if (kind == BodyKind::FORM && h.ContentLength > HTTP_MAX_LEN)
    return _httpd_refuse(s, STATUS_413, "form body too large");
  if (kind != BodyKind::MULTIPART) return 0;
  const std::size_t boundary = httpdSplitContentType(h.ContentType.In(s->received)).Boundary.size();
  if (boundary == 0 || boundary > HTTP_MAX_BOUNDARY)
    return _httpd_refuse(s, STATUS_400, "multipart boundary missing or too long");
  if (h.ContentLength > HTTP_MAX_MULTIPART_BODY)
    return _httpd_refuse(s, STATUS_413, "multipart body too large");
  return 0;
}

}  // namespace

HostVerdict httpdJudgeHost(const httpGate& Gate, std::string_view Host) {
  std::string_view name = Host;
  if (!name.empty() && name.front() == '[') {
    const std::size_t close = name.find(']');
    if (close == std::string_view::npos || !IsIPv6(name.substr(1, close - 1)))
      return HostVerdict::MALFORMED;
    const std::string_view rest = name.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !IsPort(rest.substr(1))))
      return HostVerdict::MALFORMED;
    return HostVerdict::ALLOWED;
  }
  const std::size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    if (!IsPort(name.substr(colon + 1))) return HostVerdict::MALFORMED;
    name = name.substr(0, colon);
  }
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar))
    return HostVerdict::MALFORMED;
  if (IsIPv4(name)) return HostVerdict::ALLOWED;
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  if (SameName(name, "localhost") || SameName(name, Gate.ownHostName)) return HostVerdict::ALLOWED;
  const bool listed = std::any_of(Gate.allowedHosts.begin(), Gate.allowedHosts.end(),
                                  [&](const std::string& h) { return SameName(name, h); });
  return listed ? HostVerdict::ALLOWED : HostVerdict::MISDIRECTED;
}

bool httpdIsOwnOrigin(std::string_view Origin, std::string_view Host) {
  constexpr std::string_view scheme = "http://";
  if (Host.empty() || Origin.size() != scheme.size() + Host.size()) return false;
  return ASCII::EqualsIgnoringCase(Origin.substr(0, scheme.size()), scheme) &&
         ASCII::EqualsIgnoringCase(Origin.substr(scheme.size()), Host);
}

int _httpd_judgeHead(httpd* s, const httpHead& Head) {
  if (CheckHost(s, Head) != 0 || CheckOrigin(s, Head) != 0) return -1;
  if (Head.ExpectOther) return _httpd_refuse(s, STATUS_417, "unknown expectation");
  if (CheckBodyLimits(s, Head) != 0) return -1;
  if (Head.ExpectContinue && Head.Http11 && !_httpd_sendContinue(s)) return -1;
  return 0;
}

void _httpd_passHead(httpd* s) {
  const httpReq& r = s->request;
  if (SenderOf(s->gate, r.method, r.originCount, r.origin, r.hostCount, r.host) == Sender::LISTED)
    AddListedOriginHeaders(s, r.origin);
}

}  // namespace VXB::HTTP
