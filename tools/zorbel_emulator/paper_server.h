// The emulator's paper roll served live over HTTP on the project's own
// server: "/" is the page of the latest documents, newest first, which
// reloads itself every REFRESH_SECONDS; "latest.txt" is the newest
// document's text (UTF-8), 404 before any.
//
// Thread safety: as VXB::HTTP::Server; the roll is read on the server's
// thread and must outlive the server.
#ifndef TOOLS_ZORBEL_EMULATOR_PAPER_SERVER_H_
#define TOOLS_ZORBEL_EMULATOR_PAPER_SERVER_H_

#include "vxb/common/http/http_server.h"
#include "zorbel_emulator/paper_roll.h"

namespace ZorbelEmulator {

class PaperServer : public VXB::HTTP::Server {
 public:
  static constexpr unsigned PAGE_DOCUMENTS = 20;
  static constexpr unsigned REFRESH_SECONDS = 2;

  // Port 0 takes a free port (GetPort()). IsOK() is false, with the
  // thread's error record set, when the port cannot be opened.
  PaperServer(unsigned Port, const PaperRoll& Roll);
  ~PaperServer() override;

 protected:
  void Index() override;

 private:
  class LatestText : public VXB::HTTP::PageFunctor {
   public:
    explicit LatestText(PaperServer* Owner) : owner_(Owner) {}
    void PageHandler(const char* Page) override;

   private:
    PaperServer* owner_;
  };

  const PaperRoll& roll_;
  LatestText latest_{this};
};

}  // namespace ZorbelEmulator

#endif  // TOOLS_ZORBEL_EMULATOR_PAPER_SERVER_H_
