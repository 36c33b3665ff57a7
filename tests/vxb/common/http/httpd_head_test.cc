// The request head parser on its own: heads it completes (with what it
// reads from them), heads it refuses (with the status), and for every case
// the prefixes it must call incomplete, at every split point, and the same
// verdict when the bytes come in two pieces or one byte at a time.
#include "vxb/common/http/httpd_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VXB::HTTP {
namespace {

std::string Status(const httpHead& h) {
  return h.Verdict == HeadVerdict::REFUSED ? std::string(h.Status).substr(0, 3) : "";
}

httpHead Parse(std::string_view bytes, bool options = false) {
  httpHead h;
  httpdParseHead(bytes, options, h);
  return h;
}

// What a caller sees of a result.
std::string Summary(const httpHead& h, std::string_view b) {
  std::string s = std::to_string(static_cast<int>(h.Verdict)) + "|" + Status(h) + "|" +
                  std::to_string(h.Size) + "|" + std::to_string(h.Http11);
  if (h.Verdict != HeadVerdict::COMPLETE) return s;
  s += "|" + std::to_string(h.Method) + "|" + std::string(h.Path.In(b)) + "|" +
       std::string(h.Query.In(b)) + "|" + std::to_string(h.HasContentLength) + ":" +
       std::to_string(h.ContentLength) + "|" + std::string(h.Host.In(b)) + "|" +
       std::string(h.Origin.In(b)) + "|" + std::string(h.ContentType.In(b)) + "|" +
       std::to_string(h.ExpectContinue) + std::to_string(h.ExpectOther) +
       std::to_string(h.AskPrivateNetwork) + "|" + std::to_string(h.FieldCount);
  for (unsigned k = 0; k < h.FieldCount; ++k)
    s += "|" + std::string(h.Fields[k].Name.In(b)) + "=" + std::string(h.Fields[k].Value.In(b));
  return s;
}

// Every prefix is incomplete until the point where the whole gets its
// verdict; from there on (bytes after a complete head are its body) the
// verdict is the whole's. Parsing on from any prefix, or byte by byte,
// gives the same result as parsing the whole at once.
void CheckSplits(const std::string& bytes, bool options) {
  const httpHead whole = Parse(bytes, options);
  const std::string expected = Summary(whole, bytes);
  const std::size_t stride = bytes.size() > 4096 ? 61 : 1;
  for (std::size_t p = 0; p < bytes.size(); p += stride) {
    const std::string_view prefix(bytes.data(), p);
    const httpHead part = Parse(prefix, options);
    if (part.Verdict == HeadVerdict::INCOMPLETE) {
      ASSERT_TRUE(whole.Verdict != HeadVerdict::COMPLETE || p < whole.Size) << p;
    } else {
      ASSERT_EQ(Summary(part, prefix), expected) << "prefix " << p;
    }
    httpHead resumed = part;
    httpdParseHead(bytes, options, resumed);
    ASSERT_EQ(Summary(resumed, bytes), expected) << "resumed at " << p;
  }
  if (bytes.size() <= 4096) {
    httpHead trickled;
    for (std::size_t p = 0; p <= bytes.size(); ++p)
      httpdParseHead(std::string_view(bytes.data(), p), options, trickled);
    ASSERT_EQ(Summary(trickled, bytes), expected) << "byte by byte";
  }
}

std::string Get(const std::string& headers) { return "GET / HTTP/1.0\r\n" + headers + "\r\n"; }

TEST(HttpdHead, CompleteHeadsAndWhatTheySay) {
  const std::string line10239 = "X: " + std::string(HTTP_MAX_LEN - 1 - 3, 'h');
  std::string hundred;
  for (unsigned i = 0; i < HTTP_MAX_HEADER_LINES; ++i) hundred += "A: b\r\n";
  const struct {
    std::string bytes;
    std::string summary;  // Summary(); the verdict 1 is COMPLETE
  } cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", "1||18|0|1|/||0:0||||000|0"},
      {"get /a/b?x=1&y HTTP/1.1\r\nHost:  h:80 \r\n\r\nBODY",
       "1||41|1|1|/a/b|x=1&y|0:0|h:80|||000|1|Host=h:80"},
      {"POST /p HTTP/1.0\nContent-Length: 7\nContent-Type: application/json; charset=UTF-8\n\n"
       "{\"a\":1}",
       "1||82|0|2|/p||1:7|||application/json; charset=UTF-8|000|2|Content-Length=7|"
       "Content-Type=application/json; charset=UTF-8"},
      {"GET /\r\n\r\n", "1||9|0|1|/||0:0||||000|0"},
      {"GET / HTTP/2.0\r\n\r\n", "1||18|1|1|/||0:0||||000|0"},
      {"GET/x  \t HTTP/1.1\r\n\r\n", "1||21|1|1|/x||0:0||||000|0"},
      {"GET /? HTTP/1.0\r\n\r\n", "1||19|0|1|/||0:0||||000|0"},
      {Get("Expect: 100-Continue\r\nOrigin: https://a.b\r\n"
           "Access-Control-Request-Private-Network: TRUE\r\n"),
       "1||107|0|1|/||0:0||https://a.b||101|3|Expect=100-Continue|Origin=https://a.b|"
       "Access-Control-Request-Private-Network=TRUE"},
      {Get("Expect: 200-ok\r\n"), "1||34|0|1|/||0:0||||010|1|Expect=200-ok"},
      {Get("NoColon\r\n: no name\r\nX-Empty:\r\n"), "1||48|0|1|/||0:0||||000|1|X-Empty="},
      {Get("Content-Length: 2\r\nContent-Length: 2\r\n") + "ab",
       "1||56|0|1|/||1:2||||000|2|Content-Length=2|Content-Length=2"},
      {Get("Content-Type: a\r\nContent-Type: b\r\n"),
       "1||52|0|1|/||0:0|||b|000|2|Content-Type=a|Content-Type=b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    EXPECT_EQ(Summary(Parse(c.bytes), c.bytes), c.summary);
    CheckSplits(c.bytes, false);
  }
  // At the limits, still complete.
  for (const std::string& bytes :
       {Get(line10239 + "\r\n"), Get(hundred),
        Get("Host: " + std::string(HTTP_MAX_HOST, 'a') + "\r\n"),
        "GET /" + std::string(HTTP_MAX_URL - 2, 'a') + " HTTP/1.0\r\n\r\n"}) {
    SCOPED_TRACE(bytes.substr(0, 60));
    EXPECT_EQ(Parse(bytes).Verdict, HeadVerdict::COMPLETE);
    CheckSplits(bytes, false);
  }
  // OPTIONS only while it is served.
  EXPECT_EQ(Parse("OPTIONS / HTTP/1.1\r\n\r\n", true).Method, HTTP_OPTIONS);
  CheckSplits("OPTIONS / HTTP/1.1\r\n\r\n", true);
}

TEST(HttpdHead, RefusedHeadsAndTheirStatus) {
  const std::string long_line = "X: " + std::string(HTTP_MAX_LEN - 1 - 3, 'h') + "h";
  std::string many;
  for (unsigned i = 0; i <= HTTP_MAX_HEADER_LINES; ++i) many += "A: b\r\n";
  const struct {
    std::string bytes;
    std::string status;
    bool http11;  // the version the refusal is answered in
  } cases[] = {
      // The request line, refused once it is complete (no empty line needed).
      {"HEAD / HTTP/1.1\r\n", "501", true},
      {"OPTIONS / HTTP/1.0\r\n", "501", false},
      {"GET\r\n", "400", false},
      {"GET x HTTP/1.1\r\n", "400", true},
      {"\r\n", "400", false},
      {"GET / HTTP/1.0 x\r\n", "400", false},
      {"GET / HTTP/1.x\r\n", "400", false},
      {"GET /" + std::string(HTTP_MAX_URL - 1, 'a') + " HTTP/1.1\r\n", "414", true},
      {std::string("GET /a\0b HTTP/1.1\r\n", 19), "400", false},
      {"GET / HTTP/1.1\rX", "400", false},
      // A line too long, refused as soon as it is.
      {"GET /" + std::string(HTTP_MAX_LEN, 'a'), "414", false},
      {"GET / HTTP/1.1\r\n" + long_line, "431", true},
      {Get(many), "431", false},
      {"GET / HTTP/1.0\r\nX: a\rb", "400", false},
      // Header faults, refused at the head's end.
      {Get("Content-Length: 12a\r\n"), "400", false},
      {Get("Content-Length: -1\r\n"), "400", false},
      {Get("Content-Length:\r\n"), "400", false},
      {Get("Content-Length: 4294967296\r\n"), "413", false},
      {Get("Content-Length: 1\r\nContent-Length: 2\r\n"), "400", false},
      {Get("Transfer-Encoding: chunked\r\n"), "501", false},
      {Get("X: a\r\n b\r\n"), "400", false},
      {Get("Content-Length :2\r\n"), "400", false},
      {Get(std::string("X: a\0b\r\n", 8)), "400", false},
      {Get("Host: a\r\nHost: a\r\n"), "400", false},
      {Get("Host: a b\r\n"), "400", false},
      {Get("Host: " + std::string(HTTP_MAX_HOST + 1, 'a') + "\r\n"), "400", false},
      {Get("Origin:\r\n"), "400", false},
      {Get("Origin: a\r\nOrigin: a\r\n"), "400", false},
      {Get("Referer: " + std::string(HTTP_MAX_URL, 'r') + "\r\n"), "431", false},
      {Get("Content-Type: " + std::string(HTTP_MAX_URL, 't') + "\r\n"), "431", false},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: x\r\n\r\n", "501", true},
      // Which fault wins: one that refuses at once over one noted before;
      // among noted ones the first; Transfer-Encoding after every other.
      {Get("X: a\r\n b\r\n" + long_line), "431", false},
      {Get("Referer: " + std::string(HTTP_MAX_URL, 'r') + "\r\nX: a\r\n b\r\n"), "431", false},
      {Get("Transfer-Encoding: x\r\nContent-Length: 99999999999\r\n"), "413", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    const httpHead h = Parse(c.bytes);
    ASSERT_EQ(h.Verdict, HeadVerdict::REFUSED);
    EXPECT_EQ(Status(h), c.status) << h.Why;
    EXPECT_EQ(h.Http11, c.http11);
    CheckSplits(c.bytes, false);
  }
  const httpHead head = Parse("HEAD / HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(head.UnknownMethod);
  EXPECT_EQ(head.MethodName.In("HEAD / HTTP/1.0\r\n\r\n"), "HEAD");
  EXPECT_FALSE(Parse("GET x HTTP/1.0\r\n").UnknownMethod);
}

TEST(HttpdHead, ContentTypeParts) {
  const struct {
    const char* value;
    const char* type;
    const char* charset;
    const char* boundary;
  } cases[] = {
      {"text/xml", "text/xml", "", ""},
      {" text/xml ;CHARSET=\"latin1\"; junk; x=y", "text/xml", "latin1", ""},
      {"multipart/form-data; boundary=XYZ; charset = a ; charset=b", "multipart/form-data", "b",
       "XYZ"},
      {"a; boundary=\"\"", "a", "", ""},
      {"a; boundary=\"q", "a", "", "\"q"},
      {";charset=x", "", "x", ""},
  };
  for (const auto& c : cases) {
    const ContentTypeParts p = httpdSplitContentType(c.value);
    EXPECT_EQ(p.Type, c.type) << c.value;
    EXPECT_EQ(p.Charset, c.charset) << c.value;
    EXPECT_EQ(p.Boundary, c.boundary) << c.value;
  }
}

}  // namespace
}  // namespace VXB::HTTP
