/*
 * Runs the HTTP server on its own thread and bridges the engine's C-style callbacks to a Server
 * object. The constructor builds two driver chains over the engine: text and XML/JSON writers that
 * end in BinaryWriter and so in SendBinary, and char readers and codecs that read the body through
 * BodyReader and Read. It then creates the engine and registers the index page. ThreadBody loops
 * over the ConnectionSet: one turn, draining the waker, sending late answers, then attaching,
 * serving and detaching each complete request in order. Static handlers find their Server through
 * the engine's owner pointer, and answers left for later cross threads only through the Late list,
 * which LateMutex guards, plus the waker.
 */
#include "vxb/common/http/http_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vxb/common/base/ascii.h"
#include "vxb/common/format/document_codec.h"
#include "vxb/common/http/http_connections.h"
#include "vxb/common/http/http_waker.h"
#include "vxb/common/http/httpd_protocol.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"

namespace VXB::HTTP {

namespace {

// Servers alive in the process.
std::atomic<unsigned> server_count{0};

// The server waits at most this long (ms) on its sockets before it looks at
// the stop flag again.
constexpr unsigned TURN_WAIT = 500;

}  // namespace

// Writes answer bytes through the server (headers first).
class Server::BinaryWriter : public Driver::Generic {
 public:
  explicit BinaryWriter(Server* Owner) : Generic("HTTP BinaryGeneric"), owner_(Owner) {}
  bool OK() const override { return true; }

 protected:
  // Reports all or nothing: size when SendBinary succeeds, 0 when sending the headers or any piece
  // fails.
  unsigned WriteBufferImplementation(const Byte* buf, unsigned size, unsigned) override {
    return owner_->SendBinary(buf, size) ? size : 0;
  }
  // The writer cannot be read from: it fails with IO_WRITE_ONLY.
  unsigned ReadBufferImplementation(Byte*, unsigned, unsigned) override {
    Error::SetWithContext(Error::IO_WRITE_ONLY, "HTTP BinaryGeneric");
    return 0;
  }

 private:
  Server* owner_;
};

// Reads the request body through the server.
class Server::BodyReader : public Driver::Generic {
 public:
  explicit BodyReader(Server* Owner) : Generic("HTTP Reader"), owner_(Owner) {}
  bool OK() const override { return true; }

 protected:
  unsigned WriteBufferImplementation(const Byte*, unsigned, unsigned) override {
    Error::SetWithContext(Error::IO_READ_ONLY, "HTTP Reader");
    return 0;
  }
  // n starts as the room in buf and Read sets it to the bytes it got; a failed Read counts as 0
  // bytes.
  unsigned ReadBufferImplementation(Byte* buf, unsigned size, unsigned) override {
    unsigned n = size;
    return owner_->Read(reinterpret_cast<char*>(buf), n) ? n : 0;
  }

 private:
  Server* owner_;
};

// Owns the codecs, so the reader and writer pointers taken from them in the constructor stay valid
// as long as Docs lives.
struct Server::Documents {
  std::unique_ptr<GenericDataFormat::Codec> XML;
  std::unique_ptr<GenericDataFormat::Codec> JSON;
};

Server::Server(unsigned HTTPPort, bool CanBeStopped)
    : Thread("HTTP::Server", NORMAL_PRIORITY),
      Debugger(Debug::HTTP, "HTTP::Server"),
      Stoppable(CanBeStopped) {
  // Order matters: each wrapper takes the driver below it, so the binary writer exists before the
  // text writer and BodyDriver before the char readers.
  GenericHTTPBinaryWriter = std::make_unique<BinaryWriter>(this);
  StringWriterHTTP = std::make_unique<Driver::EncodedStringWriterFromGeneric>(
      GenericHTTPBinaryWriter.get(), ASCII::CP437, ASCII::LATIN1, ASCII::NO_ENTITIES);
  BodyDriver = std::make_unique<BodyReader>(this);
  CharReader = std::make_unique<Driver::EncodedCharReaderFromGeneric>(
      BodyDriver.get(), ASCII::NO_CHARSET, ASCII::CP437, ASCII::NO_ENTITIES);
  // The XML and JSON codecs each read through their own char reader over the same body driver, and
  // ServeAttached resets each one.
  CharReaderXML = std::make_unique<Driver::EncodedCharReaderFromGeneric>(
      BodyDriver.get(), ASCII::NO_CHARSET, ASCII::CP437, ASCII::NO_ENTITIES);
  CharReaderJSON = std::make_unique<Driver::EncodedCharReaderFromGeneric>(
      BodyDriver.get(), ASCII::NO_CHARSET, ASCII::CP437, ASCII::NO_ENTITIES);
  HTML.SetTarget(StringWriterHTTP.get());
  Docs = std::make_unique<Documents>();
  Docs->XML = GenericDataFormat::MakeCodec(MIME::XML, CharReaderXML.get(), StringWriterHTTP.get());
  Docs->JSON =
      GenericDataFormat::MakeCodec(MIME::JSON, CharReaderJSON.get(), StringWriterHTTP.get());
  XMLReaderGeneric = &Docs->XML->GetReader();
  JSONReaderGeneric = &Docs->JSON->GetReader();
  XMLWriterGeneric = &Docs->XML->GetWriter();
  JSONWriterGeneric = &Docs->JSON->GetWriter();
  // Only a stoppable server gets the semaphore, and ThreadBody signals it only in that case.
  if (CanBeStopped) Stopped = std::make_unique<Semaphore>("HTTP_Stopped", 0);

  // The slot is taken before the comparison, so two constructors running at once cannot both pass
  // the limit; a refused one gives its slot back and returns before the engine is created.
  if (server_count.fetch_add(1) >= MAX_HTTP_SERVERS) {
    server_count.fetch_sub(1);
    Debugger.Print("Server count exceeded");
    Error::SetWithContext(Error::SYSTEM_DRIVER_ERROR, "Server count exceeded");
    return;
  }
  Instance = httpdCreate(nullptr, HTTPPort);
  // The slot is given back here because the destructor releases it only when Instance is set, so
  // each slot is released exactly once.
  if (Instance == nullptr) {
    server_count.fetch_sub(1);
    Debugger.Print("Can't create server");
    return;
  }
  // owner lets the static handlers reach this object through GetServer; stopFlag lets the engine
  // see the same stop flag as the loop.
  Instance->owner = this;
  Instance->stopFlag = &StopIt;
  Instance->notFound = FallbackHandler;
  // A waker that fails to open is only logged: the loop then watches nothing extra and notices a
  // stop only at the end of each TURN_WAIT wait.
  Wake = std::make_unique<Waker>();
  if (!Wake->Open()) Debugger.Print("Waker: %s", Error::GetCurrent().Context);
  httpdAddCContent(Instance, "/", "index.html", true, nullptr, IndexHandler);
}

// The flag is set before joining so the loop ends; the engine is destroyed only after the thread
// that uses it has finished.
Server::~Server() {
  StopIt.store(true);
  Join();
  if (Instance != nullptr) {
    httpdDestroy(Instance);
    Instance = nullptr;
    server_count.fetch_sub(1);
  }
}

unsigned Server::GetPort() const { return Instance != nullptr ? httpdGetPort(Instance) : 0; }

// Each counter is loaded on its own, so the four values are not one consistent snapshot.
RefusalCounts Server::GetRefusals() const {
  if (Instance == nullptr) return {};
  const httpRefusals& r = Instance->refusals;
  return {r.foreignHost.load(), r.foreignOrigin.load(), r.deniedClient.load(),
          r.overCapacity.load()};
}

// Read only when ThreadBody creates the ConnectionSet, so it must be set before the thread starts.
// Example: 0 becomes 1 and 5000 becomes MAX_CONNECTIONS_LIMIT.
void Server::SetMaxConnections(unsigned Max) {
  MaxConnections = std::clamp(Max, 1u, MAX_CONNECTIONS_LIMIT);
}

// Values in ms; Constants::WAIT_FOREVER means that deadline is never set. The send timeout is not
// changed here.
void Server::SetTimeouts(unsigned Receive, unsigned Request, unsigned Linger) {
  if (Instance == nullptr) return;
  Instance->readTimeout = Receive;
  Instance->requestDeadline = Request;
  Instance->lingerTimeout = Linger;
}

Server* Server::GetServer(httpd* Instance) { return static_cast<Server*>(Instance->owner); }

// A name must be non-empty, shorter than MAX_PAGE_NAME so the memcpy with its terminator fits, and
// free of '/', because Page strips only the leading slash: "/status" matches a page added as
// "status".
bool Server::DoAddPage(const char* Page, PageFunctor* Functor, httpdPreload Check) {
  if (Instance == nullptr || Page == nullptr || Functor == nullptr) {
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "AddPage");
  }
  const std::size_t length = std::strlen(Page);
  if (length == 0 || length >= MAX_PAGE_NAME || std::strchr(Page, '/') != nullptr) {
    Debugger.Print("AddPage %s: invalid name", Page);
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "AddPage %s: invalid name", Page);
  }
  if (PageCount >= MAX_PAGES) {
    Debugger.Print("AddPage %s: no more pages (%u > %u)", Page, PageCount, MAX_PAGES);
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "AddPage %s: no more pages", Page);
  }
  // The page is recorded only after the engine accepts it, so the table never holds a page the
  // engine would not route.
  if (httpdAddCContent(Instance, "/", Page, false, Check, PageHandler) != 0) return false;
  Pages[PageCount].Functor = Functor;
  std::memcpy(Pages[PageCount].Page, Page, length + 1);
  ++PageCount;
  return true;
}

bool Server::AddPage(const char* Page, PageFunctor* Functor, bool Protected) {
  return DoAddPage(Page, Functor, Protected ? Authenticate : nullptr);
}

bool Server::AddHTTPSOnlyPage(const char* Page, PageFunctor* Functor) {
  return DoAddPage(Page, Functor, HTTPSOnly);
}

bool Server::AddFile(const char* Filename, const char* FileSource) {
  if (Instance == nullptr || Filename == nullptr) return false;
  // Without a source, the file is read from a path equal to its name.
  return httpdAddFileContent(Instance, "/", Filename, false, nullptr,
                             FileSource != nullptr ? FileSource : Filename) == 0;
}

bool Server::AddDirectory(const char* Dir, const char* Source) {
  if (Instance == nullptr || Dir == nullptr || Source == nullptr) return false;
  return httpdAddWildcardContent(Instance, Dir, nullptr, Source) == 0;
}

bool Server::AddStaticPage(const char* Name, const char* Data) {
  if (Instance == nullptr || Name == nullptr || Data == nullptr) return false;
  return httpdAddStaticContent(Instance, "/", Name, false, nullptr, Data) == 0;
}

bool Server::AddCodedFile(const char* Filename) {
  if (Instance == nullptr || Filename == nullptr) return false;
  return httpdAddCContent(Instance, "/", Filename, false, nullptr, CodedFileHandler) == 0;
}

// The parameters are ignored: the call always fails with CRYPTOGRAPHY_NOT_SUPPORTED_ALGORITHM and
// adds no HTTPS port.
bool Server::AddHTTPS(unsigned, const char*, const char*, const char*) {
  Debugger.Print("Error adding SSL to HTTP server");
  return Error::SetWithContext(Error::CRYPTOGRAPHY_NOT_SUPPORTED_ALGORITHM, "HTTPS");
}

void Server::ThreadBody() {
  Debugger.Print("HTTP running");
  // The set takes MaxConnections as it stands when the thread starts.
  Connections = std::make_unique<ConnectionSet>(Instance, MaxConnections);
  ConnectionSet& connections = *Connections;
  if (Wake && Wake->IsOpen()) connections.Watch(&Wake->ReadEnd());
  while (!StopIt.load()) {
    // Idle runs only after a turn in which nothing happened and no stop was asked for.
    if (!connections.Turn(TURN_WAIT) && !StopIt.load()) Idle();
    // The waker is drained so that the next turn's wait does not end at once on the same wake.
    if (connections.WatchedReady()) Wake->Drain();
    // Late answers go out before new requests are served, so a deferred request does not wait
    // behind the queue.
    SendLateAnswers();
    // The stop flag is checked before each request, so a stop is seen between requests and not
    // only between turns.
    while (!StopIt.load() && connections.AttachNext()) {
      ServeAttached();
      connections.Detach();
    }
  }
  // Late answers still queued are dropped: their connections are closed.
  connections.CloseAll();
  {
    const std::lock_guard<std::mutex> lock(LateMutex);
    Late.clear();
  }
  Debugger.Print("Stopped");
  if (Stoppable) {
    Debugger.Print("Server stopped");
    Stopped->Signal();
  }
}

// Works only inside a page handler, while a request is attached; it returns 0 before the thread
// has started, with no request attached, or once headers have gone out.
std::uint64_t Server::AnswerLater() {
  return Connections != nullptr ? Connections->DeferAttached() : 0;
}

// Callable from any thread: the answer waits in Late, and the wake makes the loop pick it up now
// rather than after up to TURN_WAIT ms.
void Server::Answer(std::uint64_t Ticket, LateAnswer A) {
  {
    const std::lock_guard<std::mutex> lock(LateMutex);
    Late.emplace_back(Ticket, std::move(A));
  }
  if (Wake) Wake->Wake();
}

// The list is swapped out under the lock so the callbacks run without holding it; answers queued
// meanwhile wait for the next turn.
void Server::SendLateAnswers() {
  std::vector<std::pair<std::uint64_t, LateAnswer>> ready;
  {
    const std::lock_guard<std::mutex> lock(LateMutex);
    ready.swap(Late);
  }
  for (auto& entry : ready) {
    const std::uint64_t ticket = entry.first;
    const LateAnswer& a = entry.second;
    // Runs inside AnswerDeferred with the engine's response restored, and the extra headers go in
    // before SendAnswer sends them with the body.
    const bool sent = Connections->AnswerDeferred(ticket, [this, &a] {
      for (const std::string& h : a.Headers) AddHeader(h.c_str());
      SendAnswer(a.Status, a.Type, a.Charset, a.Body);
    });
    if (!sent)
      Debugger.Print("Respuesta %llu sin cliente", static_cast<unsigned long long>(ticket));
  }
}

void Server::FallbackHandler(httpd* Instance) {
  Server* s = GetServer(Instance);
  if (s->Fallback == nullptr) {
    httpdSend404(Instance);
    return;
  }
  const char* path = Instance->request.path;
  // The leading slash is stripped as in Page, and FlushText pushes the handler's buffered text
  // into the answer.
  s->Fallback->PageHandler(path[0] == '/' ? path + 1 : path);
  s->FlushText();
}

void Server::SendNotFound() { httpdSend404(Instance); }

// Every reader and writer is reset and the charset set back to LATIN1, so no state left by the
// previous request's page carries over.
void Server::ServeAttached() {
  const std::uint64_t second = System::MonotonicMilliseconds();
  BeginProcess();
  StringWriterHTTP->SetCharsetTo(ASCII::LATIN1);
  CharReader->Reset();
  CharReaderXML->Reset();
  CharReaderJSON->Reset();
  XMLReaderGeneric->Reset();
  JSONReaderGeneric->Reset();
  XMLWriterGeneric->Reset();
  JSONWriterGeneric->Reset();
  httpdProcessRequest(Instance);
  // Buffered text must reach the answer queue before Detach hands the answer to the connection.
  FlushText();
  const std::uint64_t processed = System::MonotonicMilliseconds() - second;
  if (Debugger.IsEnabled()) {
    // The request was whole before it was taken: it took no time to read.
    Debugger.Print("Served; process time: %s; total request time: %s",
                   ASCII::Milliseconds(processed).ToString(),
                   ASCII::Milliseconds(processed).ToString());
  }
  EndProcess();
}

void Server::Stop() {
  StopIt.store(true);
  // The loop sees it now rather than at the end of its wait.
  if (Wake) Wake->Wake();
}

void Server::WaitStopped() {
  // Joining also covers a server whose thread never ran (nothing would
  // ever signal "HTTP_Stopped" then).
  if (Stoppable) Join();
}

void Server::PageHandler(httpd* Instance) {
  Server* self = GetServer(Instance);
  char printable[256];
  self->Debugger.Print("Serving page %s",
                       httpdPrintable(Instance->request.path, printable, sizeof(printable)));
  self->Page(Instance->request.path);
}

// A linear search by exact name; an unknown name is only logged and nothing is written here.
void Server::Page(const char* Path) {
  const char* name = Path[0] == '/' ? Path + 1 : Path;
  for (unsigned i = 0; i < PageCount; ++i) {
    if (std::strcmp(Pages[i].Page, name) == 0) {
      Pages[i].Functor->PageHandler(Pages[i].Page);
      return;
    }
  }
  Debugger.Print("No se encontr\xA2 p\xA0gina %s", name);
}

void Server::IndexHandler(httpd* Instance) {
  Server* self = GetServer(Instance);
  self->Debugger.Print("Serving HTTP%s index page", Instance->viaHTTPS ? "S" : "");
  if (Instance->viaHTTPS) {
    self->IndexHTTPS();
  } else {
    self->Index();
  }
}

void Server::CodedFileHandler(httpd* Instance) {
  // This program compiles no files in.
  char printable[256];
  GetServer(Instance)->Debugger.Print(
      "Codedfile [%s] not found!",
      httpdPrintable(Instance->request.path, printable, sizeof(printable)));
  httpdSend404(Instance);
}

// Returns -1 to refuse the page: when httpdAuthenticate fails, or after httpdForceAuthenticate
// when the credentials are not accepted.
int Server::Authenticate(httpd* Instance) {
  Server* self = GetServer(Instance);
  if (!httpdAuthenticate(Instance, self->Realm)) return -1;
  if (!self->CheckUsernameAndPassword(Instance->request.path, Instance->request.authUser,
                                      Instance->request.authPassword)) {
    httpdForceAuthenticate(Instance, self->Realm);
    return -1;
  }
  return 0;
}

// A plain HTTP request gets 403 and the page is refused.
int Server::HTTPSOnly(httpd* Instance) {
  if (Instance->viaHTTPS) return 0;
  char printable[256];
  GetServer(Instance)->Debugger.Print(
      "P\xA0gina %s es s\xA2lo visible por HTTPS",
      httpdPrintable(Instance->request.path, printable, sizeof(printable)));
  httpdSend403(Instance);
  return -1;
}

bool Server::CheckUsernameAndPassword(const char*, const char*, const char*) { return false; }

// True at once when nothing is buffered; otherwise the result of a flush that may wait without
// limit.
bool Server::FlushText() {
  return StringWriterHTTP->Buffered() == 0 || StringWriterHTTP->Flush(Constants::WAIT_FOREVER);
}

// Buffered text is flushed first, so text from the writer and from Print reaches the client in the
// order it was written; null prints nothing.
bool Server::Print(const char* Buf) {
  return FlushText() && httpdPrint(Instance, Buf != nullptr ? Buf : "");
}

bool Server::PrintF(const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  // Output longer than PrintBuffer is cut to fit.
  std::vsnprintf(PrintBuffer, sizeof(PrintBuffer), Format, args);
  va_end(args);
  return Print(PrintBuffer);
}

// The headers go out with the first body bytes, and the body goes in pieces of at most
// HTTP_MAX_LEN: 2.5 times HTTP_MAX_LEN takes three sends.
bool Server::SendBinary(const Byte* Buffer, unsigned Size) {
  if (!Instance->response.headersSent && !httpdSendHeaders(Instance)) return false;
  for (unsigned done = 0; done < Size;) {
    const unsigned piece = std::min(Size - done, HTTP_MAX_LEN);
    if (!_httpd_sendBinary(Instance, Buffer + done, piece)) return false;
    done += piece;
  }
  return true;
}

bool Server::SendFileFirst(MIME::Types Type, const Byte* Buffer, unsigned Size) {
  SetContent(Type, ASCII::NO_CHARSET);
  return SendBinary(Buffer, Size);
}

bool Server::SendFileNext(const Byte* Buffer, unsigned Size) { return SendBinary(Buffer, Size); }

bool Server::Read(char* Buf, unsigned& Size) { return httpdRead(Instance, Buf, Size); }

// A declared Content-Length over Max is refused before anything is read; otherwise what is already
// in memory is taken, then reads go on until one fails or returns nothing.
bool Server::ReadBody(std::string& Body, std::size_t Max) {
  Body.clear();
  const httpReq& r = Instance->request;
  if (r.hasContentLength && r.contentLength > Max)
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "Cuerpo de %u bytes (m\xA0ximo %zu)",
                                 static_cast<unsigned>(r.contentLength), Max);
  // What is in memory at once, then whatever still comes.
  Body.assign(httpdReadBuffered(Instance, Max));
  char chunk[HTTP_READ_BUF_LEN];
  for (;;) {
    unsigned n = sizeof(chunk);
    if (!Read(chunk, n) || n == 0) return true;
    // Written as a subtraction so the sum Body.size() + n cannot wrap; a body that grows past Max
    // is cleared and refused.
    if (n > Max - Body.size()) {
      Body.clear();
      return Error::SetWithContext(Error::IO_PARAM_ERROR, "Cuerpo de m\xA0s de %zu bytes", Max);
    }
    Body.append(chunk, n);
  }
}

namespace {

// The reason phrase of the statuses an answer may carry.
const char* Reason(unsigned Status) {
  // Statuses not listed get the reason phrase "Error".
  switch (Status) {
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 422:
      return "Unprocessable Content";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

}  // namespace

// Refused once headers have gone out, or when the body does not fit the unsigned size SendBinary
// takes. Status 200 keeps the engine's status line; 404 becomes "404 Not Found". Content-Length is
// always set from the body.
bool Server::SendAnswer(unsigned Status, MIME::Types Type, ASCII::Charsets Charset,
                        std::string_view Body) {
  if (Instance->response.headersSent || Body.size() > 0xFFFFFFFFu)
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "SendAnswer");
  if (Status != 200) {
    char line[64];
    std::snprintf(line, sizeof(line), "%u %s", Status, Reason(Status));
    if (!httpdSetResponse(Instance, line)) return false;
  }
  SetContent(Type, Charset);
  char length[48];
  std::snprintf(length, sizeof(length), "Content-Length: %zu", Body.size());
  if (!httpdAddHeader(Instance, length)) return false;
  return SendBinary(reinterpret_cast<const Byte*>(Body.data()), static_cast<unsigned>(Body.size()));
}

const char* Server::GetVariable(const char* Name) {
  const httpVar* v = httpdGetVariableByName(Instance, ASCII::ToIdentifier(Name));
  return v != nullptr ? v->value.c_str() : nullptr;
}

bool Server::TestVariable(const char* Name, const char* Value) {
  const char* current = GetVariable(Name);
  // A null Value only asks whether the variable exists; otherwise both sides are compared as
  // identifiers.
  if (current == nullptr || Value == nullptr) return current != nullptr;
  const std::string a = ASCII::ToIdentifier(current);
  return a == ASCII::ToIdentifier(Value);
}

void Server::SetVariable(const char* Name, const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  vSetVariable(Name, Format, args);
  va_end(args);
}

void Server::vSetVariable(const char* Name, const char* Format, va_list Args) {
  char value[2048];
  // Values longer than 2047 characters are cut.
  std::vsnprintf(value, sizeof(value), Format, Args);
  const std::string name = ASCII::ToIdentifier(Name);
  httpdAddVariable(Instance, name.c_str(), value);
}

void Server::SetDownloadFilename(const char* Filename) {
  std::string name;
  // The name is kept to 511 characters.
  for (const char* p = Filename != nullptr ? Filename : ""; *p != 0 && name.size() < 511; ++p) {
    // A quote or a line break would end the header value early.
    if (*p == '"' || *p == '\\' || *p == '\r' || *p == '\n') continue;
    name += *p;
  }
  const std::string value = "attachment; filename=\"" + name + "\"";
  httpdSetContentDisposition(Instance, value.c_str());
}

void Server::SetContent(MIME::Types Type, ASCII::Charsets Charset) {
  httpdSetContentType(Instance, MIME::ToString(Type));
  switch (Charset) {
    case ASCII::NO_CHARSET:
      // NO_CHARSET sets an empty charset.
      httpdSetCharset(Instance, "");
      break;
    case ASCII::CP437:
      httpdSetCharset(Instance, "cp437");
      break;
    case ASCII::UTF8:
      httpdSetCharset(Instance, "UTF-8");
      break;
    case ASCII::LATIN1:
      httpdSetCharset(Instance, "ISO-8859-1");
      break;
    default:
      httpdSetCharset(Instance, ASCII::ToString(Charset));
      break;
  }
}

bool Server::GetContent(MIME::Types& Type, ASCII::Charsets& Charset) {
  Type = MIME::FromString(Instance->request.contentType);
  const char* c = Instance->request.charset;
  // An empty request charset gives NO_CHARSET and true; otherwise the result is whatever
  // ASCII::FromString reports.
  if (c[0] == 0) {
    Charset = ASCII::NO_CHARSET;
    return true;
  }
  return ASCII::FromString(c, Charset);
}

const char* Server::GetRequestCharset() const { return Instance->request.charset; }

const char* Server::GetIdempotencyKey(bool& TooLong) const {
  // TooLong is set even when no key is returned.
  TooLong = Instance->request.idempotencyKeyTooLong;
  return Instance->request.hasIdempotencyKey ? Instance->request.idempotencyKey : nullptr;
}

bool Server::AddHeader(const char* Line) {
  // Headers cannot be added once they have gone out.
  if (Instance->response.headersSent)
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "AddHeader");
  return httpdAddHeader(Instance, Line);
}

const Byte* Server::GetUpload() const { return Instance->request.fileUpload; }
unsigned Server::GetUploadLength() const { return Instance->request.fileUploadLength; }
MIME::Types Server::GetUploadContent() const {
  return MIME::FromString(Instance->request.fileUploadContentType);
}
const char* Server::GetClientAddress() const { return Instance->clientAddr; }

}  // namespace VXB::HTTP
