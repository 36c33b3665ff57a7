// Answers given later from another thread: a page that leaves its request
// waiting holds nobody (other clients are served meanwhile), the answer
// goes out with the headers the request had, an answer whose client has
// gone is dropped, and a path no page serves reaches the fallback.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include "http_example/raw_client.h"
#include "vxb/common/http/http_server.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"

namespace Zorbel::HttpExample {
namespace {

class LateServer final : public VXB::HTTP::Server {
 public:
  LateServer() : VXB::HTTP::Server(0, true), later_(this), now_(this), fallback_(this) {
    AddPage("later", &later_);
    AddPage("now", &now_);
    SetFallback(&fallback_);
  }
  ~LateServer() override {
    Stop();
    WaitStopped();
  }
  // The ticket of the request waiting on "later" (0 until one came).
  std::atomic<std::uint64_t> Ticket{0};
  std::string FallbackPage;

 protected:
  void Index() override { SendAnswer(200, VXB::MIME::ASCII, VXB::ASCII::NO_CHARSET, "index"); }

 private:
  struct Later : VXB::HTTP::PageFunctor {
    explicit Later(LateServer* s) : s_(s) {}
    void PageHandler(const char*) override {
      s_->AddHeader("X-Kept: 1");  // a header the request had when it was left
      s_->Ticket.store(s_->AnswerLater());
    }
    LateServer* s_;
  } later_;
  struct Now : VXB::HTTP::PageFunctor {
    explicit Now(LateServer* s) : s_(s) {}
    void PageHandler(const char*) override {
      s_->SendAnswer(200, VXB::MIME::ASCII, VXB::ASCII::NO_CHARSET, "now");
    }
    LateServer* s_;
  } now_;
  struct Fallback : VXB::HTTP::PageFunctor {
    explicit Fallback(LateServer* s) : s_(s) {}
    void PageHandler(const char* Page) override {
      s_->FallbackPage = Page;
      if (std::string(Page) == "missing")
        s_->SendNotFound();
      else
        s_->SendAnswer(404, VXB::MIME::JSON, VXB::ASCII::UTF8, "{}");
    }
    LateServer* s_;
  } fallback_;
};

std::uint64_t WaitTicket(const LateServer& s) {
  for (int i = 0; i < 2000 && s.Ticket.load() == 0; ++i) VXB::System::Sleep(1);
  return s.Ticket.load();
}

TEST(LateAnswerTest, OthersAreServedWhileARequestWaits) {
  VXB::Error::Init();
  LateServer server;
  ASSERT_TRUE(server.IsOK());
  ASSERT_TRUE(server.Run());
  const auto port = static_cast<VXB::Network::PORT>(server.GetPort());
  auto waiting = std::async(std::launch::async, [port] {
    return Exchange(port, "POST /later HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nab");
  });
  const std::uint64_t ticket = WaitTicket(server);
  ASSERT_NE(ticket, 0u);
  // While it waits, another client is answered.
  const Response now = Exchange(port, "GET /now HTTP/1.0\r\n\r\n");
  EXPECT_EQ(now.body, "now");
  server.Answer(ticket, {202, VXB::MIME::JSON, VXB::ASCII::UTF8, "{\"late\":1}", {"X-Late: 1"}});
  const Response late = waiting.get();
  EXPECT_EQ(late.status, 202);
  EXPECT_EQ(late.statusLine.rfind("HTTP/1.1 202", 0), 0u) << late.statusLine;
  EXPECT_EQ(late.body, "{\"late\":1}");
  EXPECT_EQ(late.headers.count("x-late"), 1u);
  EXPECT_EQ(late.headers.count("x-kept"), 1u);
  EXPECT_EQ(late.headers.at("content-length"), "10");
  // A ticket already answered, or never given, changes nothing.
  server.Answer(ticket, {200, VXB::MIME::ASCII, VXB::ASCII::NO_CHARSET, "again", {}});
  server.Answer(999, {200, VXB::MIME::ASCII, VXB::ASCII::NO_CHARSET, "none", {}});
  EXPECT_EQ(Exchange(port, "GET /now HTTP/1.0\r\n\r\n").body, "now");
}

TEST(LateAnswerTest, PathsNoPageServesReachTheFallback) {
  VXB::Error::Init();
  LateServer server;
  ASSERT_TRUE(server.Run());
  const auto port = static_cast<VXB::Network::PORT>(server.GetPort());
  const Response named = Exchange(port, "GET /caja2/fiscal.json HTTP/1.0\r\n\r\n");
  EXPECT_EQ(named.status, 404);
  EXPECT_EQ(named.body, "{}");
  EXPECT_EQ(server.FallbackPage, "caja2/fiscal.json");
  EXPECT_EQ(Exchange(port, "GET /missing HTTP/1.0\r\n\r\n").status, 404);
  EXPECT_EQ(server.FallbackPage, "missing");
}

}  // namespace
}  // namespace Zorbel::HttpExample
