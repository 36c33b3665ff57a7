#include "vxb/common/http/http_connections.h"

#include <algorithm>
#include <cstring>

#include "vxb/common/http/httpd_ip_acl.h"
#include "vxb/common/http/httpd_protocol.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"

namespace VXB::HTTP {

namespace {

// Refused connections kept at once while their 503 goes out.
constexpr std::size_t MAX_REFUSING = 64;
// Connections taken from the listener in one turn.
constexpr unsigned ACCEPTS_PER_TURN = 32;
// How long a failed accept keeps new connections waiting (ms).
constexpr std::uint64_t ACCEPT_BACKOFF_MS = 100;
constexpr unsigned RECEIVE_CHUNK = 16384;
// The room an answer's queue starts with.
constexpr std::size_t ANSWER_START = 4096;

// DEFERRED: processed, its answer to come from another thread.
enum class Stage { READING, QUEUED, DEFERRED, ANSWERING, LINGERING };

std::uint64_t Now() { return System::MonotonicMilliseconds(); }

// now + ms, or 0 (none) for WAIT_FOREVER.
std::uint64_t After(std::uint64_t now, unsigned ms) {
  return ms == Constants::WAIT_FOREVER ? 0 : now + ms;
}

std::uint64_t Earliest(std::uint64_t a, std::uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

}  // namespace

struct ClientConnection {
  StreamSocket Socket;
  char Address[HTTP_IP_ADDR_LEN] = {};
  std::string In;
  std::string Out;
  std::size_t OutSent = 0;
  Stage Now = Stage::READING;
  bool Refused = false;        // over the cap: only a 503 goes out
  std::uint64_t Deadline = 0;  // of the head, the body, the answer or the drain
  std::uint64_t Pause = 0;     // the end of the wait for the next byte
  httpHead Head;               // parsed as the bytes come
  std::size_t HeadSize = 0;    // with its empty line, once judged; 0 before
  std::uint64_t BodyWanted = 0;
  bool BodyToEnd = false;  // no Content-Length: the body ends with the stream
  bool PeerEnded = false;
  bool Broken = false;
  // A request answered later: its ticket, and the engine's answer as it
  // stood when the page left it (status line, headers, the version).
  std::uint64_t Ticket = 0;
  std::unique_ptr<httpRes> KeptResponse;
  bool KeptHttp11 = false;
};

// The engine's connection while it answers a gathered request (or refuses
// one): what it writes is queued for the client. It has nothing to read:
// the engine reads the request from the gathered bytes.
class ConnectionSet::AnswerQueue : public Driver::Generic {
 public:
  AnswerQueue() : Generic("HTTP answer queue") {}
  void Use(ClientConnection* C) { c_ = C; }
  bool OK() const override { return c_ != nullptr; }

 protected:
  unsigned ReadBufferImplementation(Byte*, unsigned, unsigned) override {
    Error::SetWithContext(Error::IO_WRITE_ONLY, "HTTP answer queue");
    return 0;
  }
  unsigned WriteBufferImplementation(const Byte* buf, unsigned size, unsigned) override {
    if (c_ == nullptr || c_->Out.size() + size > MAX_QUEUED_ANSWER) {
      Error::SetWithContext(Error::IO_WRITE_ERROR, "HTTP answer too large");
      return 0;
    }
    // The head and a small answer's body in one piece of memory.
    if (c_->Out.capacity() < c_->Out.size() + size)
      c_->Out.reserve(std::max<std::size_t>(2 * (c_->Out.size() + size), ANSWER_START));
    c_->Out.append(reinterpret_cast<const char*>(buf), size);
    return size;
  }

 private:
  ClientConnection* c_ = nullptr;
};

ConnectionSet::ConnectionSet(httpd* Engine, unsigned Max)
    : engine_(Engine),
      max_(std::clamp(Max, 1u, MAX_CONNECTIONS_LIMIT)),
      driver_(std::make_unique<AnswerQueue>()) {}

ConnectionSet::~ConnectionSet() { CloseAll(); }

void ConnectionSet::CloseAll() {
  complete_.clear();
  attached_ = nullptr;
  connections_.clear();  // each socket closes with its connection
}

unsigned ConnectionSet::NextWait(unsigned Wait) const {
  const std::uint64_t now = Now();
  std::uint64_t until = now + Wait;
  if (accept_resume_ > now) until = std::min(until, accept_resume_);
  for (const auto& c : connections_) {
    if (c->Now == Stage::QUEUED || c->Now == Stage::DEFERRED) continue;
    const std::uint64_t d = Earliest(c->Deadline, c->Now == Stage::READING ? c->Pause : 0);
    if (d != 0) until = std::min(until, std::max(d, now));
  }
  return static_cast<unsigned>(until - now);
}

bool ConnectionSet::Turn(unsigned Wait) {
  const std::size_t extra = watched_ != nullptr ? 1 : 0;
  waits_.assign(connections_.size() + 1 + extra, SocketWait{});
  waits_[0].Socket = &engine_->httpSock;
  waits_[0].WantRead = Now() >= accept_resume_;
  if (extra != 0) {
    waits_.back().Socket = watched_;
    waits_.back().WantRead = true;
  }
  for (std::size_t k = 0; k < connections_.size(); ++k) {
    ClientConnection& c = *connections_[k];
    SocketWait& w = waits_[k + 1];
    w.Socket = &c.Socket;
    w.WantRead = (c.Now == Stage::READING || c.Now == Stage::LINGERING) && !c.PeerEnded;
    w.WantWrite = c.OutSent < c.Out.size();
  }
  const bool any =
      StreamSocket::WaitMany(waits_.data(), static_cast<unsigned>(waits_.size()), NextWait(Wait));
  if (any) {
    for (std::size_t k = 0; k < connections_.size(); ++k) {
      if (waits_[k + 1].Writeable) Send(*connections_[k]);
      if (waits_[k + 1].Readable) Receive(*connections_[k]);
    }
  }
  // Connections that ended make room before new ones are counted.
  const std::uint64_t now = Now();
  std::erase_if(connections_, [&](const std::unique_ptr<ClientConnection>& c) {
    return c->Now != Stage::QUEUED && Expired(*c, now);
  });
  if (any && waits_[0].WantRead && waits_[0].Readable) Accept();
  watched_ready_ = any && extra != 0 && waits_.back().Readable;
  return any;
}

void ConnectionSet::Accept() {
  for (unsigned k = 0; k < ACCEPTS_PER_TURN; ++k) {
    // A record that took no connection waits for the next one.
    std::unique_ptr<ClientConnection> c =
        spare_ != nullptr ? std::move(spare_) : std::make_unique<ClientConnection>();
    Network::INADDR address = 0;
    Network::PORT port = 0;
    if (!engine_->httpSock.Accept(address, port, 0, c->Socket)) {
      spare_ = std::move(c);
      // Readable but nothing accepted: an error, not an empty queue.
      if (k == 0) accept_resume_ = Now() + ACCEPT_BACKOFF_MS;
      return;
    }
    if (address != 0) _httpd_copy(c->Address, HTTP_IP_ADDR_LEN, Network::ToString(address), 16);
    const std::uint64_t now = Now();
    c->Deadline = After(now, engine_->requestDeadline);
    c->Pause = After(now, engine_->readTimeout);
    const auto serving = static_cast<std::size_t>(std::count_if(
        connections_.begin(), connections_.end(), [](const auto& x) { return !x->Refused; }));
    if (serving >= max_) {
      Refuse(std::move(c));
      continue;
    }
    if (engine_->defaultAcl != nullptr &&
        httpdMatchAcl(engine_->defaultAcl, c->Address) == HTTP_ACL_DENY) {
      Attach(*c);
      httpdCheckAcl(engine_, engine_->defaultAcl);
      EndAttached(*c);
      Answer(*c);
    }
    connections_.push_back(std::move(c));
  }
}

void ConnectionSet::Refuse(std::unique_ptr<ClientConnection> C) {
  const std::size_t refusing = static_cast<std::size_t>(std::count_if(
      connections_.begin(), connections_.end(), [](const auto& x) { return x->Refused; }));
  engine_->refusals.overCapacity.fetch_add(1, std::memory_order_relaxed);
  if (refusing >= MAX_REFUSING) return;  // closed unanswered
  C->Refused = true;
  Attach(*C);
  _httpd_writeErrorLog(engine_, "error", "too many connections");
  httpdSendError(engine_, "503 Service Unavailable", nullptr);
  EndAttached(*C);
  Answer(*C);
  connections_.push_back(std::move(C));
}

void ConnectionSet::Receive(ClientConnection& C) {
  char chunk[RECEIVE_CHUNK];
  const unsigned got = C.Socket.ReadBuffer(reinterpret_cast<Byte*>(chunk), sizeof(chunk), 0);
  if (got == 0) {
    const unsigned error = Error::GetCurrent().Error;
    if (error == Error::IO_TIMEOUT_ERROR) return;  // nothing after all
    C.PeerEnded = true;
    C.Broken = error != Error::SOCK_CONNECTION_CLOSED;
    if (C.Now == Stage::READING && C.HeadSize > 0) {  // served as it came
      C.Now = Stage::QUEUED;
      complete_.push_back(&C);
    }
    return;
  }
  if (C.Now != Stage::READING) return;  // draining: dropped
  // Kept in the connection's buffer, where the engine reads it.
  C.In.append(chunk, got);
  C.Pause = After(Now(), engine_->readTimeout);
  if (C.HeadSize == 0) {
    if (httpdParseHead(C.In, engine_->gate.corsEnabled, C.Head) == HeadVerdict::INCOMPLETE) return;
    Judge(C);
    if (C.Now != Stage::READING) return;
  }
  CheckComplete(C);
}

void ConnectionSet::Judge(ClientConnection& C) {
  Attach(C);
  const int verdict = _httpd_judge(engine_, C.Head);
  EndAttached(C);
  if (verdict != 0) {
    Answer(C);
    return;
  }
  C.HeadSize = C.Head.Size;
  C.BodyWanted = C.Head.HasContentLength ? C.Head.ContentLength : 0;
  C.BodyToEnd = !C.Head.HasContentLength && C.Head.Method == HTTP_POST;
  C.Deadline = After(Now(), engine_->requestDeadline);  // the body's own
  if (C.BodyWanted > MAX_GATHERED_BODY) {
    C.BodyWanted = 0;
    C.BodyToEnd = false;
  }
}

void ConnectionSet::CheckComplete(ClientConnection& C) {
  const std::size_t body = C.In.size() - C.HeadSize;
  const bool done = C.BodyToEnd ? body >= MAX_GATHERED_BODY : body >= C.BodyWanted;
  if (!done) return;
  C.Now = Stage::QUEUED;
  complete_.push_back(&C);
}

void ConnectionSet::Send(ClientConnection& C) {
  if (C.OutSent >= C.Out.size()) return;
  // As much as the system takes now; the rest waits for the next turn.
  const auto size = static_cast<unsigned>(C.Out.size() - C.OutSent);
  const unsigned sent =
      C.Socket.WriteBuffer(reinterpret_cast<const Byte*>(C.Out.data() + C.OutSent), size, 0);
  C.OutSent += sent;
  if (sent < size && Error::GetCurrent().Error != Error::IO_TIMEOUT_ERROR) {
    C.Broken = true;  // the client has gone
    return;
  }
  if (C.OutSent < C.Out.size() || C.Now != Stage::ANSWERING) return;
  // All sent: our side ends, and what the client still sends is drained
  // briefly so that closing does not reset the answer before it is read.
  C.Socket.ShutdownSend();
  C.Now = Stage::LINGERING;
  C.Deadline = After(Now(), engine_->lingerTimeout);
}

bool ConnectionSet::Expired(ClientConnection& C, std::uint64_t Now) {
  if (C.Broken) return true;
  // Waits for its answer as long as the command takes.
  if (C.Now == Stage::DEFERRED) return false;
  if (C.Now == Stage::LINGERING) return C.PeerEnded || (C.Deadline != 0 && Now >= C.Deadline);
  if (C.Now == Stage::ANSWERING) return C.Deadline != 0 && Now >= C.Deadline;
  if (C.PeerEnded && C.HeadSize == 0) return true;  // a head cut short: no answer
  const std::uint64_t limit = Earliest(C.Deadline, C.Pause);
  if (limit == 0 || Now < limit) return false;
  if (C.HeadSize == 0) return true;  // a head that never ended: no answer
  // A body that stopped coming is served as it came.
  C.Now = Stage::QUEUED;
  complete_.push_back(&C);
  return false;
}

void ConnectionSet::Attach(ClientConnection& C) {
  driver_->Use(&C);
  _httpd_useReceived(engine_, driver_.get(), C.Address, C.In);
}

void ConnectionSet::EndAttached(ClientConnection&) {
  httpdEndRequest(engine_);
  driver_->Use(nullptr);
}

void ConnectionSet::Answer(ClientConnection& C) {
  C.Now = Stage::ANSWERING;
  C.Deadline = After(Now(), engine_->sendTimeout);
  if (C.Out.empty()) C.Broken = true;  // nothing to say: closed at once
  Send(C);
}

bool ConnectionSet::AttachNext() {
  while (!complete_.empty()) {
    ClientConnection& c = *complete_.front();
    complete_.pop_front();
    Attach(c);
    // The head as judged, and the body as gathered.
    if (_httpd_takeRequest(engine_, c.Head) == 0) {
      attached_ = &c;
      attached_since_ = Now();
      return true;
    }
    EndAttached(c);
    Answer(c);  // what refused it, or nothing: closed
  }
  return false;
}

void ConnectionSet::Detach() {
  if (attached_ == nullptr) return;
  ClientConnection& c = *attached_;
  attached_ = nullptr;
  if (c.Ticket != 0) {
    c.KeptResponse = std::make_unique<httpRes>(engine_->response);
    c.KeptHttp11 = engine_->request.http11;
    EndAttached(c);
    c.Now = Stage::DEFERRED;
    c.Deadline = 0;
  } else {
    EndAttached(c);
    Answer(c);
  }
  Postpone(Now() - attached_since_);
}

std::uint64_t ConnectionSet::DeferAttached() {
  if (attached_ == nullptr || engine_->response.headersSent) return 0;
  if (attached_->Ticket == 0) attached_->Ticket = ++last_ticket_;
  return attached_->Ticket;
}

bool ConnectionSet::AnswerDeferred(std::uint64_t Ticket, const std::function<void()>& Write) {
  const auto it = std::find_if(connections_.begin(), connections_.end(), [Ticket](const auto& c) {
    return c->Now == Stage::DEFERRED && c->Ticket == Ticket;
  });
  if (it == connections_.end()) return false;  // the client has gone
  ClientConnection& c = **it;
  Attach(c);
  engine_->response = *c.KeptResponse;
  engine_->request.http11 = c.KeptHttp11;
  Write();
  EndAttached(c);
  c.KeptResponse.reset();
  c.Ticket = 0;
  Answer(c);
  return true;
}

// While a request was processed nobody else was read from or written to, so
// that time does not count against their deadlines: a client that sent its
// body, or was taking its answer, while a long command ran is not dropped for
// the server's delay.
void ConnectionSet::Postpone(std::uint64_t Busy) {
  if (Busy == 0) return;
  for (const auto& c : connections_) {
    if (c->Now == Stage::QUEUED || c->Now == Stage::DEFERRED) continue;
    if (c->Deadline != 0) c->Deadline += Busy;
    if (c->Pause != 0) c->Pause += Busy;
  }
}

}  // namespace VXB::HTTP
