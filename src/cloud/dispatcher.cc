// The answers the link and the bridge write without the command core:
// error documents for refused requests.
#include "cloud/dispatcher.h"

#include "cloud/cloud_errno.h"
#include "vxb/common/format/generic_json.h"
#include "vxb/common/format/json_writer.h"
#include "vxb/common/format/xml_generic.h"
#include "vxb/common/format/xml_writer.h"
#include "vxb/common/io/encoded_string_writer.h"
#include "vxb/common/io/string_driver.h"
#include "vxp/zorbel.h"

namespace Zorbel::Cloud {
namespace {

// Writes the error document through the format's token writer, as the
// command core writes its own, and returns its bytes.
template <typename FormatWriter, typename TokenWriter>
std::string WriteError(const VXB::Error::ErrInfo& E) {
  // The format writer writes into text, which collects into sink; the bytes are read from sink
  // only after the flush below.
  VXB::Driver::StringSink sink;
  VXB::Driver::EncodedStringWriterFromGeneric text(&sink, VXB::ASCII::CP437, VXB::ASCII::LATIN1,
                                                   VXB::ASCII::NO_ENTITIES);
  FormatWriter writer(&text);
  TokenWriter tokens(&writer);
  tokens.Reset();
  tokens.SetEncoding(VXB::ASCII::UTF8);
  VXB::Error::Push();
  VXP::Zorbel::WriteLastError(tokens, nullptr, E, 0);
  // Without this flush, bytes still buffered in text would be missing from sink.Text().
  if (text.Buffered() > 0) text.Flush(VXB::Constants::WAIT_FOREVER);
  VXB::Error::Pop();
  return sink.Text();
}

}  // namespace

// A deadline equal to NowMs already counts as passed, so a request whose DeadlineMs equals its
// ArrivedMs is refused at once.
bool Expired(const Request& R, std::uint64_t NowMs) { return NowMs >= R.DeadlineMs; }

Answer ErrorAnswer(VXB::MIME::Types Type, unsigned Status, const VXB::Error::ErrInfo& E) {
  Answer a;
  a.Status = Status;
  a.Charset = VXB::ASCII::UTF8;
  // Any type other than XML, UNKNOWN included, gets a JSON document.
  if (Type == VXB::MIME::XML) {
    a.ContentType = VXB::MIME::XML;
    a.Document = WriteError<VXB::XML::Writer, VXB::GenericDataFormat::XML::Writer>(E);
  } else {
    a.ContentType = VXB::MIME::JSON;
    a.Document = WriteError<VXB::JSON::Writer, VXB::GenericDataFormat::JSON::Writer>(E);
  }
  return a;
}

Answer ExpiredAnswer(const Request& R, std::uint64_t NowMs) {
  // Both spans are clamped at zero, so a deadline or clock reading before arrival gives 0 rather
  // than a wrapped number; e.g. arrived 1000, deadline 31000, now 32500 reports 1500 ms waited and
  // a 30000 ms limit.
  const std::uint64_t waited = NowMs > R.ArrivedMs ? NowMs - R.ArrivedMs : 0;
  const std::uint64_t limit = R.DeadlineMs > R.ArrivedMs ? R.DeadlineMs - R.ArrivedMs : 0;
  VXB::Error::Push();
  VXB::Error::SetWithContext(
      Error::CLOUD_COMMAND_EXPIRED, "El comando esper\xA2 %llu ms; l\xA1mite %llu ms",
      static_cast<unsigned long long>(waited), static_cast<unsigned long long>(limit));
  // The error is kept as a value taken before Pop, so it is still available for the document
  // written after the record is restored.
  const VXB::Error::ErrInfo e = VXB::Error::GetCurrent();
  VXB::Error::Pop();
  Answer a = ErrorAnswer(R.ContentType, 504, e);
  a.Expired = true;
  return a;
}

}  // namespace Zorbel::Cloud
