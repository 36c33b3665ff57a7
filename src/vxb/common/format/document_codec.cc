// The JSON and XML codecs: each a character reader and writer and the
// format's reader and writer over them.
#include "vxb/common/format/document_codec.h"

#include "vxb/common/format/generic_json.h"
#include "vxb/common/format/json_reader.h"
#include "vxb/common/format/json_writer.h"
#include "vxb/common/format/xml_generic.h"
#include "vxb/common/format/xml_reader.h"
#include "vxb/common/format/xml_writer.h"
#include "vxb/common/io/encoded_char_reader.h"

namespace VXB::GenericDataFormat {

namespace {

// Members are built in declaration order: the character reader and writer first, then the token
// reader and writer given their addresses, so the token layer never sees an unbuilt driver.
template <class TextReader, class TextWriter, class TokenReader, class TokenWriter>
class FormatCodec : public Codec {
 public:
  FormatCodec(Driver::EncodedCharReader* In, Driver::EncodedStringWriter* Out, bool Utf8Out)
      : out_(Out), reader_(In), writer_(Out), tokens_in_(&reader_), tokens_out_(&writer_) {
    // Both token objects start from a fresh document before first use.
    tokens_in_.Reset();
    tokens_out_.Reset();
    // Only the JSON codec asks for UTF-8 output; the XML writer keeps its own default.
    if (Utf8Out) tokens_out_.SetEncoding(ASCII::UTF8);
  }
  Reader& GetReader() override { return tokens_in_; }
  Writer& GetWriter() override { return tokens_out_; }
  Driver::EncodedStringWriter& GetText() override { return *out_; }

 private:
  Driver::EncodedStringWriter* out_;
  TextReader reader_;
  TextWriter writer_;
  TokenReader tokens_in_;
  TokenWriter tokens_out_;
};

using JsonCodec = FormatCodec<::VXB::JSON::Reader, ::VXB::JSON::Writer, JSON::Reader, JSON::Writer>;
using XmlCodec = FormatCodec<::VXB::XML::Reader, ::VXB::XML::Writer, XML::Reader, XML::Writer>;

// A codec with character drivers of its own over byte drivers.
class OwningCodec final : public Codec {
 public:
  // in_ and out_ are declared before inner_, so they exist when MakeCodec takes their addresses
  // and are destroyed after the codec that uses them.
  OwningCodec(MIME::Types Type, Driver::Generic* In, Driver::Generic* Out)
      : in_(In, ASCII::NO_CHARSET, ASCII::CP437, ASCII::NO_ENTITIES),
        out_(Out, ASCII::CP437, ASCII::LATIN1, ASCII::NO_ENTITIES),
        inner_(MakeCodec(Type, &in_, &out_)) {}
  // False when Type is neither JSON nor XML, because the inner MakeCodec then returns null.
  bool Valid() const { return inner_ != nullptr; }
  Reader& GetReader() override { return inner_->GetReader(); }
  Writer& GetWriter() override { return inner_->GetWriter(); }
  Driver::EncodedStringWriter& GetText() override { return out_; }

 private:
  Driver::EncodedCharReaderFromGeneric in_;
  Driver::EncodedStringWriterFromGeneric out_;
  std::unique_ptr<Codec> inner_;
};

}  // namespace

bool Codec::Flush() {
  Driver::EncodedStringWriter& text = GetText();
  // With nothing buffered this succeeds without touching the sink; otherwise the flush waits
  // without a time limit.
  return text.Buffered() == 0 || text.Flush(Constants::WAIT_FOREVER);
}

std::unique_ptr<Codec> MakeCodec(MIME::Types Type, Driver::EncodedCharReader* In,
                                 Driver::EncodedStringWriter* Out) {
  if (Type == MIME::JSON) return std::make_unique<JsonCodec>(In, Out, true);
  if (Type == MIME::XML) return std::make_unique<XmlCodec>(In, Out, false);
  return nullptr;
}

std::unique_ptr<Codec> MakeCodec(MIME::Types Type, Driver::Generic* In, Driver::Generic* Out) {
  auto codec = std::make_unique<OwningCodec>(Type, In, Out);
  // For any other type the owning codec and its character drivers are dropped and null is
  // returned.
  if (!codec->Valid()) return nullptr;
  return codec;
}

}  // namespace VXB::GenericDataFormat
