// The emulator's paper roll: the documents the controller finished, kept
// in memory (the latest MAX_KEPT) for the live page, and, when a directory
// is given, written there as each one is finished: its text in UTF-8
// ("0001-Tique-00000001.txt": the roll's count, the type's name and the
// document number) and an HTML page of its paper strip beside it (".html").
//
// The HTML pages (RollPage) are built with the project's HTML writer, in
// UTF-8; every text from a document goes through it entity-encoded.
//
// Thread safety: Add, Latest and Count may be called from any thread (the
// emulator's serving thread adds, the HTTP server's thread reads); Open
// before the others.
#ifndef TOOLS_ZORBEL_EMULATOR_PAPER_ROLL_H_
#define TOOLS_ZORBEL_EMULATOR_PAPER_ROLL_H_

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "zorbel_emulator/paper.h"

namespace ZorbelEmulator {

// An HTML page of paper strips, newest first as given: the title, and a
// script that reloads the page every RefreshSeconds (none when 0). UTF-8.
std::string RollPage(const std::vector<PrintedDocument>& Documents, unsigned RefreshSeconds);

class PaperRoll {
 public:
  static constexpr unsigned MAX_KEPT = 50;

  // Where finished documents are written: Dir is created when missing; an
  // empty Dir writes nothing. False, with Error set to one line naming the
  // directory and the reason, when it cannot be created or written.
  bool Open(const std::string& Dir, std::string& Error);

  // Keeps the document and writes its files. False, with Error set, when a
  // file could not be written (the document is kept all the same).
  bool Add(const PrintedDocument& Document, std::string& Error);
  // The latest documents, newest first, at most Count.
  std::vector<PrintedDocument> Latest(unsigned Count) const;
  // Documents added since the start.
  unsigned Count() const;

  // The file name (without extension) of the document added as number
  // Ordinal (from 1).
  static std::string FileStem(unsigned Ordinal, const PrintedDocument& Document);

 private:
  mutable std::mutex mutex_;
  std::deque<PrintedDocument> kept_;  // oldest first; guarded by mutex_
  unsigned added_ = 0;                // guarded by mutex_
  std::string dir_;                   // set by Open only
};

}  // namespace ZorbelEmulator

#endif  // TOOLS_ZORBEL_EMULATOR_PAPER_ROLL_H_
