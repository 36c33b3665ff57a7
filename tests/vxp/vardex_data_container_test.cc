/*
 * Tests for VardexDataContainer, which keeps a command byte, a character set (CP437 unless set)
 * and a list of text fields joined in one buffer by 0x1C separators. The tests check several
 * things: the count each AddField returns, padding when SetField goes past the end, and reads past
 * the end. They also check that copies and assignments carry command, encoding and every field's
 * bytes, that Reset keeps the command, that fields split by another separator can be wrapped, and
 * how over-long fields are refused. Joined reads the whole buffer so separators can be compared
 * byte for byte.
 */
#include "vxp/vardex_data_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxb/common/runtime/error.h"
#include "vxb/common/text/fields.h"

namespace VXP {
namespace {

// Reads the joined buffer through GetBinary, which reports its length in size; a null pointer
// becomes an empty string, so an empty container compares equal to "".
std::string Joined(const VardexDataContainer& c) {
  unsigned size = 0;
  const VXB::Byte* p = c.GetData().GetBinary(size);
  return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), size);
}

TEST(VardexDataContainerTest, NewContainerIsEmptyAndCP437) {
  VardexDataContainer c(0x2A);
  EXPECT_EQ(c.GetCommand(), 0x2A);
  EXPECT_EQ(c.GetNumberOfFields(), 0u);
  EXPECT_EQ(Joined(c), "");
  EXPECT_STREQ(c.GetData().ToString(), "");
  EXPECT_EQ(c.GetEncoding(), VXB::ASCII::CP437);
}

// AddField returns the bytes written, so the empty middle field returns 0 yet still counts as a
// field, giving two adjacent separators. The literal is split because "\x1CC" would read C as
// another hex digit of the escape.
TEST(VardexDataContainerTest, EmptyMiddleFieldKeepsBothSeparators) {
  VardexDataContainer c(1);
  EXPECT_EQ(c.AddField("A"), 1u);
  EXPECT_EQ(c.AddField("%s", ""), 0u);
  EXPECT_EQ(c.AddField("C"), 1u);
  ASSERT_EQ(c.GetNumberOfFields(), 3u);
  EXPECT_EQ(Joined(c), std::string("A\x1C\x1C"
                                   "C"));
  EXPECT_STREQ(c.GetField(1), "");
  EXPECT_STREQ(c.GetField(2), "C");
}

// "%u-%s" with 42 and "xy" formats to "42-xy", five bytes, which is the returned count.
TEST(VardexDataContainerTest, AddFieldFormatsAndCountsBytes) {
  VardexDataContainer c(1);
  EXPECT_EQ(c.AddField("%u-%s", 42u, "xy"), 5u);
  EXPECT_STREQ(c.GetField(0), "42-xy");
}

// Setting index 3 on a one-field container adds empty fields at 1 and 2, so three separators lie
// between "first" and "X".
TEST(VardexDataContainerTest, SetFieldBeyondEndPadsWithEmptyFields) {
  VardexDataContainer c(1);
  c.AddField("first");
  EXPECT_TRUE(c.SetField(3, "X"));
  ASSERT_EQ(c.GetNumberOfFields(), 4u);
  EXPECT_STREQ(c.GetField(0), "first");
  EXPECT_STREQ(c.GetField(1), "");
  EXPECT_STREQ(c.GetField(2), "");
  EXPECT_STREQ(c.GetField(3), "X");
  EXPECT_EQ(Joined(c), std::string("first\x1C\x1C\x1CX"));
}

// Replacing "b" with the six-byte "longer" must shift the following field without losing its
// separator.
TEST(VardexDataContainerTest, SetFieldReplacesWithDifferentLength) {
  VardexDataContainer c(1);
  c.AddField("a");
  c.AddField("b");
  c.AddField("c");
  EXPECT_TRUE(c.SetField(1, "longer"));
  EXPECT_EQ(Joined(c), std::string("a\x1Clonger\x1C"
                                   "c"));
}

// An index past the count, even far past, reads as an empty string rather than failing.
TEST(VardexDataContainerTest, GetFieldBeyondCountIsEmpty) {
  VardexDataContainer c(1);
  c.AddField("only");
  EXPECT_STREQ(c.GetField(1), "");
  EXPECT_STREQ(c.GetField(1000), "");
}

// A copy keeps the set its bytes are in: a UTF-8 answer copied and framed
// as CP437 would print garbled.
TEST(VardexDataContainerTest, CopyKeepsEncodingCommandAndFields) {
  VardexDataContainer c(0x44);
  c.SetEncoding(VXB::ASCII::UTF8);
  c.AddField("uno");
  c.AddField("%s", "");
  c.AddField("tres");
  VardexDataContainer copy(c);
  EXPECT_EQ(copy.GetEncoding(), VXB::ASCII::UTF8);
  EXPECT_EQ(copy.GetCommand(), 0x44);
  EXPECT_EQ(Joined(copy), Joined(c));
  // The copy owns its text.
  copy.SetField(0, "otro");
  EXPECT_STREQ(c.GetField(0), "uno");
}

// Assignment replaces command, encoding and all three old fields with the source's two;
// self-assignment must leave the buffer as it was.
TEST(VardexDataContainerTest, AssignmentTakesSourceEncodingAndReplacesFields) {
  VardexDataContainer src(0x10);
  src.SetEncoding(VXB::ASCII::UTF8);
  src.AddField("s1");
  src.AddField("s2");
  VardexDataContainer dst(0x20);
  dst.SetEncoding(VXB::ASCII::LATIN1);
  dst.AddField("old1");
  dst.AddField("old2");
  dst.AddField("old3");
  dst = src;
  EXPECT_EQ(dst.GetCommand(), 0x10);
  EXPECT_EQ(dst.GetEncoding(), VXB::ASCII::UTF8);
  EXPECT_EQ(Joined(dst), std::string("s1\x1Cs2"));
  dst = dst;  // self-assignment keeps everything
  EXPECT_EQ(Joined(dst), std::string("s1\x1Cs2"));
}

// Copies and assignments carry every field's bytes as they are: empty
// fields, a field longer than the text pool, more fields than one block.
TEST(VardexDataContainerTest, CopiesCarryEveryFieldWhole) {
  // One byte string ten bytes longer than the ring buffer, together with cases that have no
  // fields, empty fields and 70 fields. AppendFieldText stores each text as given, and
  // GetFieldData checks each field by exact length.
  const std::string pool_plus(VXB::Fields::RING_BUFFER_SIZE + 10, 'p');
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {"a", "", "b", ""}, {pool_plus, "x"}, std::vector<std::string>(70, "f"),
  };
  for (const auto& fields : cases) {
    SCOPED_TRACE(fields.size());
    VardexDataContainer source(0x2A);
    for (const std::string& f : fields) ASSERT_TRUE(source.AppendFieldText(f));
    const VardexDataContainer copy(source);
    // Starts with another command and two fields so the assignment must overwrite both.
    VardexDataContainer assigned(0x41);
    assigned.AddField("old");
    assigned.AddField("fields");
    assigned = source;
    for (const VardexDataContainer* c :
         {&copy, static_cast<const VardexDataContainer*>(&assigned)}) {
      EXPECT_EQ(Joined(*c), Joined(source));
      ASSERT_EQ(c->GetNumberOfFields(), fields.size());
      for (unsigned i = 0; i < fields.size(); ++i) {
        unsigned size = 0;
        const VXB::Byte* b = c->GetData().GetFieldData(i, size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), size), fields[i]) << i;
      }
      EXPECT_EQ(c->GetCommand(), 0x2A);
    }
  }
}

// Reset clears fields and buffer but keeps the command; a field added afterwards gets no leading
// separator.
TEST(VardexDataContainerTest, ResetKeepsCommand) {
  VardexDataContainer c(0x99);
  c.AddField("a");
  c.AddField("b");
  c.Reset();
  EXPECT_EQ(c.GetCommand(), 0x99);
  EXPECT_EQ(c.GetNumberOfFields(), 0u);
  EXPECT_EQ(Joined(c), "");
  c.AddField("z");
  EXPECT_EQ(Joined(c), "z");
}

TEST(VardexDataContainerTest, WrapsFieldsSplitElsewhereWithOwnSeparator) {
  // A list split at blanks still joins added fields with 0x1C once wrapped.
  VXB::FieldsBySeparators f("ab cd");
  ASSERT_EQ(f.Split(), 2u);
  // The wrapping constructor takes the two blank-split fields; fields added later are joined with
  // the container's own separator.
  VardexDataContainer c(0x30, f);
  ASSERT_EQ(c.GetNumberOfFields(), 2u);
  EXPECT_STREQ(c.GetField(0), "ab");
  EXPECT_STREQ(c.GetField(1), "cd");
  c.AddField("ef");
  EXPECT_EQ(c.GetNumberOfFields(), 3u);
  EXPECT_STREQ(c.GetField(2), "ef");
  EXPECT_NE(Joined(c).find("\x1C"
                           "ef"),
            std::string::npos);
}

// 3000 bytes fit under MAX_FIELD and are stored whole. MAX_FIELD + 1 bytes make AddField return 0
// and SetField return false with IO_PARAM_ERROR. The count and field checks confirm nothing was
// stored, since 0 is also what an empty field returns.
TEST(VardexDataContainerTest, LongFieldIsStoredWholeOrRefused) {
  VardexDataContainer c(1);
  const std::string big(3000, 'x');
  EXPECT_EQ(c.AddField("%s", big.c_str()), 3000u);
  EXPECT_EQ(std::string(c.GetField(0)), big);
  const std::string too_long(VXB::Fields::MAX_FIELD + 1, 'y');
  EXPECT_EQ(c.AddField("%s", too_long.c_str()), 0u);
  EXPECT_FALSE(c.SetField(0, "%s", too_long.c_str()));
  EXPECT_EQ(VXB::Error::GetLastError()->Error, VXB::Error::IO_PARAM_ERROR);
  EXPECT_EQ(c.GetNumberOfFields(), 1u);
  EXPECT_EQ(std::string(c.GetField(0)), big);
}

}  // namespace
}  // namespace VXP
