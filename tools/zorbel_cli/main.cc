// zorbel-cli: command-line tools around the Zorbel libraries, one subcommand
// per task.
#include <cstring>
#include <iostream>

#include "vxb/common/runtime/error.h"
#include "vxp/vxp_errno.h"
#include "zorbel_cli/catalog.h"
#include "zorbel_cli/convert.h"
#include "zorbel_cli/detect.h"
#include "zorbel_cli/journal.h"
#include "zorbel_cli/recover.h"
#include "zorbel_cli/send_raw.h"

namespace {

// One dispatch entry; Run gets argc and argv already past the program name and the subcommand
// word.
struct Subcommand {
  const char* Name;
  const char* Summary;
  int (*Run)(int argc, const char* const* argv);  // the words after the name
};

// Usage lists the entries in this order, and main runs the first whose Name equals argv[1]
// exactly, case included.
constexpr Subcommand kSubcommands[] = {
    {"catalog", "print the RG3561 command catalogue as tab-separated lines", ZorbelCli::RunCatalog},
    {"convert", "show the packet of a command document, or the document of an answer",
     ZorbelCli::RunConvert},
    {"detect", "look for fiscal controllers on the serial ports, at every speed",
     ZorbelCli::RunDetect},
    {"journal", "list the commands in the bridge's answer journal", ZorbelCli::RunJournal},
    {"recover", "end the document a fiscal controller was left with, and report what was done",
     ZorbelCli::RunRecover},
    {"send-raw", "send one command to a fiscal controller and print its answer",
     ZorbelCli::RunSendRaw},
};

void Usage(std::ostream& out) {
  out << "usage: zorbel-cli <subcommand> [arguments]\n"
         "       zorbel-cli <subcommand> --help\n"
         "\n"
         "Subcommands:\n";
  for (const Subcommand& s : kSubcommands) {
    out << "  " << s.Name << "\t" << s.Summary << "\n";
  }
}

// "help" is accepted only as the first word; each subcommand checks its own --help.
bool IsHelp(const char* word) {
  return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0 ||
         std::strcmp(word, "help") == 0;
}

}  // namespace

// No subcommand, or an unknown one, prints usage to standard error with exit 2. A help word prints
// it to standard output with exit 0. Otherwise the subcommand's own status is the process status.
int main(int argc, char** argv) {
  // Failures are printed by symbol and message: register them all first.
  VXB::Error::Init();
  VXP::Error::Init();
  if (argc < 2) {
    Usage(std::cerr);
    return 2;
  }
  if (IsHelp(argv[1])) {
    Usage(std::cout);
    return 0;
  }
  for (const Subcommand& s : kSubcommands) {
    // For "zorbel-cli journal --json", Run sees argc 1 and argv[0] "--json".
    if (std::strcmp(argv[1], s.Name) == 0) return s.Run(argc - 2, argv + 2);
  }
  std::cerr << "zorbel-cli: unknown subcommand '" << argv[1] << "'\n";
  Usage(std::cerr);
  return 2;
}
