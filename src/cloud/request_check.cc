/*
 * Enforces the request rules on a received message in a fixed order. CheckRequest first makes sure
 * there is a Response Topic to answer to, dropping the message otherwise, since every later
 * refusal needs somewhere to go. It then picks the answer format, checks the topic and the retain
 * flag, and runs CheckProperties, whose side outputs (media type, charset) fill the Request on
 * SUBMIT. Refusal and Drop build the two verdicts that do not submit. ParseContentType parses the
 * Content Type grammar with TrimBlanks, IsToken and ParseValue.
 */
#include "cloud/request_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "cloud/cloud_errno.h"
#include "vxb/common/base/ascii.h"
#include "vxp/answer_journal.h"
#include "vxp/command_core.h"
#include "vxp/vxp_errno.h"

namespace Zorbel::Cloud {
namespace {

// Visible ASCII only: space, DEL and every byte from 0x80 up fail, whether char is signed or not.
constexpr bool IsPrintableAscii(char c) { return c > 0x20 && c < 0x7F; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A character of an HTTP-style token (RFC 9110 tchar).
constexpr bool IsTokenChar(char c) {
  return IsPrintableAscii(c) &&
         std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// The media types a command document may come in.
constexpr struct {
  const char* Text;
  VXB::MIME::Types Type;
} DOCUMENT_TYPES[] = {
    {"application/json", VXB::MIME::JSON},
    {"application/xml", VXB::MIME::XML},
    {"text/xml", VXB::MIME::XML},
};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

// One parameter value: a token or a quoted string (with backslash escapes).
bool ParseValue(std::string_view Text, std::string& Value) {
  Value.clear();
  // An unquoted value must be a whole token; Value still receives the text when it is not one, and
  // empty Text fails.
  if (Text.empty() || Text.front() != '"') {
    Value = std::string(Text);
    return IsToken(Text);
  }
  for (std::size_t i = 1; i < Text.size(); ++i) {
    char c = Text[i];
    // The closing quote must end Text: "a" gives a, "a"x fails, and text with no closing quote
    // falls through to false.
    if (c == '"') return i + 1 == Text.size();
    // A backslash makes the next character literal, so "a\"b" yields a"b; control characters are
    // refused even when escaped.
    if (c == '\\' && ++i < Text.size()) c = Text[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    Value += c;
  }
  return false;
}

Verdict Refusal(unsigned Status, VXB::Error::ErrNo Number, VXB::MIME::Types Format,
                const char* Context, ...) VXB_PRINTF_FORMAT(4, 5);
Verdict Refusal(unsigned Status, VXB::Error::ErrNo Number, VXB::MIME::Types Format,
                const char* Context, ...) {
  char text[VXB::Error::MAX_CONTEXT + 1];
  va_list args;
  va_start(args, Context);
  std::vsnprintf(text, sizeof(text), Context, args);
  va_end(args);
  Verdict v;
  v.Action = Verdict::ANSWER;
  v.Status = Status;
  v.Error = VXB::Error::ErrInfo(Number, text);
  v.Format = Format;
  return v;
}

Verdict Drop(std::string Reason) {
  Verdict v;
  v.Action = Verdict::DROP;
  v.Reason = std::move(Reason);
  return v;
}

// The format of the answer to a refused message: the request's own when
// its Content Type names JSON or XML, else JSON.
VXB::MIME::Types AnswerFormat(const IncomingMessage& M) {
  VXB::MIME::Types type = VXB::MIME::UNKNOWN;
  std::string charset;
  // Only a single Content Type that parses as XML switches the format; a missing, repeated,
  // malformed or other type is answered in JSON, so an error document can be written before the
  // type itself is judged.
  if (M.ContentType.Count == 1 && ParseContentType(M.ContentType.Value, type, charset) &&
      type == VXB::MIME::XML)
    return VXB::MIME::XML;
  return VXB::MIME::JSON;
}

// The rules about properties and size, in order; SUBMIT when all hold.
Verdict CheckProperties(const IncomingMessage& M, VXB::MIME::Types Format, VXB::MIME::Types& Type,
                        std::string& Charset) {
  using VXP::Error::PROTOCOL_INVALID_CONTENT_TYPE;
  constexpr VXB::Error::ErrNo INVALID = Error::CLOUD_INVALID_MESSAGE;
  // Each rule returns on its first failure, and Correlation Data comes before Content Type, so a
  // message lacking both is refused for its Correlation Data.
  if (M.CorrelationData.Count == 0) return Refusal(400, INVALID, Format, "Sin Correlation Data");
  if (M.CorrelationData.Count > 1)
    return Refusal(400, INVALID, Format, "Correlation Data repetida");
  if (!VXP::Zorbel::ValidIdempotencyKey(M.CorrelationData.Value))
    return Refusal(400, INVALID, Format, "Correlation Data inv\xA0lida (1 a %u bytes visibles)",
                   static_cast<unsigned>(VXP::Zorbel::MAX_IDEMPOTENCY_KEY));
  if (M.ContentType.Count == 0)
    return Refusal(415, PROTOCOL_INVALID_CONTENT_TYPE, Format,
                   "Sin Content Type (application/json o application/xml)");
  if (M.ContentType.Count > 1) return Refusal(400, INVALID, Format, "Content Type repetido");
  // On success this also fills Type and Charset for the caller; a well-formed but unlisted type
  // such as text/plain gives UNKNOWN and the same 415. The text quotes at most 100 bytes of the
  // type, and %.*s needs no terminating NUL in the view.
  if (!ParseContentType(M.ContentType.Value, Type, Charset) || Type == VXB::MIME::UNKNOWN)
    return Refusal(415, PROTOCOL_INVALID_CONTENT_TYPE, Format, "Content Type %.*s no soportado",
                   static_cast<int>(std::min<std::size_t>(M.ContentType.Value.size(), 100)),
                   M.ContentType.Value.data());
  if (M.MessageExpiry.Count > 1) return Refusal(400, INVALID, Format, "Message Expiry repetido");
  if (M.Payload.size() > VXP::Zorbel::MAX_DOCUMENT_SIZE)
    return Refusal(413, INVALID, Format, "Documento de %zu bytes; el m\xA0ximo es %zu",
                   M.Payload.size(), VXP::Zorbel::MAX_DOCUMENT_SIZE);
  Verdict v;
  v.Action = Verdict::SUBMIT;
  return v;
}

}  // namespace

bool ParseRequestTopic(std::string_view Prefix, std::string_view Topic, std::string& Controller) {
  constexpr std::string_view SUFFIX = "/request";
  // The topic must be longer than Prefix, one '/' and "/request", so the name has at least one
  // byte: with Prefix zb, zb/c1/request is 13 bytes against 11 and yields c1.
  if (Prefix.empty() || Topic.size() <= Prefix.size() + 1 + SUFFIX.size()) return false;
  if (Topic.substr(0, Prefix.size()) != Prefix || Topic[Prefix.size()] != '/') return false;
  if (Topic.substr(Topic.size() - SUFFIX.size()) != SUFFIX) return false;
  const std::string_view name =
      Topic.substr(Prefix.size() + 1, Topic.size() - Prefix.size() - 1 - SUFFIX.size());
  if (name.empty() || name.size() > MAX_CONTROLLER_NAME) return false;
  for (const char c : name) {
    // Rejecting '/' keeps the name to exactly one level; wildcards and blanks never reach
    // Controller.
    if (!IsPrintableAscii(c) || c == '/' || c == '+' || c == '#') return false;
  }
  Controller = std::string(name);
  return true;
}

bool ParseContentType(std::string_view Text, VXB::MIME::Types& Type, std::string& Charset) {
  std::string charset;
  const std::size_t semicolon = Text.find(';');
  const std::string_view media = TrimBlanks(Text.substr(0, semicolon));
  const std::size_t slash = media.find('/');
  if (slash == std::string_view::npos || !IsToken(media.substr(0, slash)) ||
      !IsToken(media.substr(slash + 1)))
    return false;
  std::string_view rest = semicolon == std::string_view::npos ? "" : Text.substr(semicolon + 1);
  while (!TrimBlanks(rest).empty()) {
    // A quoted value may hold ';': the parameter ends at the first ';'
    // outside quotes.
    std::size_t end = 0;
    bool quoted = false;
    // Inside quotes a backslash skips the next character, so an escaped quote does not end the
    // quoted part.
    for (; end < rest.size() && (quoted || rest[end] != ';'); ++end) {
      if (rest[end] == '\\' && quoted)
        ++end;
      else if (rest[end] == '"')
        quoted = !quoted;
    }
    const std::string_view parameter = TrimBlanks(rest.substr(0, end));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = TrimBlanks(parameter.substr(0, equals));
    std::string value;
    if (!IsToken(name) || !ParseValue(TrimBlanks(parameter.substr(equals + 1)), value))
      return false;
    // The name is matched ignoring case, and a later charset parameter replaces an earlier one;
    // other parameters are only checked for form.
    if (VXB::ASCII::EqualsIgnoringCase(name, "charset")) {
      if (value.size() > MAX_CHARSET_NAME) return false;
      charset = value;
    }
    // When no ';' is left, rest becomes empty and the loop ends; a lone trailing ';' is accepted.
    rest = end < rest.size() ? rest.substr(end + 1) : "";
  }
  // Type and Charset are written only here, so a false return leaves the caller's values as they
  // were.
  Type = VXB::MIME::UNKNOWN;
  for (const auto& t : DOCUMENT_TYPES) {
    if (VXB::ASCII::EqualsIgnoringCase(media, t.Text)) Type = t.Type;
  }
  Charset = std::move(charset);
  return true;
}

bool UsableResponseTopic(std::string_view Prefix, std::string_view Topic) {
  if (Topic.empty() || Topic.size() > MAX_RESPONSE_TOPIC || Topic.front() == '$') return false;
  // The three-byte view includes the NUL character, which a view built from a plain literal would
  // cut off.
  if (Topic.find_first_of(std::string_view("+#\0", 3)) != std::string_view::npos) return false;
  // A topic outside the prefix is usable, and so is one that only shares its first bytes, such as
  // zbx/a for prefix zb.
  if (Topic.size() <= Prefix.size() || Topic.substr(0, Prefix.size()) != Prefix ||
      Topic[Prefix.size()] != '/')
    return true;
  // Under the prefix: "status", or "<one level>/request" or "/status".
  const std::string_view rest = Topic.substr(Prefix.size() + 1);
  if (rest == "status") return false;
  const std::size_t slash = rest.find('/');
  // One level other than status, or three or more levels, is not a bridge topic: with prefix zb,
  // zb/c1/reply passes, while zb/c1/request and zb/c1/status fail.
  if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos)
    return true;
  const std::string_view last = rest.substr(slash + 1);
  return last != "request" && last != "status";
}

std::string AnswerContentType(VXB::MIME::Types Type, VXB::ASCII::Charsets Charset) {
  std::string text = Type == VXB::MIME::XML ? "application/xml" : "application/json";
  // JSON always says utf-8; XML says iso-8859-1 unless Charset is UTF8.
  text += Charset == VXB::ASCII::UTF8 || Type != VXB::MIME::XML ? "; charset=utf-8"
                                                                : "; charset=iso-8859-1";
  return text;
}

Verdict CheckRequest(const IncomingMessage& M, const CheckContext& C, Request& Out) {
  if (M.ResponseTopic.Count == 0) return Drop("sin Response Topic");
  if (M.ResponseTopic.Count > 1) return Drop("Response Topic repetido");
  if (!UsableResponseTopic(C.Prefix, M.ResponseTopic.Value))
    return Drop("Response Topic inv\xA0lido");
  const VXB::MIME::Types format = AnswerFormat(M);
  std::string controller;
  if (!ParseRequestTopic(C.Prefix, M.Topic, controller))
    return Refusal(400, Error::CLOUD_INVALID_MESSAGE, format,
                   "Tema fuera de %.*s/<controlador>/request", static_cast<int>(C.Prefix.size()),
                   C.Prefix.data());
  // A retained message may have sat in the broker for any length of time, so it is refused as
  // expired (504) and marked Stale for counting.
  if (M.Retained) {
    Verdict v = Refusal(504, Error::CLOUD_COMMAND_EXPIRED, format,
                        "Mensaje retenido por el broker: pudo haber esperado");
    v.Stale = true;
    return v;
  }
  VXB::MIME::Types type = VXB::MIME::UNKNOWN;
  std::string charset;
  Verdict v = CheckProperties(M, format, type, charset);
  if (v.Action != Verdict::SUBMIT) return v;
  // Out is reset and filled only on SUBMIT; on any refusal or drop it keeps its previous contents.
  Out = Request{};
  Out.Controller = std::move(controller);
  Out.ContentType = type;
  Out.Charset = std::move(charset);
  Out.Document = std::string(M.Payload);
  // Payload and key are copied into owning strings because the views die with the library's
  // callback.
  Out.IdempotencyKey = std::string(M.CorrelationData.Value);
  // The 5 bytes of "MQTT " plus at most MAX_CLIENT_LABEL - 5 bytes of the topic keep the label
  // within MAX_CLIENT_LABEL.
  Out.Client = "MQTT " + std::string(M.ResponseTopic.Value.substr(0, MAX_CLIENT_LABEL - 5));
  Out.ArrivedMs = C.NowMs;
  Out.DeadlineMs = C.NowMs + C.MaxCommandAgeMs;
  // Widening to 64 bits before multiplying keeps a large expiry from overflowing. For example,
  // NowMs 1000, MaxCommandAgeMs 30000 and an expiry of 10 s give min(31000, 11000) = 11000.
  if (M.MessageExpiry.Count == 1)
    Out.DeadlineMs =
        std::min(Out.DeadlineMs, C.NowMs + std::uint64_t{M.MessageExpiry.Value} * 1000);
  return v;
}

}  // namespace Zorbel::Cloud
