// The cloud link over libmosquitto (link.h). One thread of the link's own
// runs the library: it connects, runs the library's loop and, after a
// failure, waits out the backoff; the library's callbacks run on it.
// Answers come back on the controllers' threads: they are published under
// the link's lock, or kept in the outbox until the link is connected.
//
// Locks: mutex_ guards the counters, the outbox and the connection flags,
// and is held around every publication, so that no other thread publishes
// while the link's thread tears the connection down. The library's own
// locks are taken inside it; the log callback takes only log_mutex_ (the
// library may log from inside a publication).
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "cloud/backoff.h"
#include "cloud/cloud_errno.h"
#include "cloud/link.h"
#include "cloud/mosquitto_message.h"
#include "cloud/request_check.h"
#include "cloud/status_board.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/log.h"
#include "vxb/common/runtime/system.h"
#include "vxb/common/runtime/thread.h"
#include "vxb/common/text/charset.h"
#include "vxp/command_core.h"

namespace Zorbel::Cloud {
namespace {

constexpr const char* LOG_MODULE = "Nube";
// What the broker may send: a whole document plus room for its topic and
// properties.
constexpr std::uint32_t MAX_PACKET = VXP::Zorbel::MAX_DOCUMENT_SIZE + 64 * 1024;
// The longest wait inside the library's loop: outgoing statuses and a stop
// are seen at least this often.
constexpr int LOOP_MS = 250;
// Never late (link.h): a new session at every connection, and nothing kept
// by the broker once the connection is gone (Session Expiry Interval 0).
constexpr bool CLEAN_START = true;
constexpr std::uint32_t SESSION_EXPIRY = 0;

std::once_flag library_once;

// A text from outside fit for a log line: printable ASCII, cut short.
std::string Printable(std::string_view Text) {
  std::string out;
  for (const char c : Text.substr(0, 120)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (Text.size() > 120) out += "...";
  return out;
}

std::string Utf8(const std::string& Internal) {
  std::string out(Internal.size() * 2 + 1, '\0');
  const unsigned n =
      VXB::ASCII::ToUTF8(Internal.c_str(), out.data(), static_cast<unsigned>(out.size()));
  out.resize(n);
  return out;
}

// One message waiting to go out.
struct Outgoing {
  std::string Topic;
  std::string Payload;
  AnswerProperties Properties;
  std::string Correlation;  // owns what Properties.CorrelationData shows
};

}  // namespace

struct Link::Core : std::enable_shared_from_this<Link::Core> {
  ~Core();
  bool Setup(const Settings& S, Dispatcher& D);
  void Run();

  // Any thread.
  void Deliver(Outgoing&& O, const Answer* A);
  LinkCounters Snapshot() const;

  // The link's thread.
  bool Connect();
  bool Serve();
  bool Goodbye();
  void WaitBeforeRetry();
  void Failed(const std::string& Reason, bool WasConnected);
  void Ready();
  void Received(const mosquitto_message& M, const mosquitto_property* P);
  void Answered(Verdict& V, const IncomingMessage& M);
  void PublishStatuses();
  bool PublishLocked(const std::string& Topic, std::string_view Payload, int Qos, bool Retain,
                     const mosquitto_property* Properties);
  bool PublishOutgoing(const Outgoing& O);
  Done MakeDone(const IncomingMessage& M);
  std::string LibraryError(int Rc);

  static void OnConnect(mosquitto*, void* Self, int Rc, int, const mosquitto_property*);
  static void OnSubscribe(mosquitto*, void* Self, int, int Count, const int* Granted,
                          const mosquitto_property*);
  static void OnMessage(mosquitto*, void* Self, const mosquitto_message* M,
                        const mosquitto_property* P);
  static void OnLog(mosquitto*, void* Self, int Level, const char* Text);

  Settings settings;
  BrokerAddress address;
  std::string client_id, prefix, status_topic, request_filter;
  mosquitto* mosq = nullptr;

  std::mutex dispatch_mutex;  // around Submit; Stop clears dispatcher under it
  Dispatcher* dispatcher = nullptr;

  mutable std::mutex mutex_;
  LinkCounters counters;
  bool connected = false;  // subscribed and "online": publications may go
  bool closed = false;     // the library's object is gone
  std::deque<Outgoing> outbox;

  std::mutex log_mutex_;
  std::string library_error;  // the library's last error line

  std::atomic<bool> stopping{false};
  VXB::Semaphore wake{"Cloud::Wake", 0};
  VXB::Semaphore finished{"Cloud::Finished", 0};
  StatusBoard statuses;
  std::mt19937 random;

  // The link's thread only.
  unsigned attempt = 0;
  std::string refusal;  // the broker's reason for refusing this attempt
  std::string logged_failure;
  bool ever_connected = false;
};

namespace {

// The link's thread; Body holds the link's state alive until it returns.
class LinkThread final : public VXB::Thread {
 public:
  explicit LinkThread(std::function<void()> Body)
      : VXB::Thread("Cloud::Link"), body_(std::move(Body)) {}
  ~LinkThread() override { Join(); }

 protected:
  void ThreadBody() override {
    body_();
    body_ = nullptr;
  }

 private:
  std::function<void()> body_;
};

}  // namespace

Link::Core::~Core() {
  if (mosq != nullptr) mosquitto_destroy(mosq);
}

std::string Link::Core::LibraryError(int Rc) {
  std::string text = Printable(mosquitto_strerror(Rc));
  std::lock_guard<std::mutex> lock(log_mutex_);
  if ((Rc == MOSQ_ERR_TLS || Rc == MOSQ_ERR_TLS_HANDSHAKE || Rc == MOSQ_ERR_CONN_LOST ||
       Rc == MOSQ_ERR_PROTOCOL) &&
      !library_error.empty())
    text += " (" + library_error + ")";
  library_error.clear();
  return text;
}

bool Link::Core::Setup(const Settings& S, Dispatcher& D) {
  settings = S;
  ParseBrokerUrl(S.Broker, address);
  client_id = EffectiveClientId(S);
  prefix = S.TopicPrefix;
  status_topic = prefix + "/status";
  request_filter = prefix + "/+/request";
  dispatcher = &D;
  counters.ClientId = client_id;
  random.seed(static_cast<unsigned>(VXB::System::MonotonicMilliseconds()) ^
              static_cast<unsigned>(std::hash<std::string>{}(client_id)));
  std::call_once(library_once, [] { mosquitto_lib_init(); });
  mosq = mosquitto_new(client_id.c_str(), CLEAN_START, this);
  if (mosq == nullptr)
    return VXB::Error::SetWithContext(Error::CLOUD_LIBRARY_ERROR, "mosquitto_new");
  mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
  // An answer is a small packet right after the request's PUBACK: with
  // Nagle's algorithm it would wait for the broker's delayed ACK.
  mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_threaded_set(mosq, true);
  mosquitto_connect_v5_callback_set(mosq, &Core::OnConnect);
  mosquitto_subscribe_v5_callback_set(mosq, &Core::OnSubscribe);
  mosquitto_message_v5_callback_set(mosq, &Core::OnMessage);
  mosquitto_log_callback_set(mosq, &Core::OnLog);
  int rc = mosquitto_will_set_v5(mosq, status_topic.c_str(), 7, "offline", 1, true, nullptr);
  if (rc == MOSQ_ERR_SUCCESS && !S.Username.empty())
    rc = mosquitto_username_pw_set(mosq, Utf8(S.Username).c_str(),
                                   S.Password.empty() ? nullptr : Utf8(S.Password).c_str());
  // The broker's name is checked against its certificate as well.
  if (rc == MOSQ_ERR_SUCCESS && address.Tls)
    rc = mosquitto_tls_set(mosq, S.CAFile.c_str(), nullptr,
                           S.CertFile.empty() ? nullptr : S.CertFile.c_str(),
                           S.KeyFile.empty() ? nullptr : S.KeyFile.c_str(), nullptr);
  if (rc != MOSQ_ERR_SUCCESS)
    return VXB::Error::SetWithContext(Error::CLOUD_LIBRARY_ERROR, "%s", mosquitto_strerror(rc));
  return true;
}

void Link::Core::Run() {
  VXB::Log::WriteWithModule(LOG_MODULE, "Conectando a %s como %s (temas %s/...)",
                            settings.Broker.c_str(), client_id.c_str(), prefix.c_str());
  while (!stopping) {
    if (!Connect()) {
      WaitBeforeRetry();
      continue;
    }
    while (!stopping && Serve()) {
    }
    if (!stopping) WaitBeforeRetry();
  }
  const bool was_connected = Goodbye();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed = true;
    connected = false;
    counters.State = LinkState::STOPPED;
    mosquitto_destroy(mosq);
    mosq = nullptr;
  }
  if (was_connected)
    VXB::Log::WriteWithModule(LOG_MODULE, "Desconectado de %s", settings.Broker.c_str());
  else
    VXB::Log::WriteWithModule(LOG_MODULE, "Enlace detenido sin conexi\xA2n con %s",
                              settings.Broker.c_str());
  finished.Signal();
}

bool Link::Core::Connect() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    counters.State = LinkState::CONNECTING;
  }
  refusal.clear();
  mosquitto_property* properties = nullptr;
  mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, MAX_PACKET);
  mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, SESSION_EXPIRY);
  const int rc =
      mosquitto_connect_bind_v5(mosq, address.Host.c_str(), address.Port,
                                static_cast<int>(settings.KeepAlive), nullptr, properties);
  mosquitto_property_free_all(&properties);
  if (rc == MOSQ_ERR_SUCCESS) return true;
  Failed(LibraryError(rc), false);
  return false;
}

// One turn of the library's loop, and the statuses due; false when the
// connection is over.
bool Link::Core::Serve() {
  const std::uint64_t now = VXB::System::MonotonicMilliseconds();
  const std::uint64_t due = statuses.NextDueIn(now);
  const int wait = static_cast<int>(std::min<std::uint64_t>(due, LOOP_MS));
  const int rc = mosquitto_loop(mosq, wait, 1);
  if (rc != MOSQ_ERR_SUCCESS) {
    bool was_connected = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      was_connected = connected;
      connected = false;
    }
    Failed(!refusal.empty() ? refusal : LibraryError(rc), was_connected);
    return false;
  }
  PublishStatuses();
  return true;
}

void Link::Core::Failed(const std::string& Reason, bool WasConnected) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    counters.State = LinkState::WAITING;
    counters.LastError = Reason;
    ++counters.Failures;
  }
  // One line per change: a new reason, or the loss of a connection.
  if (WasConnected || Reason != logged_failure) {
    VXB::Log::WriteWithModule(LOG_MODULE, "%s %s: %s; se reintenta",
                              WasConnected ? "Conexi\xA2n perdida con" : "Sin conexi\xA2n con",
                              settings.Broker.c_str(), Reason.c_str());
    logged_failure = Reason;
  }
}

void Link::Core::WaitBeforeRetry() {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const unsigned delay =
      BackoffDelayMs(attempt, settings.ReconnectMinMs, settings.ReconnectMaxMs, unit(random));
  if (attempt < 32) ++attempt;
  wake.Wait(delay);
}

void Link::Core::OnConnect(mosquitto* M, void* Self, int Rc, int, const mosquitto_property*) {
  auto* core = static_cast<Core*>(Self);
  if (Rc != 0) {
    core->refusal = std::string("Conexi\xA2n rechazada: ") + Printable(mosquitto_reason_string(Rc));
    return;
  }
  // Requests only while connected, none kept by the broker from before.
  const int rc = mosquitto_subscribe_v5(M, nullptr, core->request_filter.c_str(), 1,
                                        MQTT_SUB_OPT_SEND_RETAIN_NEVER, nullptr);
  if (rc != MOSQ_ERR_SUCCESS) {
    core->refusal = std::string("Suscripci\xA2n fallida: ") + Printable(mosquitto_strerror(rc));
    mosquitto_disconnect(M);
  }
}

void Link::Core::OnSubscribe(mosquitto* M, void* Self, int, int Count, const int* Granted,
                             const mosquitto_property*) {
  auto* core = static_cast<Core*>(Self);
  if (Count < 1 || Granted == nullptr || Granted[0] > 2) {
    core->refusal = "Suscripci\xA2n rechazada por el broker";
    mosquitto_disconnect(M);
    return;
  }
  core->Ready();
}

// Subscribed: "online", the statuses again, the answers that waited.
void Link::Core::Ready() {
  attempt = 0;
  logged_failure.clear();
  statuses.Forget();
  std::uint64_t reconnects = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connected = true;
    counters.State = LinkState::CONNECTED;
    counters.LastError.clear();
    if (++counters.Connections > 1) ++counters.Reconnects;
    reconnects = counters.Reconnects;
    PublishLocked(status_topic, "online", 1, true, nullptr);
    while (!outbox.empty()) {
      PublishOutgoing(outbox.front());
      outbox.pop_front();
    }
  }
  if (!ever_connected)
    VXB::Log::WriteWithModule(LOG_MODULE, "Conectado a %s; escuchando %s", settings.Broker.c_str(),
                              request_filter.c_str());
  else
    VXB::Log::WriteWithModule(LOG_MODULE, "Conectado de nuevo a %s (reconexi\xA2n %llu)",
                              settings.Broker.c_str(), static_cast<unsigned long long>(reconnects));
  ever_connected = true;
  PublishStatuses();
}

void Link::Core::OnMessage(mosquitto*, void* Self, const mosquitto_message* M,
                           const mosquitto_property* P) {
  if (M != nullptr) static_cast<Core*>(Self)->Received(*M, P);
}

void Link::Core::OnLog(mosquitto*, void* Self, int Level, const char* Text) {
  if (Level != MOSQ_LOG_ERR || Text == nullptr) return;
  auto* core = static_cast<Core*>(Self);
  std::lock_guard<std::mutex> lock(core->log_mutex_);
  core->library_error = Printable(Text);
}

void Link::Core::Received(const mosquitto_message& M, const mosquitto_property* P) {
  PropertyCopies copies;
  const IncomingMessage message = ReadMessage(M, P, copies);
  CheckContext context;
  context.Prefix = prefix;
  context.NowMs = VXB::System::MonotonicMilliseconds();
  context.MaxCommandAgeMs = std::uint64_t{settings.MaxCommandAge} * 1000;
  Request request;
  Verdict verdict = CheckRequest(message, context, request);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters.MessagesIn;
    if (verdict.Action == Verdict::SUBMIT) ++counters.Submitted;
    if (verdict.Action == Verdict::DROP) ++counters.Refused;
  }
  if (verdict.Action == Verdict::DROP) {
    VXB::Log::WriteWithModule(LOG_MODULE, "Mensaje descartado en %s: %s",
                              Printable(message.Topic).c_str(), verdict.Reason.c_str());
    return;
  }
  if (verdict.Action == Verdict::ANSWER) {
    Answered(verdict, message);
    return;
  }
  Done done = MakeDone(message);
  std::lock_guard<std::mutex> lock(dispatch_mutex);
  if (dispatcher != nullptr) dispatcher->Submit(std::move(request), std::move(done));
}

// A refusal of the link's own: logged and answered with its error document.
void Link::Core::Answered(Verdict& V, const IncomingMessage& M) {
  VXB::Log::WriteWithModule(LOG_MODULE, "Solicitud rechazada en %s: %s (%s)",
                            Printable(M.Topic).c_str(), V.Error.Description, V.Error.Context);
  Answer answer = ErrorAnswer(V.Format, V.Status, V.Error);
  answer.Expired = V.Stale;
  Done done = MakeDone(M);
  done(std::move(answer));
}

Done Link::Core::MakeDone(const IncomingMessage& M) {
  auto out = std::make_shared<Outgoing>();
  out->Topic = std::string(M.ResponseTopic.Value);
  out->Correlation = std::string(M.CorrelationData.Value);
  std::weak_ptr<Core> self = weak_from_this();
  return [self, out](Answer&& A) {
    const std::shared_ptr<Core> core = self.lock();
    if (core == nullptr) return;
    Outgoing o = std::move(*out);
    o.Payload = std::move(A.Document);
    o.Properties.ContentType = AnswerContentType(A.ContentType, A.Charset);
    o.Properties.Status = A.Status;
    o.Properties.Replayed = A.Replayed;
    core->Deliver(std::move(o), &A);
  };
}

void Link::Core::Deliver(Outgoing&& O, const Answer* A) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (A != nullptr && A->Status >= 400) ++counters.Refused;
  if (A != nullptr && A->Expired) ++counters.Expired;
  if (closed) return;
  if (connected && PublishOutgoing(O)) return;
  // Kept for the next connection; the client's resend covers what is lost.
  if (outbox.size() >= MAX_PENDING_ANSWERS) {
    outbox.pop_front();
    ++counters.AnswersLost;
  }
  outbox.push_back(std::move(O));
}

bool Link::Core::PublishOutgoing(const Outgoing& O) {
  AnswerProperties p = O.Properties;
  p.CorrelationData = O.Correlation;
  mosquitto_property* list = MakeAnswerProperties(p);
  const bool ok = list != nullptr && PublishLocked(O.Topic, O.Payload, 1, false, list);
  mosquitto_property_free_all(&list);
  return ok;
}

// With mutex_ held.
bool Link::Core::PublishLocked(const std::string& Topic, std::string_view Payload, int Qos,
                               bool Retain, const mosquitto_property* Properties) {
  if (mosq == nullptr || closed) return false;
  const int rc =
      mosquitto_publish_v5(mosq, nullptr, Topic.c_str(), static_cast<int>(Payload.size()),
                           Payload.data(), Qos, Retain, Properties);
  if (rc != MOSQ_ERR_SUCCESS) return false;
  ++counters.MessagesOut;
  return true;
}

void Link::Core::PublishStatuses() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!connected) return;
  for (const StatusBoard::Item& item : statuses.Take(VXB::System::MonotonicMilliseconds())) {
    mosquitto_property* list = nullptr;
    mosquitto_property_add_string(&list, MQTT_PROP_CONTENT_TYPE, "application/json");
    PublishLocked(prefix + "/" + item.Controller + "/status", item.Status, 1, true, list);
    mosquitto_property_free_all(&list);
  }
}

// A stop while connected: "offline" in place of the will, then a clean
// DISCONNECT, given a moment to reach the broker.
bool Link::Core::Goodbye() {
  bool was_connected = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was_connected = connected;
    if (connected) PublishLocked(status_topic, "offline", 1, true, nullptr);
    connected = false;
  }
  if (!was_connected) return false;
  mosquitto_disconnect_v5(mosq, 0, nullptr);
  const std::uint64_t until = VXB::System::MonotonicMilliseconds() + 1000;
  while (VXB::System::MonotonicMilliseconds() < until &&
         mosquitto_loop(mosq, 100, 1) == MOSQ_ERR_SUCCESS) {
  }
  return true;
}

LinkCounters Link::Core::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters;
}

bool Available() { return true; }

Link::Link() = default;

Link::~Link() { Stop(); }

bool Link::Start(const Settings& S, Dispatcher& D) {
  if (thread_ != nullptr)
    return VXB::Error::SetWithContext(VXB::Error::IO_PARAM_ERROR, "El enlace MQTT ya funciona");
  if (!CheckSettings(S)) return false;
  auto core = std::make_shared<Core>();
  if (!core->Setup(S, D)) return false;
  auto* thread = new LinkThread([core] { core->Run(); });
  core_ = core;
  if (!thread->Run()) {
    delete thread;
    return false;
  }
  thread_ = thread;
  return true;
}

void Link::Stop() {
  if (thread_ == nullptr) return;
  core_->stopping = true;
  core_->wake.Signal();
  if (core_->finished.Wait(STOP_WAIT_MS)) {
    delete thread_;
  } else {
    // A connection attempt that does not return: the thread ends alone,
    // and never reaches the dispatcher again.
    {
      std::lock_guard<std::mutex> lock(core_->dispatch_mutex);
      core_->dispatcher = nullptr;
    }
    VXB::Log::WriteWithModule(LOG_MODULE, "Se abandona el intento de conexi\xA2n en curso");
    thread_->DeleteWhenDone();
  }
  thread_ = nullptr;
}

void Link::PublishControllerStatus(std::string_view Controller, std::string_view Json) {
  if (core_ != nullptr) core_->statuses.Offer(Controller, Json);
}

LinkCounters Link::Counters() const {
  return core_ != nullptr ? core_->Snapshot() : LinkCounters{};
}

}  // namespace Zorbel::Cloud
