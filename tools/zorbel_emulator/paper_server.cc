/*
 * Serves the roll over HTTP. Index answers the main page with RollPage of the latest
 * PAGE_DOCUMENTS documents, and a functor answers "latest.txt" with the newest document's text.
 * Both read the roll only through Latest.
 */
#include "zorbel_emulator/paper_server.h"

#include <string>

#include "common/tool_support.h"

namespace ZorbelEmulator {

PaperServer::PaperServer(unsigned Port, const PaperRoll& Roll)
    : VXB::HTTP::Server(Port, true), roll_(Roll) {
  // The text page is registered only when the port was opened.
  if (!IsOK()) return;
  AddPage("latest.txt", &latest_);
}

PaperServer::~PaperServer() {
  // The serving loop uses the page functors: end it before they go.
  Stop();
  Join();
}

void PaperServer::Index() {
  SendAnswer(200, VXB::MIME::HTML, VXB::ASCII::UTF8,
             RollPage(roll_.Latest(PAGE_DOCUMENTS), REFRESH_SECONDS));
}

void PaperServer::LatestText::PageHandler(const char*) {
  const std::vector<PrintedDocument> latest = owner_->roll_.Latest(1);
  if (latest.empty()) {
    // Before any document exists, the answer is a 404 with an empty body.
    owner_->SendAnswer(404, VXB::MIME::ASCII, VXB::ASCII::UTF8, "");
    return;
  }
  owner_->SendAnswer(200, VXB::MIME::ASCII, VXB::ASCII::UTF8,
                     ZorbelTools::ToTerminal(latest.front().Text()));
}

}  // namespace ZorbelEmulator
