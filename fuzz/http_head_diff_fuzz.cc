// Differential check of the HTTP engine's request head parser against the
// http-parser library: where both accept a GET or POST head with an origin
// target, they must agree on the method, the target, Content-Length,
// Content-Type and where the head ends. The parser must also give the same
// verdict when the bytes come in two pieces (split where the first byte
// says) as when they come at once.
#include <http_parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "vxb/common/base/ascii.h"
#include "vxb/common/http/httpd_api.h"
#include "vxb/common/http/httpd_head.h"

namespace {

using namespace VXB::HTTP;

struct Oracle {
  std::string url;
  std::string field;
  std::string value;
  std::string contentType;
  bool inContentType = false;
  bool transferEncoding = false;
  bool complete = false;
};

std::string Trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

void EndField(Oracle* o) {
  if (o->field.empty()) return;
  if (VXB::ASCII::EqualsIgnoringCase(o->field, "Content-Type")) o->contentType = o->value;
  if (VXB::ASCII::EqualsIgnoringCase(o->field, "Transfer-Encoding")) o->transferEncoding = true;
  o->field.clear();
  o->value.clear();
}

int OnUrl(http_parser* p, const char* at, std::size_t n) {
  static_cast<Oracle*>(p->data)->url.append(at, n);
  return 0;
}

int OnField(http_parser* p, const char* at, std::size_t n) {
  auto* o = static_cast<Oracle*>(p->data);
  if (!o->value.empty() || o->inContentType) {
    EndField(o);
    o->inContentType = false;
  }
  o->field.append(at, n);
  return 0;
}

int OnValue(http_parser* p, const char* at, std::size_t n) {
  auto* o = static_cast<Oracle*>(p->data);
  o->inContentType = true;
  o->value.append(at, n);
  return 0;
}

int OnHeadersComplete(http_parser* p) {
  auto* o = static_cast<Oracle*>(p->data);
  EndField(o);
  o->complete = true;
  // Pausing makes the parser return at the head's last byte, which it
  // does not count: the head ends one byte after what it returns.
  http_parser_pause(p, 1);
  return 0;
}

void Fail(const char* what, const std::string& ours, const std::string& theirs) {
  std::fprintf(stderr, "disagree on %s: ours [%s] http-parser [%s]\n", what, ours.c_str(),
               theirs.c_str());
  __builtin_trap();
}

bool Plain(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 33 || c > 126) return false;
  }
  return true;
}

// The same verdict, Size and request line when the head is parsed on from
// a prefix.
void CheckResumed(std::string_view bytes, const httpHead& whole) {
  if (bytes.empty()) return;
  const std::size_t split = static_cast<unsigned char>(bytes[0]) * bytes.size() / 256;
  httpHead resumed;
  httpdParseHead(bytes.substr(0, split), false, resumed);
  httpdParseHead(bytes, false, resumed);
  if (resumed.Verdict != whole.Verdict || resumed.Size != whole.Size ||
      std::strcmp(resumed.Status, whole.Status) != 0 || resumed.Method != whole.Method ||
      resumed.Path.In(bytes) != whole.Path.In(bytes) ||
      resumed.ContentLength != whole.ContentLength || resumed.FieldCount != whole.FieldCount) {
    Fail("verdict when resumed", whole.Status, resumed.Status);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Oracle oracle;
  http_parser_settings settings;
  http_parser_settings_init(&settings);
  settings.on_url = OnUrl;
  settings.on_header_field = OnField;
  settings.on_header_value = OnValue;
  settings.on_headers_complete = OnHeadersComplete;
  http_parser parser;
  http_parser_init(&parser, HTTP_REQUEST);
  parser.data = &oracle;
  const std::size_t parsed = http_parser_execute(&parser, &settings, bytes.data(), size);
  const bool accepted = oracle.complete && (HTTP_PARSER_ERRNO(&parser) == HPE_OK ||
                                            HTTP_PARSER_ERRNO(&parser) == HPE_PAUSED);

  httpHead head;
  const HeadVerdict verdict = httpdParseHead(bytes, false, head);
  if (head.Size > size) Fail("head size", std::to_string(head.Size), std::to_string(size));
  CheckResumed(bytes, head);

  // HTTP/0.9 requests (no version, no headers) are not compared: the
  // parser always reads headers.
  const bool comparable = accepted && parser.http_major == 1 &&
                          (parser.method == ::HTTP_GET || parser.method == ::HTTP_POST) &&
                          !oracle.url.empty() && oracle.url[0] == '/' && Plain(oracle.url) &&
                          oracle.url.size() < HTTP_MAX_URL && !oracle.transferEncoding &&
                          parsed < HTTP_MAX_LEN * 4;
  if (!comparable || verdict != HeadVerdict::COMPLETE) return 0;
  const Methods method = parser.method == ::HTTP_GET ? VXB::HTTP::HTTP_GET : VXB::HTTP::HTTP_POST;
  if (head.Method != method) Fail("method", std::string(head.MethodName.In(bytes)), "");
  // The path is compared as the engine uses it: sanitised, without the
  // query; theirs gets the same.
  char ours[HTTP_MAX_URL];
  char theirs[HTTP_MAX_URL];
  std::snprintf(ours, sizeof(ours), "%.*s", static_cast<int>(head.Path.Length),
                head.Path.In(bytes).data());
  std::snprintf(theirs, sizeof(theirs), "%s", oracle.url.substr(0, oracle.url.find('?')).c_str());
  httpdSanitisePath(ours);
  httpdSanitisePath(theirs);
  if (std::strcmp(ours, theirs) != 0) Fail("target", ours, theirs);
  const bool has_length = (parser.flags & F_CONTENTLENGTH) != 0;
  if (has_length != head.HasContentLength ||
      (has_length && parser.content_length != head.ContentLength)) {
    Fail("Content-Length", std::to_string(head.ContentLength),
         std::to_string(parser.content_length));
  }
  const std::string type = Trim(oracle.contentType.substr(0, oracle.contentType.find(';')));
  const std::string_view our_type = httpdSplitContentType(head.ContentType.In(bytes)).Type;
  if (type != our_type) Fail("Content-Type", std::string(our_type), type);
  if (head.Size != parsed + 1) {
    Fail("end of head", std::to_string(head.Size), std::to_string(parsed + 1));
  }
  return 0;
}
