// The HTTP engine's public operations: connections, content tree, variables,
// response set-up and output, ready-made answers, dispatch and logs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "vxb/common/base/datetime.h"
#include "vxb/common/http/httpd_ip_acl.h"
#include "vxb/common/http/httpd_protocol.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"

namespace VXB::HTTP {

namespace {

// Used to keep a header value from adding its own lines to the header block.
bool HasLineBreak(const char* text, std::size_t length) {
  return std::find_if(text, text + length, [](char c) { return c == '\r' || c == '\n'; }) !=
         text + length;
}

// Copies a one-line header value; refuses CR, LF and over-long texts.
bool SetField(char* field, const char* text, const char* what) {
  // A null text stores an empty string.
  if (text == nullptr) text = "";
  const std::size_t n = std::strlen(text);
  // n must be below HTTP_MAX_HEADERS so the text and its terminating zero fit; on refusal the
  // field keeps its old value.
  if (HasLineBreak(text, n) || n >= HTTP_MAX_HEADERS) {
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "HTTP %s refused", what);
  }
  std::memcpy(field, text, n + 1);
  return true;
}

// Walks the content tree from the root one segment at a time. Empty segments from repeated,
// leading or trailing slashes are skipped, so "/a//b/" and "a/b" reach the same node, and a null
// or empty dir gives the root. With make false it returns null at the first missing segment; with
// make true missing nodes are created.
httpDir* FindOrMakeDir(httpd* s, const char* dir, bool make) {
  httpDir* current = &s->content;
  const std::string path = dir != nullptr ? dir : "";
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const std::size_t begin = i;
    while (i < path.size() && path[i] != '/') ++i;
    if (i == begin) continue;
    const std::string name = path.substr(begin, i - begin);
    httpDir* child = current->children;
    while (child != nullptr && child->name != name) child = child->next;
    if (child == nullptr) {
      if (!make) return nullptr;
      // dirStore owns every node; vector growth moves only the unique_ptrs, so the raw pointers
      // linked in the tree stay valid while the httpd lives.
      s->dirStore.push_back(std::make_unique<httpDir>());
      child = s->dirStore.back().get();
      child->name = name;
      child->next = current->children;
      current->children = child;
    }
    current = child;
  }
  return current;
}

// The new entry goes to the front of its directory's list, and dispatch takes the first match, so
// later entries win. A wildcard added after named entries hides them all. Duplicate names are not
// refused.
httpContent* AddEntry(httpd* s, const char* dir, const char* name, ContentTypes type,
                      bool indexFlag, httpdPreload preload) {
  if (s == nullptr) return nullptr;
  httpDir* d = FindOrMakeDir(s, dir, true);
  s->contentStore.push_back(std::make_unique<httpContent>());
  httpContent* entry = s->contentStore.back().get();
  entry->name = name != nullptr ? name : "";
  entry->type = type;
  entry->indexFlag = indexFlag;
  entry->preload = preload;
  entry->next = d->entries;
  d->entries = entry;
  return entry;
}

// An absolute path is used as it is: one from the root, and on Windows also
// one with a drive (C:\dir or C:/dir) or on a network share (\\host\share).
bool IsAbsolutePath(const char* path) {
  // path[1] is read only when path[0] is a letter, and path[2] only when path[1] is ':', so short
  // strings are not read past their end.
  if (path[0] == '/') return true;
#if defined(_WIN32)
  if (path[0] == '\\') return true;
  const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  if (letter && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
#endif
  return false;
}

// A relative path is joined to fileBasePath when the content is added: base "/srv" and "a.html"
// give "/srv/a.html", an empty base gives "/a.html". httpdSetFileBase must therefore come before
// the content it applies to.
std::string FilePath(const httpd* s, const char* path) {
  if (IsAbsolutePath(path)) return path;
  return std::string(s->fileBasePath) + "/" + path;
}

// All or nothing. After a short write the connection is dropped, so later writes fail at once with
// SOCK_CONNECTION_CLOSED. Only the engine's own clientSock is closed here; a connection handed in
// from outside is only forgotten.
bool WriteAll(httpd* s, const Byte* bytes, unsigned len) {
  if (len == 0) return true;
  if (s->connection == nullptr || !s->connection->OK()) {
    return Error::SetWithContext(Error::SOCK_CONNECTION_CLOSED, "HTTP write without connection");
  }
  const unsigned sent = s->connection->WriteBuffer(bytes, len, s->sendTimeout);
  if (sent != len) {
    // Push and Pop around the debug print leave the write's error as the current one for the
    // caller.
    Error::Push();
    ProtocolDebugger().Print("Write fail: %s (%s)", Error::GetCurrent().Description,
                             Error::GetCurrent().Context);
    Error::Pop();
    if (s->connection == &s->clientSock) s->clientSock.Close();
    s->connection = nullptr;
    return false;
  }
  return true;
}

// DAYS is indexed by Weekday with Sunday as 0; MONTHS by Month - 1, with Month running 1 to 12.
constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

using Civil = Types::CivilTime;

// Calendar fields of a UTC time, without the C library's locale or time zone.
Civil ToCivil(std::int64_t t) { return Types::CivilFromUnix(t); }

// Goes through httpdSendError, so nothing is sent when the headers are already out.
void SendCanned(httpd* s, const char* status, const char* title, const char* message) {
  std::string body = "<HTML><HEAD><TITLE>";
  body += title;
  body += "</TITLE></HEAD>\n<BODY><H1>";
  body += message;
  body += "</H1>\n</BODY></HTML>\n";
  httpdSendError(s, status, body.c_str());
}

}  // namespace

// request is bound to the object requestPtr owns, so requestPtr must be declared before request in
// httpd to be initialized first.
httpd::httpd() : requestPtr(new httpReq), request(*requestPtr) {}
httpd::~httpd() = default;

// Ports above 0xFFFF are refused before the cast, which would otherwise wrap 65536 to 0 (any free
// port). The error is read before delete, so closing the socket cannot overwrite it, and is then
// set again.
httpd* httpdCreate(const char* /*host*/, unsigned HTTPPort) {
  auto* s = new httpd;
  if (HTTPPort > 0xFFFF || !s->httpSock.Open(static_cast<Network::PORT>(HTTPPort)) ||
      !s->httpSock.Listen()) {
    const Error::ErrInfo info = Error::GetCurrent();
    ApiDebugger().Print("No se pudo abrir puerto http %u: %s (%s)", HTTPPort, info.Description,
                        info.Context);
    delete s;
    Error::Set(info);
    return nullptr;
  }
  // With port 0 asked, this is the port the system chose.
  s->http_port = s->httpSock.GetLocalPort();
  char name[256];
  // ownHostName is set only when the lookup succeeds.
  if (Network::LocalHostName(name, sizeof(name))) s->gate.ownHostName = name;
  ApiDebugger().Print("Puerto http abierto en %u", s->http_port);
  s->startTime = httpdNow();
  return s;
}

void httpdDestroy(httpd* server) { delete server; }

unsigned httpdGetPort(const httpd* server) { return server->http_port; }

namespace {

// A new connection: nothing received of it yet.
void StartConnection(httpd* s, Driver::Generic* connection, bool receiving) {
  // receiving tells whether the request is still to be read from the connection (true) or is
  // already held in received (false). The Content-Length and Idempotency-Key flags are cleared
  // here as well, so a new connection never inherits them.
  s->connection = connection;
  s->receiving = receiving;
  s->inBuf.clear();
  s->received = {};
  s->bodyPos = 0;
  s->bodyRemain = 0;
  s->request.hasContentLength = false;
  s->request.hasIdempotencyKey = false;
  s->request.idempotencyKeyTooLong = false;
  _httpd_resetResponse(s);
}

// A null address leaves an empty client address; longer texts are cut to HTTP_IP_ADDR_LEN.
void SetClientAddress(httpd* s, const char* address) {
  _httpd_copy(s->clientAddr, HTTP_IP_ADDR_LEN, address != nullptr ? address : "",
              address != nullptr ? static_cast<unsigned>(std::strlen(address)) : 0);
}

}  // namespace

// Returns -1 when no connection was accepted within Timeout, -2 when the default ACL denied it
// (its request is already ended), and 1 when it is ready to be read. An address of 0 leaves
// clientAddr empty.
int httpdGetConnection(httpd* s, unsigned Timeout) {
  Network::INADDR address = 0;
  Network::PORT port = 0;
  if (!s->httpSock.Accept(address, port, Timeout, s->clientSock)) return -1;
  s->clientAddr[0] = 0;
  if (address != 0) _httpd_copy(s->clientAddr, HTTP_IP_ADDR_LEN, Network::ToString(address), 16);
  StartConnection(s, &s->clientSock, true);
  ApiDebugger().Print("Connection from %s:%u", s->clientAddr, port);
  // The ACL check needs clientAddr, so it must come after the copy above.
  if (s->defaultAcl != nullptr && httpdCheckAcl(s, s->defaultAcl) == HTTP_ACL_DENY) {
    httpdEndRequest(s);
    return -2;
  }
  return 1;
}

void httpdUseConnection(httpd* s, Driver::Generic* Connection, const char* ClientAddress) {
  SetClientAddress(s, ClientAddress);
  StartConnection(s, Connection, true);
}

// For a request already read elsewhere: received only views Received, which the caller must keep
// alive until the request ends. Output goes to Answer, and nothing more is read.
void _httpd_useReceived(httpd* s, Driver::Generic* Answer, const char* ClientAddress,
                        std::string_view Received) {
  SetClientAddress(s, ClientAddress);
  StartConnection(s, Answer, false);
  s->received = Received;
}

// Only clientSock belongs to the engine; any other connection is only forgotten here.
void _httpd_closeConnection(httpd* s) {
  if (s->connection != &s->clientSock) {
    s->connection = nullptr;
    return;
  }
  if (s->clientSock.IsOpen()) {
    // Unread request bytes would make closing reset the connection, and the
    // client might lose the answer: shut our side, then drain briefly.
    const bool unread = s->bodyPos < s->received.size() || s->clientSock.Peek() > 0 ||
                        (s->request.hasContentLength && s->bodyRemain > 0);
    // Shutting down the send side ends the answer cleanly. The drain then stops at the client's
    // close, at lingerTimeout, or after 16 * HTTP_MAX_FILEUPLOAD_SIZE bytes, so a client that
    // keeps sending cannot hold the thread past either bound. If the shutdown fails, the socket is
    // closed at once.
    if (unread && s->clientSock.ShutdownSend()) {
      const std::uint64_t end = System::MonotonicMilliseconds() + s->lingerTimeout;
      Byte sink[4096];
      for (unsigned total = 0; total < 16 * HTTP_MAX_FILEUPLOAD_SIZE;) {
        const std::uint64_t now = System::MonotonicMilliseconds();
        if (now >= end) break;
        const unsigned n =
            s->clientSock.ReadBuffer(sink, sizeof(sink), static_cast<unsigned>(end - now));
        if (n == 0) break;
        total += n;
      }
    }
  }
  s->clientSock.Close();
  s->connection = nullptr;
}

// The connection is closed before bodyPos, received and bodyRemain are reset, because closing
// reads them to decide whether to drain.
void httpdEndRequest(httpd* s) {
  httpdFreeVariables(s);
  _httpd_closeConnection(s);
  s->receiving = false;
  // The buffer is kept for the next request, unless a large one grew it.
  if (s->inBuf.capacity() > 8 * HTTP_READ_BUF_LEN) {
    std::string().swap(s->inBuf);
  } else {
    s->inBuf.clear();
  }
  s->received = {};
  s->bodyPos = 0;
  s->bodyRemain = 0;
  // Zeroes every httpReq member declared before fileUpload; fileUpload and later members keep
  // their values. A member to be reset on each request must be declared before fileUpload and stay
  // plain data for this zeroing.
  std::memset(static_cast<void*>(&s->request), 0, offsetof(httpReq, fileUpload));
}

// --- Content tree.

int httpdAddCContent(httpd* s, const char* dir, const char* name, bool indexFlag,
                     httpdPreload preload, httpdFunction function) {
  // -1 for a null function, name or server; 0 once added.
  if (function == nullptr || name == nullptr) return -1;
  httpContent* e = AddEntry(s, dir, name, HTTP_C_FUNCT, indexFlag, preload);
  if (e == nullptr) return -1;
  e->function = function;
  return 0;
}

// A wildcard entry has no name and matches every name in its directory.
int httpdAddCWildcardContent(httpd* s, const char* dir, httpdPreload preload,
                             httpdFunction function) {
  if (function == nullptr) return -1;
  httpContent* e = AddEntry(s, dir, nullptr, HTTP_C_WILDCARD, false, preload);
  if (e == nullptr) return -1;
  e->function = function;
  return 0;
}

int httpdAddFileContent(httpd* s, const char* dir, const char* name, bool indexFlag,
                        httpdPreload preload, const char* path) {
  if (path == nullptr || name == nullptr) return -1;
  httpContent* e = AddEntry(s, dir, name, HTTP_FILE, indexFlag, preload);
  if (e == nullptr) return -1;
  // The path is resolved against the file base as it stands now.
  e->path = FilePath(s, path);
  return 0;
}

int httpdAddWildcardContent(httpd* s, const char* dir, httpdPreload preload, const char* path) {
  if (path == nullptr) return -1;
  httpContent* e = AddEntry(s, dir, nullptr, HTTP_WILDCARD, false, preload);
  if (e == nullptr) return -1;
  e->path = FilePath(s, path);
  return 0;
}

int httpdAddStaticContent(httpd* s, const char* dir, const char* name, bool indexFlag,
                          httpdPreload preload, const char* data) {
  if (data == nullptr || name == nullptr) return -1;
  httpContent* e = AddEntry(s, dir, name, HTTP_STATIC, indexFlag, preload);
  if (e == nullptr) return -1;
  e->data = data;
  return 0;
}

void httpdSetFileBase(httpd* s, const char* path) {
  _httpd_copy(s->fileBasePath, HTTP_MAX_URL, path != nullptr ? path : "",
              path != nullptr ? static_cast<unsigned>(std::strlen(path)) : 0);
}

// --- Variables.

int httpdAddVariable(httpd* s, const char* name, const char* value) {
  while (*name == ' ' || *name == '\t') ++name;
  // The limit counts every value, repeated names included, not distinct names. Leading blanks of
  // the name were skipped above.
  if (s->variableStore.size() >= HTTP_MAX_VARIABLES) {
    ProtocolDebugger().Print("Too many variables; dropped");
    return -1;
  }
  // These buffers serve only the debug line; the stored name and value are not cut.
  char printable_name[128];
  char printable_value[256];
  ProtocolDebugger().Print("Variable %s=%s",
                           httpdPrintable(name, printable_name, sizeof(printable_name)),
                           httpdPrintable(value, printable_value, sizeof(printable_value)));
  s->variableStore.push_back(std::make_unique<httpVar>());
  httpVar* v = s->variableStore.back().get();
  v->name = name;
  v->value = value;
  // A known name gets the value at the end of its nextValue chain, so "a=1&a=2" gives node "1"
  // followed by "2". A new name goes to the end of the nextVariable list. Each add scans the list.
  httpVar* last = nullptr;
  for (httpVar* cur = s->variables; cur != nullptr; cur = cur->nextVariable) {
    if (cur->name == v->name) {
      while (cur->nextValue != nullptr) cur = cur->nextValue;
      cur->nextValue = v;
      return 0;
    }
    last = cur;
  }
  if (last == nullptr) {
    s->variables = v;
  } else {
    last->nextVariable = v;
  }
  return 0;
}

// Exact, case-sensitive match; gives the first value, with the others on nextValue.
httpVar* httpdGetVariableByName(httpd* s, const char* name) {
  for (httpVar* v = s->variables; v != nullptr; v = v->nextVariable) {
    if (v->name == name) return v;
  }
  return nullptr;
}

// A null prefix gives the first variable.
httpVar* httpdGetVariableByPrefix(httpd* s, const char* prefix) {
  if (prefix == nullptr) return s->variables;
  for (httpVar* v = s->variables; v != nullptr; v = v->nextVariable) {
    if (v->name.starts_with(prefix)) return v;
  }
  return nullptr;
}

// Prefix and name are joined: "f_" and "x" look up "f_x".
httpVar* httpdGetVariableByPrefixedName(httpd* s, const char* prefix, const char* name) {
  const std::string full = std::string(prefix != nullptr ? prefix : "") + (name ? name : "");
  return httpdGetVariableByName(s, full.c_str());
}

// Steps over names only, never over the repeated values on nextValue.
httpVar* httpdGetNextVariableByPrefix(httpVar* var, const char* prefix) {
  if (var == nullptr) return nullptr;
  for (httpVar* v = var->nextVariable; v != nullptr; v = v->nextVariable) {
    if (prefix == nullptr || v->name.starts_with(prefix)) return v;
  }
  return nullptr;
}

// Frees every node, so any httpVar pointer from the getters is invalid afterwards, for instance
// after httpdEndRequest.
void httpdFreeVariables(httpd* s) {
  s->variables = nullptr;
  s->variableStore.clear();
}

void httpdDumpVariables(httpd* /*server*/) {}

// --- Response.

bool httpdSetResponse(httpd* s, const char* text) {
  // Trailing CR and LF are stripped and one CRLF is added, so "200 OK\n" is stored as "200
  // OK\r\n". The 3 counts CR, LF and the terminating zero.
  if (text == nullptr) return false;
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  if (HasLineBreak(text, n) || n + 3 > HTTP_MAX_HEADERS) {
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "HTTP status refused");
  }
  std::memcpy(s->response.response, text, n);
  std::memcpy(s->response.response + n, "\r\n", 3);
  return true;
}

bool httpdSetContentType(httpd* s, const char* type) {
  return SetField(s->response.contentType, type, "content type");
}

bool httpdSetCharset(httpd* s, const char* charset) {
  if (!SetField(s->response.charset, charset, "charset")) return false;
  if (s->response.charset[0] != 0) {
    ApiDebugger().Print("Set charset [%s]", s->response.charset);
  } else {
    ApiDebugger().Print("No charset");
  }
  return true;
}

bool httpdSetContentDisposition(httpd* s, const char* text) {
  return SetField(s->response.contentDisposition, text, "content disposition");
}

// Lines pile up in response.headers, each ending in CRLF, all within HTTP_MAX_HEADERS bytes with
// the terminator. An empty line is refused because it would end the header block early.
bool httpdAddHeader(httpd* s, const char* line) {
  if (line == nullptr) return false;
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
  const std::size_t used = std::strlen(s->response.headers);
  if (n == 0 || HasLineBreak(line, n) || used + n + 3 > HTTP_MAX_HEADERS) {
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "HTTP header refused");
  }
  std::memcpy(s->response.headers + used, line, n);
  std::memcpy(s->response.headers + used + n, "\r\n", 3);
  return true;
}

// A CR or LF in the name or value makes httpdAddHeader refuse the whole line.
bool httpdSetCookie(httpd* s, const char* name, const char* value) {
  const std::string line =
      std::string("Set-Cookie: ") + (name ? name : "") + "=" + (value ? value : "") + "; path=/;";
  return httpdAddHeader(s, line.c_str());
}

// Reads the leading digits of the status text: "404 Not Found" gives 404, and an empty status
// gives 0.
int httpdResponseCode(const httpd* s) {
  int code = 0;
  for (const char* p = s->response.response; *p >= '0' && *p <= '9'; ++p)
    code = code * 10 + *p - '0';
  return code;
}

// ToCivil reads this as seconds since the Unix epoch.
std::int64_t httpdNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Buffer must hold HTTP_TIME_STRING_LEN bytes; the fields are UTC, ending in " GMT".
void httpdFormatDate(std::int64_t Time, char* Buffer) {
  const Civil c = ToCivil(Time);
  std::snprintf(Buffer, HTTP_TIME_STRING_LEN, "%s, %02u %s %04d %02u:%02u:%02u GMT",
                DAYS[c.Weekday], c.Day, MONTHS[c.Month - 1], c.Year, c.Hour, c.Minute, c.Second);
}

namespace {

// The header block, built on the stack: every field it takes is bounded
// (HTTP_MAX_HEADERS each), so the whole always fits.
class HeadText {
 public:
  // Text past the buffer's room is cut instead of overflowing.
  HeadText& operator<<(std::string_view v) {
    const std::size_t n = std::min(v.size(), sizeof(text_) - size_);
    std::memcpy(text_ + size_, v.data(), n);
    size_ += n;
    return *this;
  }
  const Byte* Bytes() const { return reinterpret_cast<const Byte*>(text_); }
  unsigned Size() const { return static_cast<unsigned>(size_); }

 private:
  // Room for six fields of HTTP_MAX_HEADERS each plus the fixed words.
  char text_[6 * HTTP_MAX_HEADERS + 256];
  std::size_t size_ = 0;
};

}  // namespace

// headersSent is set before the write, so a failed write is not tried again, and later body writes
// fail on the dropped connection. Content-Length and Last-Modified go out only for a length above
// 0; otherwise Connection: close marks the body's end.
bool _httpd_sendHeaders(httpd* s, std::uint32_t contentLength, std::int64_t modTime) {
  if (s->response.headersSent) return true;
  s->response.headersSent = true;
  char date[HTTP_TIME_STRING_LEN];
  httpdFormatDate(httpdNow(), date);
  HeadText h;
  // The answer names the request's version, so that a client that was sent
  // "HTTP/1.1 100 Continue" does not see the final answer step down to 1.0;
  // every answer closes its connection either way.
  h << (s->request.http11 ? "HTTP/1.1 " : "HTTP/1.0 ");
  // response.response and each line of headers already end in CRLF, so they chain straight on.
  h << s->response.response << s->response.headers << "Date: " << date
    << "\r\nConnection: close\r\nContent-Type: " << s->response.contentType;
  if (s->response.charset[0] != 0) h << "; charset=" << s->response.charset;
  h << "\r\n";
  if (s->response.contentDisposition[0] != 0)
    h << "Content-Disposition: " << s->response.contentDisposition << "\r\n";
  if (contentLength > 0) {
    char length[16];
    std::snprintf(length, sizeof(length), "%u", static_cast<unsigned>(contentLength));
    // modTime 0 means the current time.
    httpdFormatDate(modTime != 0 ? modTime : httpdNow(), date);
    h << "Content-Length: " << length << "\r\nLast-Modified: " << date << "\r\n";
  }
  h << "\r\n";
  return WriteAll(s, h.Bytes(), h.Size());
}

bool httpdSendHeaders(httpd* s) { return _httpd_sendHeaders(s, 0, 0); }

// Leaves headersSent unset and responseLength unchanged, so the final answer still follows in
// full.
bool _httpd_sendContinue(httpd* s) {
  static constexpr char INTERIM[] = "HTTP/1.1 100 Continue\r\n\r\n";
  return WriteAll(s, reinterpret_cast<const Byte*>(INTERIM), sizeof(INTERIM) - 1);
}

// responseLength counts only body bytes, since headers go through WriteAll directly; the access
// log reports it.
bool _httpd_sendBinary(httpd* s, const Byte* bytes, unsigned len) {
  if (!WriteAll(s, bytes, len)) return false;
  s->response.responseLength += static_cast<int>(len);
  return true;
}

bool _httpd_sendText(httpd* s, const char* text) {
  return _httpd_sendBinary(s, reinterpret_cast<const Byte*>(text),
                           static_cast<unsigned>(std::strlen(text)));
}

// The first output sends the headers with the status and type set so far.
bool httpdPrint(httpd* s, const char* text) {
  if (!s->response.headersSent && !httpdSendHeaders(s)) return false;
  return _httpd_sendText(s, text != nullptr ? text : "");
}

bool httpdPrintf(httpd* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is cut to HTTP_MAX_LEN - 1 characters.
  std::vsnprintf(s->outBuf, HTTP_MAX_LEN, format, args);
  va_end(args);
  return httpdPrint(s, s->outBuf);
}

// Escapes five characters, only for HTML, XML or XHTML types: "a<b&c" becomes "a&lt;b&amp;c".
// Other types get the value as it is.
bool _httpd_sendValue(httpd* s, const char* value) {
  const bool markup = _httpd_startsWith(s->response.contentType, "text/html") ||
                      _httpd_startsWith(s->response.contentType, "text/xml") ||
                      _httpd_startsWith(s->response.contentType, "application/xhtml");
  if (!markup) return _httpd_sendText(s, value);
  std::string out;
  for (const char* p = value; *p != 0; ++p) {
    switch (*p) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += *p;
    }
  }
  return _httpd_sendText(s, out.c_str());
}

// A template: "$" followed by up to 80 letters, digits or underscores is replaced by that
// variable's first value. "Hi $USER!" with USER=ann gives "Hi ann!"; "$X" with no X, or a "$" with
// no name, is sent as it stands.
bool httpdOutput(httpd* s, const char* text) {
  if (!s->response.headersSent && !httpdSendHeaders(s)) return false;
  const char* p = text;
  while (*p != 0) {
    const char* dollar = std::strchr(p, '$');
    if (dollar == nullptr) return _httpd_sendText(s, p);
    if (dollar > p && !_httpd_sendBinary(s, reinterpret_cast<const Byte*>(p),
                                         static_cast<unsigned>(dollar - p))) {
      return false;
    }
    const char* name = dollar + 1;
    const char* end = name;
    // A name longer than 80 characters is cut there; the rest is sent as plain text.
    while (end - name < 80 && (std::isalnum(static_cast<unsigned char>(*end)) || *end == '_')) {
      ++end;
    }
    const httpVar* v =
        end > name ? httpdGetVariableByName(s, std::string(name, end).c_str()) : nullptr;
    if (v != nullptr) {
      if (!_httpd_sendValue(s, v->value.c_str())) return false;
    } else if (!_httpd_sendBinary(s, reinterpret_cast<const Byte*>(dollar),
                                  static_cast<unsigned>(end - dollar))) {
      return false;
    }
    p = end;
  }
  return true;
}

// --- Ready-made answers.

void httpdSendError(httpd* s, const char* status, const char* body) {
  // Once the headers are out the status can no longer change, so the ready-made answers send
  // nothing.
  if (s->response.headersSent) return;
  httpdSetResponse(s, status);
  httpdSetContentType(s, "text/html");
  s->response.charset[0] = 0;
  if (body == nullptr) {
    const std::string text = std::string("<HTML><HEAD><TITLE>") + status +
                             "</TITLE></HEAD>\n<BODY><H1>" + status + "</H1>\n</BODY></HTML>\n";
    httpdPrint(s, text.c_str());
  } else {
    httpdPrint(s, body);
  }
}

// A 304 carries headers only.
void httpdSend304(httpd* s) {
  if (s->response.headersSent) return;
  httpdSetResponse(s, "304 Not Modified");
  httpdSendHeaders(s);
}

void httpdSend400(httpd* s) {
  SendCanned(s, "400 Bad Request", "400 Bad Request", "The request could not be understood!");
}

void httpdSend403(httpd* s) {
  SendCanned(s, "403 Permission Denied", "403 Permission Denied",
             "Access to the request URL was denied!");
}

void httpdSend404(httpd* s) {
  char printable[256];
  ApiDebugger().Print("404: %s", httpdPrintable(s->request.path, printable, sizeof(printable)));
  const std::string message = std::string("File does not exist: ") + printable;
  _httpd_writeErrorLog(s, "error", message.c_str());
  SendCanned(s, "404 Not Found", "404 Not Found", "The request URL was not found!");
}

// True whenever the request carried credentials; it does not judge them.
bool httpdAuthenticate(httpd* s, const char* realm) {
  if (s->request.authLength != 0) return true;
  return httpdForceAuthenticate(s, realm);
}

// Clears the credentials, so later code in this request sees none, then answers 401. Always
// returns false.
bool httpdForceAuthenticate(httpd* s, const char* realm) {
  s->request.authLength = 0;
  s->request.authUser[0] = 0;
  s->request.authPassword[0] = 0;
  const std::string header =
      std::string("WWW-Authenticate: Basic realm=\"") + (realm != nullptr ? realm : "") + "\"";
  httpdAddHeader(s, header.c_str());
  httpdSetResponse(s, "401 Please Authenticate");
  httpdSetContentType(s, "text/html");
  httpdPrint(s,
             "\n<HTML><HEAD><TITLE>Error</TITLE></HEAD>\n<BODY><H1>401 Clave no "
             "reconocida</H1>\n</BODY></HTML>\n");
  return false;
}

// --- Dispatch.

void httpdProcessRequest(httpd* s) {
  char printable[256];
  // Reset so the access log counts only this request's body.
  s->response.responseLength = 0;
  ApiDebugger().Print("Request path '%s'",
                      httpdPrintable(s->request.path, printable, sizeof(printable)));
  const char* path = s->request.path;
  // Splits at the last slash: "/a/b/c.html" gives dir "/a/b" and name "c.html", "/x" gives dir "/"
  // and name "x", and "/a/" gives name "", which only an index entry matches. A path with no slash
  // is answered with nothing and not logged.
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    ApiDebugger().Print("Invalid request path");
    return;
  }
  const std::string dir(path, slash == path ? 1 : static_cast<std::size_t>(slash - path));
  const char* name = slash + 1;
  httpDir* d = FindOrMakeDir(s, dir.c_str(), false);
  httpContent* entry = nullptr;
  if (d != nullptr) {
    // The first match in list order wins, and the newest entries come first: a wildcard, an index
    // entry for an empty name, or the exact name.
    for (httpContent* e = d->entries; e != nullptr; e = e->next) {
      if (e->type == HTTP_WILDCARD || e->type == HTTP_C_WILDCARD || (e->indexFlag && *name == 0) ||
          (!e->name.empty() && e->name == name)) {
        entry = e;
        break;
      }
    }
  }
  if (entry == nullptr) {
    if (s->notFound != nullptr) {
      s->notFound(s);
    } else {
      httpdSend404(s);
    }
  } else {
    // Set before the preload runs, so the preload can see which entry was matched.
    s->response.content = entry;
    // A negative preload result skips the content; whatever the preload sent is the whole answer.
    if (entry->preload != nullptr && entry->preload(s) < 0) {
      ApiDebugger().Print("%s rejected", httpdPrintable(name, printable, sizeof(printable)));
    } else {
      switch (entry->type) {
        case HTTP_C_FUNCT:
        case HTTP_C_WILDCARD:
          entry->function(s);
          break;
        case HTTP_FILE:
          _httpd_sendFile(s, entry->path.c_str());
          break;
        case HTTP_STATIC:
          _httpd_sendStatic(s, entry->data);
          break;
        case HTTP_WILDCARD:
          _httpd_sendDirectoryEntry(s, entry, name);
          break;
      }
    }
  }
  // One line per dispatched request, 404s and rejected ones included, with the status digits and
  // the body bytes sent.
  if (s->accessLog != nullptr) {
    char date[64];
    const Civil c = ToCivil(httpdNow());
    std::snprintf(date, sizeof(date), "%02u/%s/%04d:%02u:%02u:%02u +0000", c.Day,
                  MONTHS[c.Month - 1], c.Year, c.Hour, c.Minute, c.Second);
    std::fprintf(s->accessLog, "%s - - [%s] %s \"%s\" %d %d\n", s->clientAddr, date,
                 httpdRequestMethodName(s), httpdPrintable(path, printable, sizeof(printable)),
                 httpdResponseCode(s), s->response.responseLength);
    std::fflush(s->accessLog);
  }
}

// --- Other.

const char* httpdRequestMethodName(httpd* s) {
  switch (s->request.method) {
    case HTTP_GET:
      return "GET";
    case HTTP_POST:
      return "POST";
    case HTTP_OPTIONS:
      return "OPTIONS";
    default:
      break;
  }
  // The text lives in outBuf until its next use, such as httpdPrintf.
  std::snprintf(s->outBuf, HTTP_MAX_LEN, "Invalid method '%d'",
                static_cast<int>(s->request.method));
  return s->outBuf;
}

// Spaces become '+', letters, digits and "*-./@_" stay, and every other byte becomes %XX in upper
// case: "a b&" gives "a+b%26".
std::string httpdUrlEncode(const char* text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (std::isalnum(c) != 0 || std::strchr(" *-./@_", c) != nullptr) {
      out += c == ' ' ? '+' : static_cast<char>(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

// The files are not owned; each must stay open while it is set.
void httpdSetAccessLog(httpd* s, std::FILE* file) { s->accessLog = file; }
void httpdSetErrorLog(httpd* s, std::FILE* file) { s->errorLog = file; }
void httpdSetDefaultAcl(httpd* s, const httpAcl* acl) { s->defaultAcl = acl; }

// The message is cut to fit 512 bytes after httpdPrintable; the client address is added when it is
// known.
void _httpd_writeErrorLog(httpd* s, const char* level, const char* message) {
  if (s->errorLog == nullptr) return;
  char date[64];
  const Civil c = ToCivil(httpdNow());
  std::snprintf(date, sizeof(date), "%s %s %02u %02u:%02u:%02u %04d UTC", DAYS[c.Weekday],
                MONTHS[c.Month - 1], c.Day, c.Hour, c.Minute, c.Second, c.Year);
  char printable[512];
  httpdPrintable(message, printable, sizeof(printable));
  if (s->clientAddr[0] != 0) {
    std::fprintf(s->errorLog, "[%s] [%s] [client %s] %s\n", date, level, s->clientAddr, printable);
  } else {
    std::fprintf(s->errorLog, "[%s] [%s] %s\n", date, level, printable);
  }
  std::fflush(s->errorLog);
}

}  // namespace VXB::HTTP
