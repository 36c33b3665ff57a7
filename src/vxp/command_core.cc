#include "vxp/command_core.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "vxb/common/format/document_codec.h"
#include "vxb/common/format/generic_data_format.h"
#include "vxb/common/format/html.h"
#include "vxb/common/io/encoded_string_writer.h"
#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/log.h"
#include "vxp/argentina/catalogo_rg3561.h"
#include "vxp/format2packet.h"
#include "vxp/vxp_errno.h"
#include "vxp/zorbel.h"

namespace VXP::Zorbel {

namespace {

using VXB::ASCII::Charsets;

// Everything one call works with: the request's bytes, the answer's text,
// and the format's codec over both (none for a type with no format).
struct Call {
  explicit Call(std::string_view Document, VXB::MIME::Types Type)
      : source(Document), codec(VXB::GenericDataFormat::MakeCodec(Type, &source, &sink)) {}

  VXB::Driver::StringSource source;
  VXB::Driver::StringSink sink;
  std::unique_ptr<VXB::GenericDataFormat::Codec> codec;
  // The answer came from the journal (it is in the CommandAnswer already).
  bool replayed = false;
  // The journal's entry for the command sent (0: none).
  std::uint64_t entry = 0;
  // What the exchange did.
  ExchangeResult result;
};

// Checks the request's character set and reads the command. False with
// the thread's error record set.
bool ReadCommand(const CommandRequest& Request, VXB::GenericDataFormat::Reader& Reader,
                 VXB::Debug::Debugger* Debugger, CommandAnswer& Answer) {
  const char* named = Request.Charset != nullptr ? Request.Charset : "";
  Charsets charset = VXB::ASCII::NO_CHARSET;
  if (named[0] != 0 && !VXB::ASCII::FromString(named, charset)) {
    // Read in another set, the text would reach the receipt garbled.
    return VXB::Error::SetWithContext(Error::PROTOCOL_INVALID_ENCODING,
                                      "Juego de caracteres no soportado: %s", named);
  }
  if (Request.ContentType == VXB::MIME::JSON && charset != VXB::ASCII::NO_CHARSET &&
      charset != VXB::ASCII::UTF8) {
    return VXB::Error::SetWithContext(Error::PROTOCOL_INVALID_ENCODING,
                                      "Un documento JSON se lee en UTF-8, no en %s", named);
  }
  if (Request.ContentType == VXB::MIME::XML && charset != VXB::ASCII::NO_CHARSET)
    Reader.SetEncoding(charset);
  return FormatToPacket(&Reader, Answer.Command, Answer.Sequence, Answer.SequenceGiven, Debugger);
}

// The answer the controller gave to a packet in doubt, written for the
// request that sent it, in that request's format, into the journal; true
// when it was recorded.
bool RecordResolved(AnswerJournal& Journal, const ResolvedDoubt& r,
                    VXB::Debug::Debugger* Debugger) {
  JournalEntry e;
  if (!Journal.FindUnanswered(r.Number, PacketDigest(r.Command), e)) return false;
  const auto type = static_cast<VXB::MIME::Types>(e.ContentType);
  Call c("", type);
  if (c.codec == nullptr) return false;
  VXB::GenericDataFormat::Writer& writer = c.codec->GetWriter();
  if (type == VXB::MIME::XML) writer.SetEncoding(static_cast<Charsets>(e.Charset));
  const unsigned sequence = r.Number > SEQUENCE_OFFSET ? r.Number - SEQUENCE_OFFSET : 0;
  VXB::Error::Push();
  bool ok = WriteAnswer(writer, nullptr, r.Answer, r.PrinterStatusWord, r.FiscalStatusWord,
                        &sequence, false);
  if (!c.codec->Flush()) ok = false;
  if (ok) {
    Journal.Finish(e.Id, JournalEntry::Outcomes::ANSWERED, 200, type, writer.GetEncoding(),
                   c.sink.Text());
    if (Debugger != nullptr)
      Debugger->Print("Respuesta del paquete %u en duda registrada", r.Number);
  }
  VXB::Error::Pop();
  return ok;
}

// The journal's verdict on a request: true to go on and send it; false
// when it was answered from the journal (c.replayed) or refused.
bool Consult(AnswerJournal& Journal, const CommandRequest& Request, Call& c,
             CommandAnswer& Answer) {
  JournalEntry e;
  const char* key = Request.IdempotencyKey != nullptr ? Request.IdempotencyKey : "";
  switch (Journal.Check(key, Answer.SequenceGiven, Answer.Sequence, PacketDigest(Answer.Command),
                        Request.Client, e)) {
    case AnswerJournal::Verdict::SEND:
      return true;
    case AnswerJournal::Verdict::REPLAY:
      c.replayed = true;
      Answer.Replayed = true;
      Answer.Status = e.Status;
      Answer.ContentType = static_cast<VXB::MIME::Types>(e.AnswerType);
      Answer.Charset = static_cast<Charsets>(e.AnswerCharset);
      Answer.Document = e.Document;
      return false;
    case AnswerJournal::Verdict::KEY_REUSED:
      Answer.Status = 422;
      return VXB::Error::SetWithContext(Error::PROTOCOL_PACKET_REJECTED,
                                        "Idempotency-Key ya usada con otro documento");
    case AnswerJournal::Verdict::KEY_RUNNING:
      Answer.Status = 409;
      return VXB::Error::SetWithContext(Error::PROTOCOL_PACKET_REJECTED,
                                        "Idempotency-Key de un comando en curso");
  }
  return true;
}

// The intent, before the packet goes out.
bool BeginEntry(AnswerJournal& Journal, const CommandRequest& Request, unsigned PacketNumber,
                Call& c, CommandAnswer& Answer) {
  JournalEntry e;
  e.Client = Request.Client != nullptr ? Request.Client : "";
  e.Key = Request.IdempotencyKey != nullptr ? Request.IdempotencyKey : "";
  e.SequenceGiven = Answer.SequenceGiven;
  e.Sequence = Answer.Sequence;
  e.Digest = PacketDigest(Answer.Command);
  e.PacketNumber = PacketNumber;
  e.Command = Answer.Command.GetCommand();
  e.Encoding = Answer.Command.GetEncoding();
  unsigned size = 0;
  const VXB::Byte* fields = Answer.Command.GetData().GetBinary(size);
  if (fields != nullptr) e.Fields.assign(reinterpret_cast<const char*>(fields), size);
  e.ContentType = Answer.ContentType;
  e.Charset = Answer.Charset;
  if (!Journal.Begin(e)) {
    VXB::Log::Write("No se pudo registrar el comando en el diario: %s",
                    VXB::Error::GetCurrent().Description);
    return VXB::Error::SetWithContext(Error::PROTOCOL_COMMAND_REJECTED,
                                      "No se pudo registrar el comando en el diario");
  }
  c.entry = e.Id;
  return true;
}

// The client's sequence number and the halt flag, the journal, then the
// exchange (which settles a packet in doubt first).
bool Exchange(const CommandRequest& Request, VardexPacketProtocol& Protocol, AnswerJournal* Journal,
              VXB::Debug::Debugger* Debugger, Call& c, CommandAnswer& Answer) {
  if (Answer.SequenceGiven) {
    if (Answer.Sequence == 0 || Answer.Sequence > MAX_SEQUENCE) {
      return VXB::Error::SetWithContext(Error::PROTOCOL_INVALID_SEQUENCE,
                                        "Secuencia inv\xA0lida (debe estar entre %u-%u)", 1u,
                                        MAX_SEQUENCE);
    }
  }
  if (Journal != nullptr && !Consult(*Journal, Request, c, Answer)) return false;
  if (Request.ReplayOnly) {
    Answer.Status = 504;
    return VXB::Error::SetWithContext(Error::PROTOCOL_COMMAND_REJECTED,
                                      "Comando vencido: no se env\xA1"
                                      "a");
  }
  if (Protocol.IsHalted())
    return VXB::Error::SetWithContext(Error::PROTOCOL_ABORTED, "Servicio detenido");
  SendOptions options;
  options.Number = Answer.SequenceGiven ? Answer.Sequence + SEQUENCE_OFFSET : 0;
  if (Journal != nullptr) {
    options.BeforeSend = [&](const ExchangeResult& SoFar) {
      // The packet in doubt may have been this very request's, sent before
      // a restart under a number the new run does not give it: the answer
      // just recorded is its answer, and sending it again would execute it
      // twice.
      if (SoFar.Settled && RecordResolved(*Journal, SoFar.SettledDoubt, Debugger) &&
          !Consult(*Journal, Request, c, Answer))
        return false;
      return BeginEntry(*Journal, Request, SoFar.Number, c, Answer);
    };
  }
  const bool ok = Protocol.SendCommand(Answer.Command, options, c.result);
  Answer.Sent = c.result.Sent;
  return ok;
}

// The answer as sent goes into the journal before the client gets it. A
// busy-state answer says "not yet": the command stays in doubt, so that a
// resend goes to the controller and is never answered from here.
void FinishEntry(AnswerJournal& Journal, const Call& c, bool Answered,
                 const CommandAnswer& Answer) {
  if (c.entry == 0) return;
  JournalEntry::Outcomes outcome = JournalEntry::Outcomes::ANSWERED;
  if (!Answered || c.result.Busy)
    outcome =
        c.result.LeftInDoubt ? JournalEntry::Outcomes::IN_DOUBT : JournalEntry::Outcomes::FAILED;
  if (!Journal.Finish(c.entry, outcome, Answer.Status, Answer.ContentType, Answer.Charset,
                      Answer.Document))
    VXB::Log::Write("No se pudo registrar la respuesta en el diario: %s",
                    VXB::Error::GetCurrent().Description);
}

bool WriteHTMLError(Call& c, VXB::Debug::Debugger* Debugger, const VXB::Error::ErrInfo& e,
                    CommandAnswer& Answer) {
  if (Debugger != nullptr) Debugger->Print("%s", e.Description);
  Answer.ContentType = VXB::MIME::HTML;
  Answer.Charset = VXB::ASCII::NO_CHARSET;
  VXB::Driver::EncodedStringWriterFromGeneric text(&c.sink, VXB::ASCII::CP437, VXB::ASCII::LATIN1,
                                                   VXB::ASCII::NO_ENTITIES);
  VXB::HTML::Writer html(&text);
  if (html.Begin("Error")) {
    html.Text("%s", e.Description);
    html.End();
  }
  if (text.Buffered() > 0) text.Flush(VXB::Constants::WAIT_FOREVER);
  return false;
}

// The exchange of a command read (Read false: its reading failed) and its
// answer document.
// Protocol may be null only when the command was not read (Read false):
// its error document is written, nothing is sent.
bool ExchangeAndAnswer(const CommandRequest& Request, VardexPacketProtocol* Protocol,
                       AnswerJournal* Journal, VXB::Debug::Debugger* Debugger, Call& c, bool Read,
                       CommandAnswer& Answer) {
  VXB::GenericDataFormat::Writer& writer = c.codec->GetWriter();
  bool ok =
      Read && Protocol != nullptr && Exchange(Request, *Protocol, Journal, Debugger, c, Answer);
  if (c.replayed) {
    if (Debugger != nullptr) Debugger->Print("Respuesta repetida del diario");
    return true;
  }
  if (!ok) {
    Answer.Error = VXB::Error::GetCurrent();
    WriteLastError(writer, Debugger, Answer.Error, Answer.Command.GetCommand());
    return false;
  }
  if (Debugger != nullptr) Debugger->Print("OK");
  const ExchangeResult& r = c.result;
  Answer.Answered = true;
  Answer.Busy = r.Busy;
  Answer.PrinterStatusWord = r.PrinterStatusWord;
  Answer.FiscalStatusWord = r.FiscalStatusWord;
  Answer.Reply = r.Answer;
  // Not sent (the controller still busy with an earlier packet): the
  // request's own number.
  unsigned sequence = r.Number > SEQUENCE_OFFSET ? r.Number - SEQUENCE_OFFSET : 0;
  if (!r.Sent && Answer.SequenceGiven) sequence = Answer.Sequence;
  return WriteAnswer(writer, Debugger, r.Answer, r.PrinterStatusWord, r.FiscalStatusWord, &sequence,
                     r.Busy);
}

bool Run(const CommandRequest& Request, VardexPacketProtocol* Protocol, AnswerJournal* Journal,
         VXB::Debug::Debugger* Debugger, Call& c, CommandAnswer& Answer) {
  if (c.codec == nullptr) {
    const char* name = VXB::MIME::ToString(Request.ContentType);
    VXB::Error::SetWithContext(Error::PROTOCOL_INVALID_CONTENT_TYPE, "Formato %s no reconocido",
                               name != nullptr ? name : "?");
    Answer.Error = VXB::Error::GetCurrent();
    return WriteHTMLError(c, Debugger, Answer.Error, Answer);
  }
  if (Debugger != nullptr && Request.Client != nullptr)
    Debugger->Print("Cliente %s (%s)", Request.Client, VXB::MIME::ToString(Request.ContentType));
  VXB::GenericDataFormat::Reader& reader = c.codec->GetReader();
  VXB::GenericDataFormat::Writer& writer = c.codec->GetWriter();
  bool ok = ReadCommand(Request, reader, Debugger, Answer);
  // What follows is traced under the command's name, on a channel of its
  // own: the caller's channel keeps its name.
  std::optional<VXB::Debug::Debugger> named;
  const Argentina::RG3561::CommandDescription* command = Argentina::RG3561::FindCommand(
      static_cast<Argentina::RG3561::Comandos>(Answer.Command.GetCommand()));
  if (Debugger != nullptr && command != nullptr) {
    named.emplace(*Debugger, command->Name);
    Debugger = &*named;
  }
  // The answer, an error document too, is written in the set the request
  // was read in, so that the client reads it back as it wrote.
  if (Request.ContentType == VXB::MIME::XML && reader.GetEncoding() != VXB::ASCII::NO_CHARSET)
    writer.SetEncoding(reader.GetEncoding());
  Answer.ContentType = Request.ContentType;
  Answer.Charset = writer.GetEncoding();
  if (ok && Protocol == nullptr) return true;
  if (ok && Request.IdempotencyKey != nullptr &&
      (Request.IdempotencyKeyTooLong || !ValidIdempotencyKey(Request.IdempotencyKey))) {
    Answer.Status = 400;
    ok = VXB::Error::SetWithContext(Error::PROTOCOL_SYNTAX_ERROR,
                                    "Idempotency-Key inv\xA0lida (1 a %u caracteres visibles)",
                                    static_cast<unsigned>(MAX_IDEMPOTENCY_KEY));
  }
  return ExchangeAndAnswer(Request, Protocol, Journal, Debugger, c, ok, Answer);
}

}  // namespace

bool RunCommand(const CommandRequest& Request, VardexPacketProtocol* Exchange,
                VXB::Debug::Debugger* Debugger, CommandAnswer& Answer) {
  return RunCommand(Request, Exchange, nullptr, Debugger, Answer);
}

bool RunPacket(const VardexDataContainer& Command, VardexPacketProtocol& Exchange,
               AnswerJournal* Journal, const char* Client, VXB::Debug::Debugger* Debugger,
               CommandAnswer& Answer) {
  Answer = CommandAnswer{};
  Answer.Command = Command;
  Answer.ContentType = VXB::MIME::JSON;
  Answer.Charset = VXB::ASCII::UTF8;
  CommandRequest request;
  request.ContentType = VXB::MIME::JSON;
  request.Client = Client;
  Call c("", VXB::MIME::JSON);
  bool ok = ExchangeAndAnswer(request, &Exchange, Journal, Debugger, c, true, Answer);
  VXB::Error::Push();
  if (!c.codec->Flush()) ok = false;
  VXB::Error::Pop();
  Answer.Document = c.sink.Text();
  if (Journal != nullptr)
    FinishEntry(*Journal, c, ok && Answer.Error.Error == VXB::Error::NO_CURRENT_ERROR, Answer);
  if (Answer.Error.Error != VXB::Error::NO_CURRENT_ERROR) VXB::Error::Set(Answer.Error);
  return ok;
}

void RefuseCommand(const CommandRequest& Request, unsigned Status, const VXB::Error::ErrInfo& Error,
                   CommandAnswer& Answer) {
  VXB::Error::Push();
  Answer = CommandAnswer{};
  RunCommand(Request, nullptr, nullptr, nullptr, Answer);
  VXB::Error::Pop();
  if (Answer.ContentType == VXB::MIME::HTML) {
    Answer.Error = Error;
    return;  // the format's own refusal stands
  }
  Answer.Status = Status;
  Answer.Error = Error;
  Call c("", Answer.ContentType);
  VXB::GenericDataFormat::Writer& writer = c.codec->GetWriter();
  if (Answer.ContentType == VXB::MIME::XML) writer.SetEncoding(Answer.Charset);
  VXB::Error::Push();
  WriteLastError(writer, nullptr, Error, Answer.Command.GetCommand());
  c.codec->Flush();
  VXB::Error::Pop();
  Answer.Document = c.sink.Text();
}

void RestoreDoubt(const AnswerJournal& Journal, VardexPacketProtocol& Exchange) {
  JournalEntry e;
  if (!Journal.LastUnanswered(e) || e.Outcome == JournalEntry::Outcomes::FAILED) return;
  VardexDataContainer packet(e.Command);
  packet.SetEncoding(static_cast<Charsets>(e.Encoding));
  // The fields as they were joined by FS, one by one.
  std::size_t from = 0;
  while (!e.Fields.empty() && from <= e.Fields.size()) {
    std::size_t to = e.Fields.find(VardexDataContainer::FIELD_SEPARATOR, from);
    if (to == std::string::npos) to = e.Fields.size();
    packet.AddField("%.*s", static_cast<int>(to - from), e.Fields.c_str() + from);
    from = to + 1;
  }
  Exchange.SetDoubt(packet, static_cast<VXB::Byte>(e.PacketNumber));
}

bool RunCommand(const CommandRequest& Request, VardexPacketProtocol* Exchange,
                AnswerJournal* Journal, VXB::Debug::Debugger* Debugger, CommandAnswer& Answer) {
  Answer = CommandAnswer{};
  Call c(Request.Document, Request.ContentType);
  bool ok = Run(Request, Exchange, Journal, Debugger, c, Answer);
  if (c.replayed) return true;
  // The writers flush when the document closes; an unfinished one (a
  // writer failure) is kept as far as it came.
  VXB::Error::Push();
  if (c.codec != nullptr && !c.codec->Flush()) ok = false;
  VXB::Error::Pop();
  Answer.Document = c.sink.Text();
  if (Journal != nullptr && Exchange != nullptr)
    FinishEntry(*Journal, c, ok && Answer.Error.Error == VXB::Error::NO_CURRENT_ERROR, Answer);
  if (Answer.Error.Error != VXB::Error::NO_CURRENT_ERROR) VXB::Error::Set(Answer.Error);
  return ok;
}

}  // namespace VXP::Zorbel
