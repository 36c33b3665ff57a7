/*
 * Maps a format name or file extension to a DocumentFormat, and builds a writer that sends a
 * document's tokens to a sink. MakeDocumentWriter asks the data-format library for a JSON or XML
 * codec with no input and Sink as output, and sets it to UTF-8. It wraps the codec so that callers
 * reach only its writer, through Tokens(). When no codec can be made, it records an
 * IO_NOT_IMPLEMENTED error naming the format and returns null.
 */
#include "zorbel_cli/document_formats.h"

#include "vxb/common/base/ascii.h"
#include "vxb/common/format/document_codec.h"
#include "vxb/common/runtime/error.h"

namespace ZorbelCli {

namespace {

// A codec's writing half; XML is written in UTF-8, for the terminal.
class CodecWriter : public DocumentWriter {
 public:
  explicit CodecWriter(std::unique_ptr<VXB::GenericDataFormat::Codec> Codec)
      : codec_(std::move(Codec)) {}
  VXB::GenericDataFormat::Writer& Tokens() override { return codec_->GetWriter(); }

 private:
  std::unique_ptr<VXB::GenericDataFormat::Codec> codec_;
};

bool NotAvailable(DocumentFormat Format) {
  return VXB::Error::SetWithContext(VXB::Error::IO_NOT_IMPLEMENTED, "%s",
                                    Format == DocumentFormat::XML ? "XML" : "?");
}

}  // namespace

bool FormatFromName(std::string_view Name, DocumentFormat& Format) {
  if (VXB::ASCII::EqualsIgnoringCase(Name, "json")) {
    Format = DocumentFormat::JSON;
    return true;
  }
  if (VXB::ASCII::EqualsIgnoringCase(Name, "xml")) {
    Format = DocumentFormat::XML;
    return true;
  }
  return false;
}

bool FormatFromFileName(std::string_view FileName, DocumentFormat& Format) {
  // The extension is what follows the last dot, and only when that dot comes after the last '/' or
  // '\'. So "dir.v2/out" gives false, "out." gives false (an empty name), and "out.JSON" gives
  // JSON, because names are compared ignoring case.
  std::size_t dot = FileName.rfind('.');
  std::size_t slash = FileName.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return false;
  return FormatFromName(FileName.substr(dot + 1), Format);
}

std::unique_ptr<DocumentWriter> MakeDocumentWriter(DocumentFormat Format,
                                                   VXB::Driver::Generic* Sink) {
  auto codec = VXB::GenericDataFormat::MakeCodec(
      Format == DocumentFormat::JSON ? VXB::MIME::JSON : VXB::MIME::XML,
      static_cast<VXB::Driver::Generic*>(nullptr), Sink);
  if (codec == nullptr) {
    NotAvailable(Format);
    return nullptr;
  }
  codec->GetWriter().SetEncoding(VXB::ASCII::UTF8);
  return std::make_unique<CodecWriter>(std::move(codec));
}

}  // namespace ZorbelCli
