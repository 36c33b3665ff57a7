// The bridge's HTTP front end: the HTTP server and one unit per controller
// (app/controller_unit.h); the command pages "fiscal.json" and "fiscal.xml"
// of the first controller and "<Name>/fiscal.json", "<Name>/fiscal.xml" of
// each (both accept both formats: the request's content type decides),
// which hand each request to its controller's worker and answer when it
// is done; the status pages, and the index page (app/dashboard.h). With a
// <Cloud> section, the cloud link as well (cloud/link.h): it starts once
// the server listens, hands its requests to the same units
// (app/cloud_dispatcher.h), publishes each controller's status when it
// changes, and stops before the units do.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/bridge_status.h"
#include "app/cloud_dispatcher.h"
#include "app/controller_unit.h"
#include "app/dashboard.h"
#include "app/front_end.h"
#include "cloud/link.h"
#include "vxb/common/base/ascii.h"
#include "vxb/common/format/json_writer.h"
#include "vxb/common/http/http_server.h"
#include "vxb/common/http/httpd_ip_acl.h"
#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/log.h"
#include "vxp/answer_journal.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/command_core.h"
#include "vxp/command_reference.h"
#include "vxp/vardex_packet_protocol.h"
#include "vxp/vxp_debug_modules.h"
#include "vxp/vxp_errno.h"

namespace Zorbel {

namespace {

class BridgeServer final : public VXB::HTTP::Server {
 public:
  BridgeServer(unsigned Port, BridgeSettings Settings)
      : VXB::HTTP::Server(Port, true),
        Status(std::move(Settings)),
        Commands(this),
        Reference(this),
        Operations(this),
        Named(this) {}

  ~BridgeServer() override {
    StopCloud();
    Halt();
    JoinUnits();
    Stop();
    WaitStopped();
    if (Acl != nullptr) VXB::HTTP::httpdFreeAcl(Acl);
  }

  BridgeStatus Status;
  // One per controller, the first one first (fiscal.json's).
  std::vector<std::unique_ptr<ControllerUnit>> Units;

  // Installs the client rules; false for a rule the engine refuses.
  bool SetAllowedClients(const std::vector<ClientRule>& Rules) {
    for (const ClientRule& r : Rules) {
      VXB::HTTP::httpAcl* head =
          VXB::HTTP::httpdAddAcl(Engine(), Acl, r.Block.c_str(),
                                 r.Allow ? VXB::HTTP::HTTP_ACL_PERMIT : VXB::HTTP::HTTP_ACL_DENY);
      if (head == nullptr)
        return VXB::Error::SetWithContext(VXB::Error::IO_PARAM_ERROR,
                                          "Regla de AllowedClients inv\xA0lida: \"%s\"",
                                          r.Block.c_str());
      Acl = head;
    }
    if (Acl != nullptr) VXB::HTTP::httpdSetDefaultAcl(Engine(), Acl);
    return true;
  }

  // Who may address the server and which web origins may use it; "*"
  // lets every web page print and is said so in the log.
  void SetGate(const ConfigParams& Config) {
    VXB::HTTP::httpGate& gate = Engine()->gate;
    gate.allowedHosts = SplitList(Config.AllowedHosts);
    const std::vector<std::string> origins = SplitList(Config.AllowedOrigins);
    gate.corsEnabled = !origins.empty();
    gate.anyOrigin = origins.size() == 1 && origins[0] == "*";
    if (gate.anyOrigin) {
      VXB::Log::Write(
          "Advertencia: AllowedOrigins es \"*\": cualquier p\xA0gina web puede enviar comandos");
    } else {
      gate.allowedOrigins = origins;
    }
    gate.allowHeaders = "Content-Type, Idempotency-Key";
    gate.exposeHeaders = "Zorbel-Replayed";
  }

  bool AddPages() {
    SetFallback(&Named);
    return AddPage("fiscal.xml", &Commands) && AddPage("fiscal.json", &Commands) &&
           AddPage("recover.json", &Commands) && AddPage("commands", &Reference) &&
           AddPage("schema.json", &Reference) && AddPage("status.json", &Operations) &&
           AddPage("metrics", &Operations);
  }

  // The link's settings, before the server runs (the pages read them).
  void ConfigureCloud(Cloud::Settings S) {
    cloud_.Configured = true;
    cloud_.Broker = S.Broker;
    cloud_.TopicPrefix = S.TopicPrefix;
    cloud_settings_ = std::move(S);
  }
  // Starts the configured link over the units; false, with the link's
  // reason, when it refuses to start (its settings, a program built
  // without it). True when none is configured.
  bool StartCloud() {
    if (!cloud_.Configured) return true;
    if (!Link.Start(cloud_settings_, Dispatcher)) return false;
    CloudStarted.store(true);
    CloudOn.store(true);
    for (const auto& u : Units) PublishStatus(*u);
    return true;
  }
  // Submit is not called again once it returns. Idempotent.
  void StopCloud() {
    CloudOn.store(false);
    Link.Stop();
  }
  // Offers Unit's status to the link, which publishes it when it changed,
  // at most once a second (any thread; never blocks).
  void PublishStatus(const ControllerUnit& Unit) {
    if (CloudOn.load())
      Link.PublishControllerStatus(Unit.Name(), ControllerStatusJson(Unit.View()));
  }
  CloudView CloudState() const {
    CloudView v = cloud_;
    if (CloudStarted.load()) v.Counters = Link.Counters();
    return v;
  }

  // Every exchange halted: nothing is sent from now on.
  void Halt() {
    for (auto& u : Units) u->Halt();
  }
  void JoinUnits() {
    for (auto& u : Units) u->Join();
  }

  std::vector<ControllerView> Views() const {
    std::vector<ControllerView> views;
    views.reserve(Units.size());
    for (const auto& u : Units) views.push_back(u->View());
    return views;
  }

 protected:
  void Index() override {
    DashboardData data;
    for (const auto& u : Units) {
      DashboardController c;
      c.View = u->View();
      if (u->Journal() != nullptr) c.Recent = u->Journal()->Recent(DASHBOARD_COMMANDS);
      data.Controllers.push_back(std::move(c));
    }
    data.Cloud = CloudState();
    WriteDashboard(GetHTML(), data);
  }

 private:
  // A command for Unit: the request is copied into a job and left waiting;
  // the unit's worker runs it and its answer goes out from there.
  void Dispatch(ControllerUnit& Unit, const char* Page) {
    ControllerJob job;
    job.Page = Page;
    const std::string_view page(Page);
    job.Recover = page.size() >= 12 && page.substr(page.size() - 12) == "recover.json";
    if (job.Recover && !RecoverAllowed()) return;
    if (!ReadBody(job.Document, VXP::Zorbel::MAX_DOCUMENT_SIZE)) {
      SendAnswer(413, VXB::MIME::ASCII, VXB::ASCII::NO_CHARSET, "");
      return;
    }
    VXB::ASCII::Charsets charset = VXB::ASCII::NO_CHARSET;
    GetContent(job.ContentType, charset);
    const char* named = GetRequestCharset();
    if (named != nullptr) job.Charset = named;
    job.Client = GetClientAddress();
    bool too_long = false;
    const char* key = GetIdempotencyKey(too_long);
    job.HasKey = key != nullptr;
    if (key != nullptr) job.Key = key;
    job.KeyTooLong = too_long;
    const std::uint64_t ticket = AnswerLater();
    job.Done = [this, ticket](const VXP::Zorbel::CommandAnswer& A, JobEnd) {
      LateAnswer late{A.Status, A.ContentType, A.Charset, A.Document, {}};
      if (A.Replayed) late.Headers.emplace_back("Zorbel-Replayed: 1");
      if (A.Status == 503) late.Headers.emplace_back("Retry-After: 1");
      Answer(ticket, std::move(late));
    };
    Unit.Submit(std::move(job));
  }

  // recover.json acts on the controller: POST only, with no document.
  bool RecoverAllowed() {
    if (Engine()->request.method != VXB::HTTP::HTTP_POST) {
      AddHeader("Allow: POST");
      SendAnswer(405, VXB::MIME::ASCII, VXB::ASCII::NO_CHARSET, "");
      return false;
    }
    // One byte is enough to tell a body is there, however it is framed.
    std::string body;
    if (!ReadBody(body, 1) || !body.empty()) {
      VXB::Error::SetWithContext(VXP::Error::PROTOCOL_SYNTAX_ERROR,
                                 "recover.json no lleva documento");
      RefuseHere(400);
      return false;
    }
    return true;
  }

  // An error document of the thread's error record, answered now.
  void RefuseHere(unsigned Status) {
    VXB::Driver::StringSink sink;
    VXB::JSON::Writer j(&sink);
    j.SetWhitespaceCompression(true);
    const VXB::Error::ErrInfo e = VXB::Error::GetCurrent();
    j.OpenObject(nullptr);
    j.OpenObject("Error");
    j.Pair("Identificador", VXB::Error::ToID(e.Error));
    j.Pair("Descripcion", e.Description);
    j.Pair("Contexto", e.Context);
    j.CloseObject();
    j.CloseObject();
    SendAnswer(Status, VXB::MIME::JSON, VXB::ASCII::UTF8, sink.Text());
  }

  ControllerUnit* FindUnit(std::string_view Name) {
    for (auto& u : Units)
      if (VXB::ASCII::EqualsIgnoringCase(u->Name(), Name)) return u.get();
    return nullptr;
  }

  // 404 for a controller nobody configured, naming the ones there are.
  void UnknownController(std::string_view Name) {
    VXB::Driver::StringSink sink;
    VXB::JSON::Writer j(&sink);
    j.SetWhitespaceCompression(true);
    const std::string name(Name);
    j.OpenObject(nullptr);
    j.OpenObject("Error");
    j.Pair("Identificador", "PROTOCOL_RESOURCE_NOT_FOUND");
    j.Pair("Descripcion", "Controlador desconocido");
    j.Pair("Contexto", name.c_str());
    j.CloseObject();
    j.OpenArray("Controladores");
    for (const auto& u : Units) j.Element(u->Name().c_str());
    j.CloseArray();
    j.CloseObject();
    SendAnswer(404, VXB::MIME::JSON, VXB::ASCII::UTF8, sink.Text());
  }

  class CommandPage : public VXB::HTTP::PageFunctor {
   public:
    explicit CommandPage(BridgeServer* s) : server_(s) {}
    void PageHandler(const char* Page) override {
      server_->Dispatch(*server_->Units.front(), Page);
    }

   private:
    BridgeServer* server_;
  };

  // "<Name>/fiscal.json" and "<Name>/fiscal.xml": that controller's
  // commands (its name in any letter case); any other path is not found.
  class NamedPage : public VXB::HTTP::PageFunctor {
   public:
    explicit NamedPage(BridgeServer* s) : server_(s) {}
    void PageHandler(const char* Page) override {
      const std::string_view path(Page);
      const std::size_t slash = path.find('/');
      if (slash == std::string_view::npos || path.find('/', slash + 1) != std::string_view::npos) {
        server_->SendNotFound();
        return;
      }
      const std::string_view name = path.substr(0, slash);
      const std::string_view page = path.substr(slash + 1);
      if (page != "fiscal.json" && page != "fiscal.xml" && page != "recover.json") {
        server_->SendNotFound();
        return;
      }
      ControllerUnit* unit = server_->FindUnit(name);
      if (unit == nullptr) {
        server_->UnknownController(name);
        return;
      }
      server_->Dispatch(*unit, Page);
    }

   private:
    BridgeServer* server_;
  };

  // The command reference and its JSON Schema, made from the catalogue;
  // neither ever talks to the controller.
  class ReferencePage : public VXB::HTTP::PageFunctor {
   public:
    explicit ReferencePage(BridgeServer* s) : server_(s) {}
    void PageHandler(const char* Page) override {
      if (std::string_view(Page) == "schema.json") {
        server_->SendAnswer(200, VXB::MIME::JSON, VXB::ASCII::UTF8, VXP::Reference::JsonSchema());
        return;
      }
      VXP::Reference::WriteReferencePage(server_->GetHTML());
    }

   private:
    BridgeServer* server_;
  };

  // /status.json and /metrics: what the controllers' workers recorded;
  // neither talks to a controller.
  class OperationsPage : public VXB::HTTP::PageFunctor {
   public:
    explicit OperationsPage(BridgeServer* s) : server_(s) {}
    void PageHandler(const char* Page) override {
      const std::vector<ControllerView> views = server_->Views();
      const VXB::HTTP::RefusalCounts refused = server_->GetRefusals();
      if (std::string_view(Page) == "status.json")
        server_->SendAnswer(200, VXB::MIME::JSON, VXB::ASCII::UTF8,
                            server_->Status.StatusJson(views, refused, server_->CloudState()));
      else
        server_->SendAnswer(200, VXB::MIME::ASCII, VXB::ASCII::UTF8,
                            server_->Status.Metrics(views, refused, server_->CloudState()));
    }

   private:
    BridgeServer* server_;
  };

  CommandPage Commands;
  ReferencePage Reference;
  OperationsPage Operations;
  NamedPage Named;
  VXB::HTTP::httpAcl* Acl = nullptr;
  // The link reaches the units through the dispatcher until StopCloud.
  UnitDispatcher Dispatcher{Units};
  Cloud::Link Link;
  std::atomic<bool> CloudOn{false};       // the link runs: statuses go to it
  std::atomic<bool> CloudStarted{false};  // the link's counters may be read
  // Set before the server runs; read-only afterwards.
  CloudView cloud_;
  Cloud::Settings cloud_settings_;
};

class HTTPFrontEnd final : public FrontEnd {
 public:
  HTTPFrontEnd(const ConfigParams& Config, const char*)
      : config_(Config), settings_{ZORBEL_VERSION, static_cast<unsigned>(Config.HTTPPort)} {}
  ~HTTPFrontEnd() override {
    Stop();
    WaitStopped();
  }

  bool Start(VXB::SerialPort* First,
             VXP::CommunicationsProtocol::EventHandlerCallback Events) override {
    std::vector<ClientRule> rules;
    if (!ParseAllowedClients(config_.AllowedClients, rules) || !CheckHostsAndOrigins(config_))
      return false;
    if (config_.HTTPPort > 65535)
      return VXB::Error::SetWithContext(VXB::Error::IO_PARAM_ERROR,
                                        "El puerto HTTP %u no es v\xA0lido",
                                        static_cast<unsigned>(config_.HTTPPort));
    auto server =
        std::make_unique<BridgeServer>(static_cast<unsigned>(config_.HTTPPort), settings_);
    if (!server->IsOK()) {
      const VXB::Error::ErrInfo* e = VXB::Error::GetLastError();
      if (e == nullptr || e->Error == VXB::Error::NO_CURRENT_ERROR)
        VXB::Error::SetWithContext(VXB::Error::SYSTEM_DRIVER_ERROR,
                                   "No se pudo abrir el puerto HTTP %u",
                                   static_cast<unsigned>(config_.HTTPPort));
      return false;
    }
    // Every exchange has its line and its events before any request comes.
    const std::vector<ControllerParams> controllers = AllControllers(config_);
    for (std::size_t i = 0; i < controllers.size(); ++i) {
      auto unit =
          std::make_unique<ControllerUnit>(controllers[i], i == 0, i == 0 ? First : nullptr);
      BridgeServer* bridge = server.get();
      unit->OnChange([bridge](const ControllerUnit& U) { bridge->PublishStatus(U); });
      // With one controller its port must open (the start fails as it
      // always did); with several, one that is missing is tried again.
      if (!unit->Start(config_.JournalDirectory, config_.JournalSize, false, Events,
                       IsYes(config_.RecoverAtStart)))
        return false;
      server->Units.push_back(std::move(unit));
    }
    if (!rules.empty() && !server->SetAllowedClients(rules)) return false;
    server->SetGate(config_);
    server->SetMaxConnections(config_.MaxConnections);
    if (!server->AddPages()) return false;
    if (config_.Cloud.Present) server->ConfigureCloud(CloudSettings(config_));
    if (!server->Run())
      return VXB::Error::SetWithContext(VXB::Error::SYSTEM_DRIVER_ERROR,
                                        "No se pudo iniciar el servidor HTTP");
    if (!server->StartCloud()) return false;
    server_ = std::move(server);
    return true;
  }

  // The cloud link first: no request comes from it afterwards.
  void Stop() override {
    if (!server_) return;
    server_->StopCloud();
    server_->Halt();
  }

  unsigned Port() const override { return server_ ? server_->GetPort() : 0; }

  // The workers end (their last answers go to the server), then the
  // serving thread, which sends what it holds, and the listening socket.
  void WaitStopped() override {
    if (!server_) return;
    server_->StopCloud();
    server_->Halt();
    server_->JoinUnits();
    server_->Stop();
    server_->WaitStopped();
    server_.reset();
  }

 private:
  ConfigParams config_;
  BridgeSettings settings_;
  std::unique_ptr<BridgeServer> server_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeHTTPFrontEnd(const ConfigParams& Config, const char* Name) {
  return std::make_unique<HTTPFrontEnd>(Config, Name);
}

}  // namespace Zorbel
