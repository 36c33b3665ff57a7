/*
 * Keeps the documents the controller finished and turns them into files and HTML pages. Add
 * numbers each document under mutex_, keeps it in a bounded deque and, if Open set a directory,
 * writes a .txt and an .html file named by FileStem. RollPage builds each page as a chain of HTML
 * writer calls that stops at the first failure. Latest and Count read the same guarded state from
 * other threads.
 */
#include "zorbel_emulator/paper_roll.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/tool_support.h"
#include "vxb/common/format/html.h"
#include "vxb/common/io/encoded_string_writer.h"
#include "vxb/common/io/string_driver.h"
#include "vxp/argentina/code_table.h"
#include "vxp/argentina/enums_comandos_fiscales_rg3561.h"

namespace ZorbelEmulator {

namespace {

namespace RG3561 = VXP::Argentina::RG3561;

// A strip of paper per document on a dark desk; the roll's own width.
constexpr const char* kStyle =
    "body{background:#5d6b78;font-family:sans-serif;margin:0;padding:1em}"
    "h1{color:#fff;font-size:1.1em;font-weight:normal}"
    "p.vacio{color:#fff}"
    "div.tira{background:#fbfbf3;display:inline-block;vertical-align:top;"
    "margin:0 2em 2em 0;padding:1.2em 1.5ch;box-shadow:0 3px 8px rgba(0,0,0,.45)}"
    "div.cancelado{background:#f8e6e6}"
    "div.tira pre{font-family:'DejaVu Sans Mono',monospace;font-size:13px;"
    "line-height:1.3;margin:0;color:#222}";

// The stream state is checked after close, so a failure to open, write or flush is reported as one
// error.
bool WriteFile(const std::filesystem::path& Path, const std::string& Bytes, std::string& Error) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  out.close();
  if (out) return true;
  Error = "cannot write " + Path.string();
  return false;
}

// The line goes in as a "%s" argument, never as the format, so a '%' in printed text is written as
// it is.
bool WriteStrip(VXB::HTML::Writer& Html, const PrintedDocument& Document) {
  const char* cls = Document.Cancelled ? Html.MultipleClasses({"tira", "cancelado"}) : "tira";
  if (!Html.BeginDiv(cls) || !Html.BeginPreformattedText()) return false;
  for (const std::string& line : Document.Lines) {
    if (!Html.Text("%s\n", line.c_str())) return false;
  }
  return Html.EndPreformattedText() && Html.EndDiv();
}

}  // namespace

std::string RollPage(const std::vector<PrintedDocument>& Documents, unsigned RefreshSeconds) {
  VXB::Driver::StringSink sink;
  VXB::Driver::EncodedStringWriterFromGeneric text(&sink, VXB::ASCII::CP437, VXB::ASCII::UTF8,
                                                   VXB::ASCII::NO_ENTITIES);
  VXB::HTML::Writer html(&text);
  html.SetStyleText(kStyle);
  if (RefreshSeconds > 0) {
    char script[96];
    // The delay is given in milliseconds: 2 seconds becomes 2000.
    std::snprintf(script, sizeof script, "setTimeout(function(){location.reload();},%u);",
                  RefreshSeconds * 1000);
    html.AddJavaScript("refresh", script);
  }
  bool ok = html.Begin("Rollo de papel del emulador") && html.Header(1, "Rollo de papel");
  // With no documents the page shows a message instead of an empty desk.
  if (ok && Documents.empty()) {
    ok = html.BeginParagraph("vacio") &&
         html.Text("%s",
                   "Todav\xA1"
                   "a no se imprimi\xA2 nada.") &&
         html.EndParagraph();
  }
  for (const PrintedDocument& d : Documents) {
    if (ok) ok = WriteStrip(html, d);
  }
  if (ok) ok = html.End();
  // The encoder is flushed before the sink is read. Any failed writer step yields an empty string
  // rather than a partial page.
  text.Flush(VXB::Constants::WAIT_FOREVER);
  return ok ? sink.Text() : std::string();
}

bool PaperRoll::Open(const std::string& Dir, std::string& Error) {
  // With an empty Dir, dir_ stays empty and Add writes no files.
  if (Dir.empty()) return true;
  const std::filesystem::path dir(Dir);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    Error = "cannot create " + Dir + ": " + ec.message();
    return false;
  }
  // A probe file tells a directory that cannot be written now, not at the
  // first sale.
  const std::filesystem::path probe = dir / ".zorbel-paper-probe";
  std::string ignored;
  if (!WriteFile(probe, "", ignored)) {
    Error = "cannot write in " + Dir;
    return false;
  }
  // A failure to remove the probe is ignored; ec only receives it.
  std::filesystem::remove(probe, ec);
  dir_ = Dir;
  return true;
}

std::string PaperRoll::FileStem(unsigned Ordinal, const PrintedDocument& Document) {
  const char* name = RG3561::CodeToString(RG3561::AFIP::TiposComprobanteTable, Document.Type, true);
  char buf[96];
  // The raw catalogue name is used, or the decimal code for an unlisted type: ordinal 1, document
  // 42 gives "0001-<name>-00000042". The 96-byte buffer truncates longer names.
  std::snprintf(buf, sizeof buf, "%04u-%s-%08u", Ordinal,
                name != nullptr ? name : std::to_string(Document.Type).c_str(), Document.Number);
  return buf;
}

bool PaperRoll::Add(const PrintedDocument& Document, std::string& Error) {
  unsigned ordinal = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The ordinal is taken under the lock, so concurrent adds never share a file name. The files
    // are written after the lock is released.
    ordinal = ++added_;
    kept_.push_back(Document);
    // Past MAX_KEPT the oldest document is dropped; added_ keeps counting.
    if (kept_.size() > MAX_KEPT) kept_.pop_front();
  }
  if (dir_.empty()) return true;
  const std::filesystem::path stem = std::filesystem::path(dir_) / FileStem(ordinal, Document);
  std::filesystem::path txt = stem, page = stem;
  txt += ".txt";
  page += ".html";
  // The HTML page is written only if the text file was written.
  return WriteFile(txt, ZorbelTools::ToTerminal(Document.Text()), Error) &&
         WriteFile(page, RollPage({Document}, 0), Error);
}

std::vector<PrintedDocument> PaperRoll::Latest(unsigned Count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PrintedDocument> out;
  // The deque is walked from its back so the newest document comes first.
  for (auto it = kept_.rbegin(); it != kept_.rend() && out.size() < Count; ++it) out.push_back(*it);
  return out;
}

// Counts every document added, including those no longer kept.
unsigned PaperRoll::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return added_;
}

}  // namespace ZorbelEmulator
