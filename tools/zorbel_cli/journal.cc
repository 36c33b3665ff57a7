/*
 * Reads a bridge controller's answer journal and prints it for support, as tab-separated lines or
 * as one JSON object. RunJournal parses the words after "journal" and calls ListJournal.
 * ListJournal picks the file stem for the controller, reads the raw records and rebuilds commands
 * and replays with AnswerJournal. It then prints every command, then every replay, whose time is
 * not before Since. ParseSince turns the --since text into seconds since 1970, and the small
 * helpers give each field its text.
 */
#include "zorbel_cli/journal.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "common/tool_support.h"
#include "vxb/common/base/datetime.h"
#include "vxp/answer_journal.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/journal_file.h"

namespace ZorbelCli {

const char* const kJournalHelp =
    "usage: zorbel-cli journal [--dir D] [--controller NAME] [--since T] [--json]\n"
    "\n"
    "Lists the commands in the bridge's answer journal (the files\n"
    "journal1.dat and journal2.dat beside its log, in D; default the current\n"
    "directory), oldest first, one per line, tab-separated:\n"
    "  time (UTC)  client  key=K or seq=N or -  command  outcome  replays\n"
    "outcome is answered, failed, in-doubt or running (no answer recorded:\n"
    "the bridge stopped meanwhile). Each answer sent again from the journal\n"
    "follows as a line: replay  time  client  id-of-the-command.\n"
    "  --since T   only from T on: seconds since 1970 or YYYY-MM-DD[THH:MM[:SS]]\n"
    "              (UTC)\n"
    "  --json      one JSON object {\"commands\": [...], \"replays\": [...]}\n"
    "  --controller NAME\n"
    "              the journal of a further controller of the bridge (the\n"
    "              files journal-NAME-1.dat and journal-NAME-2.dat, NAME in lower\n"
    "              case); without it, the first controller's\n";

namespace {

using VXP::Zorbel::JournalEntry;

// "2026-12-10T18:20:05Z" for seconds since 1970 (UTC).
std::string TimeText(std::int64_t t) { return VXB::Types::IsoUtc(t); }

// RUNNING breaks out of the switch, so both it and any value outside the four named ones give
// "running".
const char* OutcomeText(JournalEntry::Outcomes o) {
  switch (o) {
    case JournalEntry::Outcomes::ANSWERED:
      return "answered";
    case JournalEntry::Outcomes::FAILED:
      return "failed";
    case JournalEntry::Outcomes::IN_DOUBT:
      return "in-doubt";
    case JournalEntry::Outcomes::RUNNING:
      break;
  }
  return "running";
}

// A code the RG3561 catalogue does not know is shown as two upper-case hex digits; such a code 10
// prints as "0x0A".
std::string CommandName(unsigned char Command) {
  const auto* c =
      VXP::Argentina::RG3561::FindCommand(static_cast<VXP::Argentina::RG3561::Comandos>(Command));
  if (c != nullptr) return c->Name;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", Command);
  return text;
}

std::string Json(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (b < 0x20 || b >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out.push_back(ch);
    }
  }
  return out + "\"";
}

// A key takes precedence over a sequence number; with neither, the column holds "-".
std::string Who(const JournalEntry& e) {
  if (!e.Key.empty()) return "key=" + e.Key;
  if (e.SequenceGiven) return "seq=" + std::to_string(e.Sequence);
  return "-";
}

// sep starts as a newline and becomes ",\n" only after an element is written. Entries dropped by
// Since therefore leave no stray comma, and a list with nothing left prints as "[]". "secuencia"
// is null when no sequence was given.
void WriteJson(const std::vector<JournalEntry>& Entries,
               const std::vector<VXP::Zorbel::JournalReplay>& Replays, std::int64_t Since,
               std::ostream& out) {
  out << "{\"commands\": [";
  const char* sep = "\n";
  for (const JournalEntry& e : Entries) {
    if (e.Time < Since) continue;
    out << sep << "  {\"id\": " << e.Id << ", \"time\": " << Json(TimeText(e.Time))
        << ", \"client\": " << Json(e.Client) << ", \"key\": " << Json(e.Key)
        << ", \"secuencia\": " << (e.SequenceGiven ? std::to_string(e.Sequence) : "null")
        << ", \"command\": " << Json(CommandName(e.Command)) << ", \"packet\": " << e.PacketNumber
        << ", \"outcome\": " << Json(OutcomeText(e.Outcome)) << ", \"replays\": " << e.Replays
        << ", \"answer\": " << Json(e.Document) << "}";
    sep = ",\n";
  }
  out << "],\n\"replays\": [";
  sep = "\n";
  for (const auto& r : Replays) {
    if (r.Time < Since) continue;
    out << sep << "  {\"time\": " << Json(TimeText(r.Time)) << ", \"client\": " << Json(r.Client)
        << ", \"of\": " << r.Of << "}";
    sep = ",\n";
  }
  out << "]}\n";
}

}  // namespace

// Text without '-' must be a plain unsigned count of seconds. Text with a '-' is read as a date,
// and sscanf must fill 3 (date), 5 (with HH:MM) or 6 (with seconds) fields. A seventh conversion
// means something follows the seconds, so "2026-12-10T18:20:05Z" is refused, while
// "2026-12-10T18:20" gives 18:20:00 UTC. Fields not read stay 0, and the day is checked only
// against 1..31.
bool ParseSince(std::string_view Text, std::int64_t& Seconds) {
  unsigned whole = 0;
  if (Text.find('-') == std::string_view::npos) {
    if (!ZorbelTools::ParseUnsigned(Text, whole)) return false;
    Seconds = whole;
    return true;
  }
  int y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  const std::string text(Text);
  const int n =
      std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (!(n == 3 || n == 5 || n == 6) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
      s > 59)
    return false;
  Seconds = VXB::Types::UnixFromCivil({y, mo, d, h, mi, s});
  return true;
}

// An empty Controller selects the first controller's stem. False comes from an unreadable journal,
// or from a stream that failed while writing, since the stream's state is returned. Load's skipped
// count is not reported.
bool ListJournal(const std::string& Directory, std::int64_t Since, bool AsJson, std::ostream& out,
                 const std::string& Controller) {
  std::vector<std::string> records;
  const std::string stem = VXP::Zorbel::JournalFile::StemFor(Controller, Controller.empty());
  if (!VXP::Zorbel::JournalFile::Read(Directory, records, stem)) return false;
  VXP::Zorbel::AnswerJournal journal;
  unsigned skipped = 0;
  journal.Load(records, skipped);
  const std::vector<JournalEntry> entries = journal.Entries();
  const std::vector<VXP::Zorbel::JournalReplay> replays = journal.Replays();
  if (AsJson) {
    WriteJson(entries, replays, Since, out);
    return static_cast<bool>(out);
  }
  for (const JournalEntry& e : entries) {
    if (e.Time < Since) continue;
    out << TimeText(e.Time) << "\t" << e.Client << "\t" << Who(e) << "\t" << CommandName(e.Command)
        << "\t" << OutcomeText(e.Outcome) << "\t" << e.Replays << "\n";
  }
  for (const auto& r : replays) {
    if (r.Time < Since) continue;
    out << "replay\t" << TimeText(r.Time) << "\t" << r.Client << "\t" << r.Of << "\n";
  }
  return static_cast<bool>(out);
}

// A later option replaces an earlier one. --help returns 0 at its position, so words after it are
// not checked. An option without its value, an empty --controller name or a --since that
// ParseSince rejects all end in the bad-argument branch with exit 2; exit 1 means no journal could
// be listed.
int RunJournal(int argc, const char* const* argv) {
  std::string dir;
  std::string controller;
  std::int64_t since = 0;
  bool json = false;
  for (int i = 0; i < argc; ++i) {
    const char* w = argv[i];
    if (std::strcmp(w, "--help") == 0 || std::strcmp(w, "-h") == 0) {
      std::cout << kJournalHelp;
      return 0;
    }
    if (std::strcmp(w, "--json") == 0) {
      json = true;
    } else if (std::strcmp(w, "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strcmp(w, "--controller") == 0 && i + 1 < argc && argv[i + 1][0] != 0) {
      controller = argv[++i];
    } else if (std::strcmp(w, "--since") == 0 && i + 1 < argc && ParseSince(argv[i + 1], since)) {
      ++i;
    } else {
      std::cerr << "zorbel-cli journal: bad argument '" << w << "'\n" << kJournalHelp;
      return 2;
    }
  }
  if (!ListJournal(dir, since, json, std::cout, controller)) {
    std::cerr << "zorbel-cli journal: no journal" << (controller.empty() ? "" : " of ")
              << controller << " in '" << (dir.empty() ? "." : dir) << "'\n";
    return 1;
  }
  return 0;
}

}  // namespace ZorbelCli
