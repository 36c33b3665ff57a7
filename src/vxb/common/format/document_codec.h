// A command document's format over bytes: the token reader of a JSON or XML
// document read from a byte source, and the token writer of one written to
// a byte sink, with the character reader and writer beneath each. The one
// place these stacks are put together, for the command core, the HTTP
// server's pages and the command-line tools.
//
//   VXB::Driver::StringSource in(bytes);
//   VXB::Driver::StringSink out;
//   auto codec = VXB::GenericDataFormat::MakeCodec(VXB::MIME::JSON, &in, &out);
//   codec->GetReader().GetToken(t); ... codec->GetWriter().OpenObject("X");
//   codec->Flush();  // out.Text() holds the document
//
// Character sets: the reader turns the source's bytes into the internal set
// (JSON as UTF-8; XML in the set its declaration names, else UTF-8, unless
// the reader's SetEncoding names one first); the writer turns the internal
// set into the answer's set with the format's escaping (JSON in UTF-8; XML
// in ISO-8859-1 unless SetEncoding names another).
//
// Thread safety: a codec is used by one thread at a time; the source and
// the sink are not owned and must outlive it.
#ifndef VXB_COMMON_FORMAT_DOCUMENT_CODEC_H_
#define VXB_COMMON_FORMAT_DOCUMENT_CODEC_H_

#include <memory>

#include "vxb/common/format/generic_data_format.h"
#include "vxb/common/format/mime.h"
#include "vxb/common/io/driver.h"
#include "vxb/common/io/encoded_char_reader.h"
#include "vxb/common/io/encoded_string_writer.h"

namespace VXB::GenericDataFormat {

class Codec {
 public:
  virtual ~Codec() = default;
  // Ready to read from the start of the source and to write a new document.
  virtual Reader& GetReader() = 0;
  virtual Writer& GetWriter() = 0;
  // The character writer under the token writer, for text beside the
  // document (an HTML page has its own writer over it).
  virtual Driver::EncodedStringWriter& GetText() = 0;
  // Puts what the writer keeps buffered into the sink; false (the error
  // recorded) when the sink refuses it.
  bool Flush();
};

// The codec of Type (MIME::JSON or MIME::XML) over the byte drivers In and
// Out, with character drivers of its own; either may be null when only
// writing or only reading (its half must then not be used). Null for any
// other type.
std::unique_ptr<Codec> MakeCodec(MIME::Types Type, Driver::Generic* In, Driver::Generic* Out);
// The same over character drivers the caller keeps (the HTTP server's,
// shared with its HTML writer); they are not owned.
std::unique_ptr<Codec> MakeCodec(MIME::Types Type, Driver::EncodedCharReader* In,
                                 Driver::EncodedStringWriter* Out);

}  // namespace VXB::GenericDataFormat

#endif  // VXB_COMMON_FORMAT_DOCUMENT_CODEC_H_
