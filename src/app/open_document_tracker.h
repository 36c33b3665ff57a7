// Whether a controller has a document open, as the bridge last saw it: the
// type (from the status answer's ComprobanteEnCurso, or the opening
// command's CodigoComprobante), its number when the controller told it,
// since when, and which client and command opened it. After a restart the
// answer journal tells what the last run left open.
//
// Thread safety: used by its controller's worker only; View() returns a
// copy for the pages.
#ifndef APP_OPEN_DOCUMENT_TRACKER_H_
#define APP_OPEN_DOCUMENT_TRACKER_H_

#include <chrono>
#include <string>
#include <vector>

#include "vxp/answer_journal.h"
#include "vxp/argentina/conversion_comandos_fiscales_rg3561.h"
#include "vxp/command_core.h"

namespace Zorbel {

struct OpenDocumentView {
  bool Known = false;  // something has been seen (a command, or the journal)
  bool Open = false;
  std::string Type;    // the type's name ("Tique"); empty when not known
  std::string Number;  // as the controller numbered it; empty when not told
  std::chrono::system_clock::time_point Since;
  std::string Client;        // who opened it; empty when not known
  std::string Command;       // the command that opened it
  bool FromLastRun = false;  // read from the journal at start
};

class OpenDocumentTracker {
 public:
  // The journal's entries, oldest first: the last document opened and not
  // closed or cancelled since, if any.
  void Load(const std::vector<VXP::Zorbel::JournalEntry>& Entries);
  // A command the controller answered (others change nothing), by Client.
  void Observe(const VXP::Zorbel::CommandAnswer& Answer, const std::string& Client);
  const OpenDocumentView& View() const { return view_; }

 private:
  void Opened(VXP::Argentina::RG3561::Comandos By, const std::string& TypeCode,
              const std::string& Client, std::chrono::system_clock::time_point When);

  OpenDocumentView view_;
};

}  // namespace Zorbel

#endif  // APP_OPEN_DOCUMENT_TRACKER_H_
