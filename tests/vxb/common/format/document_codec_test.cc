// The codec wires a format's reader and writer over bytes: each format
// reads its document into the internal set and writes its answer in the
// format's set, through drivers of its own or the caller's.
#include "vxb/common/format/document_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/error.h"

namespace {

using VXB::GenericDataFormat::MakeCodec;
using VXB::GenericDataFormat::Token;

TEST(DocumentCodecTest, ReadsIntoTheInternalSetAndWritesTheFormatsSet) {
  VXB::Error::Init();
  const struct {
    VXB::MIME::Types Type;
    const char* Document;
    VXB::ASCII::Charsets WriteIn;  // NO_CHARSET: the format's own
    const char* Written;           // begins the answer
  } cases[] = {
      // "Caf\u00e9" in UTF-8 reads as the internal set's e-acute (0x82).
      {VXB::MIME::JSON, "{\"A\":{\"B\":\"Caf\xC3\xA9\"}}", VXB::ASCII::NO_CHARSET,
       "{\n\t\"A\":\n\t{\n\t\t\"B\": \"Caf\xC3\xA9\""},
      {VXB::MIME::XML, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A><B>Caf\xC3\xA9</B></A>",
       VXB::ASCII::NO_CHARSET, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
      {VXB::MIME::XML, "<A><B>Caf\xC3\xA9</B></A>", VXB::ASCII::UTF8,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Document);
    VXB::Driver::StringSource in(c.Document);
    VXB::Driver::StringSink out;
    auto codec = MakeCodec(c.Type, &in, &out);
    ASSERT_NE(codec, nullptr);
    Token t;
    ASSERT_TRUE(codec->GetReader().GetToken(t));
    EXPECT_EQ(t.Type, Token::OPEN_OBJECT);
    EXPECT_STREQ(t.Name, "A");
    ASSERT_TRUE(codec->GetReader().GetToken(t));
    EXPECT_STREQ(t.Name, "B");
    EXPECT_STREQ(t.Value, "Caf\x82");
    VXB::GenericDataFormat::Writer& w = codec->GetWriter();
    if (c.WriteIn != VXB::ASCII::NO_CHARSET) w.SetEncoding(c.WriteIn);
    ASSERT_TRUE(w.OpenObject("A") && w.NameValue("B", "Caf\x82") && w.CloseObject());
    ASSERT_TRUE(codec->Flush());
    EXPECT_EQ(out.Text().rfind(c.Written, 0), 0u) << out.Text();
    const std::string latin1 = "Caf\xE9";
    const std::string utf8 = "Caf\xC3\xA9";
    const bool in_utf8 = c.Type == VXB::MIME::JSON || c.WriteIn == VXB::ASCII::UTF8;
    EXPECT_NE(out.Text().find(in_utf8 ? utf8 : latin1), std::string::npos) << out.Text();
  }
  VXB::Driver::StringSink sink;
  EXPECT_EQ(MakeCodec(VXB::MIME::HTML, static_cast<VXB::Driver::Generic*>(nullptr), &sink),
            nullptr);
}

}  // namespace
