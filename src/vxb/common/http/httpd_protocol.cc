// The engine's receive path and body reads, its refusals, the path
// sanitiser and form data.
#include "vxb/common/http/httpd_protocol.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

#include "vxb/common/base/ascii.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"

namespace VXB::HTTP {

namespace {

// While a stop may be asked, no single wait is longer than this (ms).
constexpr unsigned STOP_POLL = 100;

// Only an engine with a stop flag attached can be stopped from here; without one this is always
// false.
bool Stopping(const httpd* s) { return s->stopFlag != nullptr && s->stopFlag->load(); }

// The wait for the next receive: what is left of the receive time-out
// (counted from Start) and of the deadline, at most STOP_POLL while a stop
// may be asked; false (the reason in the error record) when one has run
// out.
bool NextWait(const httpd* s, std::uint64_t start, std::uint64_t& wait) {
  // The receive time-out counts from the Start of the whole receive, so several short waits capped
  // by STOP_POLL still add up to one readTimeout. Example: readTimeout 5000, 1200 ms gone,
  // deadline 300 ms away, stop flag attached: wait = min(3800, 300, 100) = 100.
  const std::uint64_t now = System::MonotonicMilliseconds();
  wait = s->readTimeout;
  if (s->readTimeout != Constants::WAIT_FOREVER) {
    if (now - start >= s->readTimeout) {
      return Error::SetWithContext(Error::IO_TIMEOUT_ERROR, "HTTP receive");
    }
    wait = s->readTimeout - (now - start);
  }
  // A deadline of 0 means none, as _httpd_startDeadline sets it for WAIT_FOREVER.
  if (s->deadline != 0) {
    if (now >= s->deadline) {
      return Error::SetWithContext(Error::IO_TIMEOUT_ERROR, "HTTP request deadline");
    }
    wait = std::min<std::uint64_t>(wait, s->deadline - now);
  }
  if (s->stopFlag != nullptr) wait = std::min<std::uint64_t>(wait, STOP_POLL);
  return true;
}

// One receive of at most Size bytes into Buffer within the request's
// limits; 0 when nothing came (the reason in the error record).
unsigned ReceiveSome(httpd* s, Byte* buffer, unsigned size) {
  if (s->connection == nullptr) {
    Error::SetWithContext(Error::SOCK_CONNECTION_CLOSED, "HTTP read without connection");
    return 0;
  }
  if (!s->receiving) {
    Error::SetWithContext(Error::SOCK_CONNECTION_CLOSED, "HTTP request end");
    return 0;
  }
  const std::uint64_t start = System::MonotonicMilliseconds();
  for (;;) {
    if (Stopping(s)) {
      Error::SetWithContext(Error::IO_ABORTED, "HTTP server stopping");
      return 0;
    }
    std::uint64_t wait = 0;
    // A read that only timed out loops back here, so the stop flag, the time-out and the deadline
    // are checked again before each new wait.
    if (!NextWait(s, start, wait)) return 0;
    const unsigned got = s->connection->ReadBuffer(buffer, size, static_cast<unsigned>(wait));
    if (got > 0) return got;
    if (Error::GetCurrent().Error != Error::IO_TIMEOUT_ERROR) {
      // A closed connection is the normal end and is not logged; any other failure is printed
      // between Push and Pop, so the caller still finds the read's error in the record.
      if (Error::GetCurrent().Error != Error::SOCK_CONNECTION_CLOSED) {
        Error::Push();
        ProtocolDebugger().Print("Read fail: %s (%s)", Error::GetCurrent().Description,
                                 Error::GetCurrent().Context);
        Error::Pop();
      }
      return 0;
    }
  }
}

}  // namespace

Debug::Debugger& ApiDebugger() {
  static Debug::Debugger debugger(Debug::HTTP, "HTTP API");
  return debugger;
}

Debug::Debugger& ProtocolDebugger() {
  static Debug::Debugger debugger(Debug::HTTP, "HTTP Protocol");
  return debugger;
}

bool _httpd_startsWith(const char* text, const char* prefix) {
  // The length test comes first, so the view of n bytes never runs past the end of text.
  const std::size_t n = std::strlen(prefix);
  return std::strlen(text) >= n && ASCII::EqualsIgnoringCase(std::string_view(text, n), prefix);
}

void _httpd_copy(char* target, unsigned size, const char* source, unsigned length) {
  // With size 0 the target is left untouched, as there is no room even for the terminator.
  // Example: size 8, length 20 copies 7 bytes, then the 0.
  if (size == 0) return;
  const unsigned n = std::min(length, size - 1);
  if (n > 0) std::memmove(target, source, n);
  target[n] = 0;
}

const char* httpdPrintable(const char* Text, char* Buffer, unsigned Size) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  unsigned n = 0;
  for (const char* p = Text != nullptr ? Text : ""; *p != 0; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Backslashes are escaped too, so every backslash in the output starts a \xHH escape.
    const bool plain = c >= 32 && c < 127 && c != '"' && c != '\\';
    const unsigned need = plain ? 1 : 4;
    // One byte is always kept for the terminator and an escape is never split: with Size 6, "ab"
    // then a control byte gives 2 + 4 = 6, which stops at "ab".
    if (n + need >= Size) break;
    if (plain) {
      Buffer[n++] = static_cast<char>(c);
    } else {
      Buffer[n++] = '\\';
      Buffer[n++] = 'x';
      Buffer[n++] = HEX[c >> 4];
      Buffer[n++] = HEX[c & 15];
    }
  }
  if (Size > 0) Buffer[n] = 0;
  return Buffer;
}

int _httpd_refuse(httpd* s, const char* status, const char* why) {
  // The reason may carry bytes from the request; it is logged printable and cut to 255 characters.
  char printable[256];
  ProtocolDebugger().Print("Refused (%s): %s", status,
                           httpdPrintable(why, printable, sizeof(printable)));
  _httpd_writeErrorLog(s, "error", status);
  httpdSendError(s, status, nullptr);
  return -1;
}

void _httpd_resetResponse(httpd* s) {
  s->response.responseLength = 0;
  s->response.content = nullptr;
  s->response.headersSent = false;
  std::strcpy(s->response.headers, "Server: VXB HTTP Server\r\n");
  std::strcpy(s->response.response, "200 Output Follows\r\n");
  std::strcpy(s->response.contentType, "text/html");
  s->response.charset[0] = 0;
  s->response.contentDisposition[0] = 0;
}

void _httpd_startDeadline(httpd* s) {
  s->deadline = s->requestDeadline == Constants::WAIT_FOREVER
                    ? 0
                    : System::MonotonicMilliseconds() + s->requestDeadline;
}

bool _httpd_receive(httpd* s) {
  // inBuf grows by a whole read buffer, is read into at its tail, then shrinks back to what came.
  // received is set again afterwards, since the resizing may have moved the bytes.
  const std::size_t old = s->inBuf.size();
  s->inBuf.resize(old + HTTP_READ_BUF_LEN);
  const unsigned got =
      ReceiveSome(s, reinterpret_cast<Byte*>(s->inBuf.data() + old), HTTP_READ_BUF_LEN);
  s->inBuf.resize(old + got);
  s->received = s->inBuf;
  return got > 0;
}

bool _httpd_readBody(httpd* s, Byte* buffer, unsigned& size) {
  unsigned want = size;
  size = 0;
  // With a Content-Length the read never goes past the body; once it is all read, the result is
  // false with IO_EOF_REACHED. Without one, reading goes on until the connection ends.
  if (s->request.hasContentLength) {
    if (s->bodyRemain == 0) {
      return Error::SetWithContext(Error::IO_EOF_REACHED, "HTTP body complete");
    }
    want = std::min<std::uint32_t>(want, s->bodyRemain);
  }
  if (want == 0) return false;
  unsigned n = 0;
  // The bytes that came with the head come first. A single call never mixes the two sources, so it
  // may give fewer bytes than asked even when more are waiting.
  if (s->bodyPos < s->received.size()) {
    // What came with the head first; the rest straight from the connection.
    n = static_cast<unsigned>(std::min<std::size_t>(want, s->received.size() - s->bodyPos));
    std::memcpy(buffer, s->received.data() + s->bodyPos, n);
    s->bodyPos += n;
  } else {
    n = ReceiveSome(s, buffer, want);
    if (n == 0) return false;
  }
  // Example: Content-Length 1000 and 600 bytes with the head. A first call asking 4096 gets those
  // 600, and bodyRemain becomes 400. The next call reads at most 400 from the connection.
  if (s->request.hasContentLength) s->bodyRemain -= n;
  size = n;
  return true;
}

bool httpdRead(httpd* server, char* buffer, unsigned& size) {
  if (buffer == nullptr || size == 0) {
    size = 0;
    return false;
  }
  return _httpd_readBody(server, reinterpret_cast<Byte*>(buffer), size);
}

// Gives a view into received without copying and never touches the connection. The view is empty
// once the bytes from the head are used up.
std::string_view httpdReadBuffered(httpd* s, std::size_t Max) {
  if (s->bodyPos >= s->received.size()) return {};
  std::size_t n = std::min(Max, s->received.size() - s->bodyPos);
  if (s->request.hasContentLength) n = std::min<std::size_t>(n, s->bodyRemain);
  const std::string_view bytes = s->received.substr(s->bodyPos, n);
  s->bodyPos += n;
  if (s->request.hasContentLength) s->bodyRemain -= static_cast<std::uint32_t>(n);
  return bytes;
}

void httpdSanitisePath(char* path) {
  // The input is copied because path is rewritten in place. Each segment kept costs its own slash,
  // so out never passes the read position.
  const std::string in(path);
  const std::size_t length = in.size();
  const bool trailing = length > 0 && in[length - 1] == '/';
  std::size_t out = 0;  // the result never grows past the input
  std::size_t i = 0;
  while (i < length) {
    while (i < length && in[i] == '/') ++i;
    const std::size_t begin = i;
    while (i < length && in[i] != '/') ++i;
    const std::size_t n = i - begin;
    // Empty segments and "." are dropped. ".." removes the last segment kept and cannot climb
    // above the root: "../x" becomes "/x".
    if (n == 0 || (n == 1 && in[begin] == '.')) continue;
    if (n == 2 && in[begin] == '.' && in[begin + 1] == '.') {
      while (out > 0 && path[out - 1] != '/') --out;  // drop the last segment
      if (out > 0) --out;                             // and its slash
      continue;
    }
    // Example: "a" (length 1) needs 2 bytes and stops here, giving "/".
    if (out + n + 1 > length) break;  // only for a path without leading "/"
    path[out++] = '/';
    std::memcpy(path + out, in.data() + begin, n);
    out += n;
  }
  // An empty result becomes "/". A trailing slash is kept only while it fits: "/a/./b/../c/" gives
  // "/a/c/".
  if (out == 0 || (trailing && out < length)) path[out++] = '/';
  path[out] = 0;
}

// Pairs are split at '&' and names at the first '='. A pair without '=' gets an empty value.
// Example: "a.b=x+y%21" becomes a_dot_b = "x y!".
void httpdStoreFormData(httpd* s, const char* text, unsigned length) {
  const char* end = text + length;
  const char* p = text;
  for (;;) {
    const char* stop = std::find(p, end, '&');
    const char* eq = std::find(p, stop, '=');
    std::string name;
    for (const char* q = p; q < eq && name.size() < HTTP_MAX_VARIABLE_NAME; ++q) {
      if (*q == '.') {
        name += "_dot_";
      } else {
        name += *q;
      }
    }
    // A "_dot_" added near the limit can pass it by up to four bytes; this cuts the name back.
    if (name.size() > HTTP_MAX_VARIABLE_NAME) name.resize(HTTP_MAX_VARIABLE_NAME);
    std::string value;
    if (eq != stop) {
      for (const char* q = eq + 1; q < stop; ++q) {
        if (*q == '+') {
          value += ' ';
        } else if (*q == '%' && stop - q >= 3 && ASCII::DigitValue(q[1], 16) >= 0 &&
                   ASCII::DigitValue(q[2], 16) >= 0) {
          value +=
              static_cast<char>(ASCII::DigitValue(q[1], 16) * 16 + ASCII::DigitValue(q[2], 16));
          q += 2;
        } else {
          value += *q;  // a '%' without two hex digits stands for itself
        }
      }
    }
    httpdAddVariable(s, name.c_str(), value.c_str());
    if (stop == end) break;
    p = stop + 1;
  }
}

}  // namespace VXB::HTTP
