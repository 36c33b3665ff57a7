/*
 * Checks how Fields and FieldsBySeparators split a text into fields and build one field by field.
 * A text is either borrowed (FromString, FromBinary, SetString) and then split by Split, or built
 * by NewTextField, NewBinaryField and the Set calls into storage the object owns, with a separator
 * written between fields. ProtocolFields sets up the single separator FS with empty fields kept.
 * AllFields and Text read fields and the whole text back by size, so embedded zeros and missing
 * terminators show. The cases cover empty, over-long and out-of-range values, growth of the built
 * text, values read from the object's own text, copies and clearing.
 */
#include "vxb/common/text/fields.h"

#include "vxb/common/runtime/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VXB {
namespace {

constexpr char FS = 0x1C;

// ResetSeparators drops the default whitespace separators before FS is added. With consecutive
// separators counted as fields, "A", FS, FS, "B" splits into three fields with an empty middle
// one.
FieldsBySeparators ProtocolFields() {
  FieldsBySeparators f;
  f.ResetSeparators();
  f.AddSeparator(FS);
  f.SetConsecutiveSeparatorsIsField(true);
  return f;
}

// Reads each field by its size rather than as C text, so empty fields and zero bytes inside a
// field are kept.
std::vector<std::string> AllFields(const Fields& f) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < f.GetNumberOfFields(); ++i) {
    unsigned size = 0;
    const Byte* b = f.GetBinaryField(i, size);
    out.emplace_back(reinterpret_cast<const char*>(b), size);
  }
  return out;
}

std::string Text(const Fields& f) {
  unsigned size = 0;
  const Byte* b = f.GetBinary(size);
  // GetBinary returns null when the object has no text at all; that case maps to an empty string
  // here.
  return b != nullptr ? std::string(reinterpret_cast<const char*>(b), size) : std::string();
}

TEST(FieldsSplit, ProtocolSeparatorKeepsEmptyFields) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  // Here a trailing or leading separator yields an empty field, a lone separator yields two, empty
  // text yields none, and a space does not separate.
  const Case cases[] = {
      {"A\x1C"
       "B",
       {"A", "B"}},
      {"A\x1C", {"A", ""}},
      {"\x1C"
       "A",
       {"", "A"}},
      {"A\x1C\x1C"
       "B",
       {"A", "", "B"}},
      {"", {}},
      {"\x1C", {"", ""}},
      {"AB CD", {"AB CD"}},
  };
  for (const Case& c : cases) {
    FieldsBySeparators f = ProtocolFields();
    f.FromString(c.text.c_str());
    EXPECT_EQ(f.Split(), c.want.size()) << c.text;
    EXPECT_EQ(AllFields(f), c.want) << c.text;
  }
}

// With the default separators, whitespace runs, including leading and trailing ones, count as one,
// so no empty fields appear; text of whitespace alone gives zero fields.
TEST(FieldsSplit, DefaultSeparatorsSkipRuns) {
  FieldsBySeparators f("  a\tb\n");
  EXPECT_EQ(f.Split(), 2u);
  EXPECT_STREQ(f.GetTextField(0), "a");
  EXPECT_STREQ(f.GetTextField(1), "b");

  f.FromString("one  two\r\n\tthree");
  EXPECT_EQ(f.Split(), 3u);
  EXPECT_STREQ(f.GetTextField(2), "three");

  f.FromString(" \t ");
  EXPECT_EQ(f.Split(), 0u);
}

// A new object with no text splits into nothing and still gives "" from ToString. Plain Fields has
// no separators, so Split finds no fields and the text stays whole.
TEST(FieldsSplit, NoTextAndPlainFields) {
  FieldsBySeparators f;
  EXPECT_EQ(f.Split(), 0u);
  EXPECT_STREQ(f.ToString(), "");
  Fields plain("a b");
  EXPECT_EQ(plain.Split(), 0u);
  EXPECT_STREQ(plain.ToString(), "a b");
}

TEST(FieldsSplit, BinaryTextWithoutTerminatorStaysInItsSize) {
  // Exactly sized heap block, so a read past it is caught by the address
  // sanitizer.
  const char bytes[] = {'A', FS, 'B', FS, 'C'};
  auto block = std::make_unique<Byte[]>(sizeof bytes);
  std::memcpy(block.get(), bytes, sizeof bytes);
  FieldsBySeparators f = ProtocolFields();
  // FromBinary is given the size, so the split has to stop there rather than search for a
  // terminator.
  f.FromBinary(block.get(), sizeof bytes);
  EXPECT_EQ(f.Split(), 3u);
  EXPECT_EQ(AllFields(f), (std::vector<std::string>{"A", "B", "C"}));

  // A zero byte before the end still ends the text.
  const Byte with_zero[] = {'A', FS, 0, 'B'};
  f.FromBinary(with_zero, sizeof with_zero);
  EXPECT_EQ(f.Split(), 2u);
  EXPECT_EQ(AllFields(f), (std::vector<std::string>{"A", ""}));
}

TEST(FieldsGet, BeyondTheEnd) {
  FieldsBySeparators f("a b");
  f.Split();
  // An index past the last field gives an empty string, size 0 and a non-null pointer.
  EXPECT_STREQ(f.GetTextField(5), "");
  EXPECT_EQ(f.GetFieldSize(5), 0u);
  unsigned size = 99;
  const Byte* b = f.GetBinaryField(5, size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(size, 0u);
  char buf[4] = "xyz";
  EXPECT_EQ(f.CopyTextField(5, buf, sizeof buf), 0u);
  // The buffer held "xyz", so this shows the copy writes a terminator even for a missing field.
  EXPECT_STREQ(buf, "");
  Byte bytes[2] = {7, 7};
  EXPECT_EQ(f.CopyBinaryField(5, bytes, sizeof bytes), 0u);
}

TEST(FieldsGet, CopyTextFieldIsCutAndTerminated) {
  FieldsBySeparators f("hello world");
  f.Split();
  char buf[16];
  // The buffer size counts the terminator. A buffer of 6 takes all five characters, 4 takes three,
  // and 1 takes only the terminator.
  EXPECT_EQ(f.CopyTextField(0, buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(f.CopyTextField(0, buf, 6), 5u);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(f.CopyTextField(0, buf, 4), 3u);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(f.CopyTextField(0, buf, 1), 0u);
  EXPECT_STREQ(buf, "");
  buf[0] = 'q';
  // A size of 0 writes nothing at all, not even a terminator, as the untouched 'q' shows.
  EXPECT_EQ(f.CopyTextField(0, buf, 0), 0u);
  EXPECT_EQ(buf[0], 'q');
}

TEST(FieldsGet, CopyBinaryFieldIsCut) {
  FieldsBySeparators f("hello");
  f.Split();
  Byte buf[8];
  std::memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(f.CopyBinaryField(0, buf, 3), 3u);
  EXPECT_EQ(std::memcmp(buf, "hel", 3), 0);
  EXPECT_EQ(buf[3], 0xEE);  // nothing past the given size
  EXPECT_EQ(f.CopyBinaryField(0, buf, sizeof buf), 5u);
  // Six bytes are compared, including the zero after "hello". So with room to spare the binary
  // copy also writes a zero after the 5 bytes, and the return value still counts only 5.
  EXPECT_EQ(std::memcmp(buf, "hello", 6), 0);
}

// The field is larger than what GetTextField and GetBinaryField will hand out. They refuse it
// whole, returning empty or size 0 with IO_PARAM_ERROR rather than cutting it.
TEST(FieldsGet, FieldLargerThanThePoolIsRefusedNotCut) {
  const std::string big(30000, 'z');
  FieldsBySeparators f(big.c_str());
  ASSERT_EQ(f.Split(), 1u);
  EXPECT_EQ(f.GetFieldSize(0), 30000u);
  // Clearing the last error first makes the check see an error recorded by this call alone.
  Error::SetWithContext(Error::NO_CURRENT_ERROR, nullptr);
  EXPECT_STREQ(f.GetTextField(0), "");
  EXPECT_EQ(Error::GetLastError()->Error, Error::IO_PARAM_ERROR);
  unsigned size = 1;
  f.GetBinaryField(0, size);
  EXPECT_EQ(size, 0u);
  // Its bytes stay reachable where they lie.
  const Byte* data = f.GetFieldData(0, size);
  EXPECT_EQ(size, 30000u);
  // GetFieldData points into the borrowed string itself, so the bytes are not copied.
  EXPECT_EQ(data, reinterpret_cast<const Byte*>(big.c_str()));
}

TEST(FieldsBuild, ProtocolFieldText) {
  FieldsBySeparators f = ProtocolFields();
  // Each call returns the length of the value written. An empty value still adds a field, which
  // leaves a separator at the end of the text.
  EXPECT_EQ(f.NewTextField("%d", 20), 2u);
  EXPECT_EQ(f.NewTextField("%s", "A"), 1u);
  EXPECT_EQ(f.NewTextField("%s", ""), 0u);
  EXPECT_EQ(f.GetNumberOfFields(), 3u);
  EXPECT_EQ(Text(f),
            "20\x1C"
            "A\x1C");
  EXPECT_STREQ(f.ToString(),
               "20\x1C"
               "A\x1C");

  // The built text splits back into the same fields.
  FieldsBySeparators g = ProtocolFields();
  g.FromString(f.ToString());
  EXPECT_EQ(g.Split(), 3u);
  EXPECT_EQ(AllFields(g), (std::vector<std::string>{"20", "A", ""}));
}

TEST(FieldsBuild, LongFieldsAreStoredWholeOrRefused) {
  const std::string fits(3000, 'x');
  const std::string too_long(Fields::MAX_FIELD + 1, 'y');
  const Byte* const fits_bytes = reinterpret_cast<const Byte*>(fits.data());
  const Byte* const long_bytes = reinterpret_cast<const Byte*>(too_long.data());
  // Each way of storing a value: whole when it fits, else nothing stored,
  // the failure reported and the error recorded.
  struct Case {
    const char* name;
    // The Set lambdas turn success into the stored field's size, so all four cases can be checked
    // the same way.
    std::function<unsigned(FieldsBySeparators&, bool)> store;  // bool: the long value
  };
  const Case cases[] = {
      {"NewTextField", [&](FieldsBySeparators& f,
                           bool l) { return f.NewTextField("%s", (l ? too_long : fits).c_str()); }},
      {"NewBinaryField",
       [&](FieldsBySeparators& f, bool l) {
         return f.NewBinaryField(l ? long_bytes : fits_bytes, l ? too_long.size() : fits.size());
       }},
      {"SetTextField",
       [&](FieldsBySeparators& f, bool l) {
         return f.SetTextField(0, "%s", (l ? too_long : fits).c_str()) ? f.GetFieldSize(0) : 0u;
       }},
      {"SetBinaryField beyond the end",
       [&](FieldsBySeparators& f, bool l) {
         return f.SetBinaryField(3, l ? long_bytes : fits_bytes, l ? too_long.size() : fits.size())
                    ? f.GetFieldSize(3)
                    : 0u;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldsBySeparators f = ProtocolFields();
    f.NewTextField("a");
    EXPECT_EQ(c.store(f, false), 3000u);
    EXPECT_EQ(std::string(f.GetTextField(f.GetNumberOfFields() - 1)), fits);

    FieldsBySeparators g = ProtocolFields();
    g.NewTextField("a");
    const std::string before = Text(g);
    Error::SetWithContext(Error::NO_CURRENT_ERROR, nullptr);
    EXPECT_EQ(c.store(g, true), 0u);
    EXPECT_EQ(Error::GetLastError()->Error, Error::IO_PARAM_ERROR);
    // A refused value leaves the text and the count as they were. For SetBinaryField at index 3,
    // not even the empty fields before it are appended.
    EXPECT_EQ(Text(g), before);
    EXPECT_EQ(g.GetNumberOfFields(), 1u);
  }
}

TEST(FieldsBuild, GrowthKeepsTheTextIntactAndTerminated) {
  FieldsBySeparators f = ProtocolFields();
  std::string want;
  for (int i = 0; i < 300; ++i) {
    // Lengths vary with i % 61, so appends land at many offsets relative to each growth of the
    // storage.
    std::string value = "field" + std::to_string(i) + std::string(i % 61, '.');
    f.NewTextField("%s", value.c_str());
    if (i > 0) want += FS;
    want += value;
  }
  EXPECT_GT(want.size(), 4u * Fields::CUSTOM_SOURCE_BLOCK);
  EXPECT_EQ(std::string(f.ToString()), want);
  EXPECT_EQ(f.GetNumberOfFields(), 300u);
  // Field 123 is "field123" followed by one dot, since 123 % 61 is 1.
  EXPECT_EQ(std::string(f.GetTextField(123)), "field123" + std::string(123 % 61, '.'));
}

TEST(FieldsBuild, FullSizeFieldsNeedMoreThanOneGrowthStep) {
  // Each field fills a whole block; with the separator the text needs more
  // than one block of growth at a time.
  FieldsBySeparators f = ProtocolFields();
  const std::string a(2048, 'a');
  const std::string b(2048, 'b');
  const std::string c(2047, 'c');
  EXPECT_EQ(f.NewTextField("%s", c.c_str()), 2047u);  // the first block is full
  EXPECT_EQ(f.NewTextField("%s", a.c_str()), 2048u);
  EXPECT_EQ(f.NewBinaryField(reinterpret_cast<const Byte*>(b.data()), 2048), 2048u);
  // The whole text is 2047 + 1 + 2048 + 1 + 2048 = 6145 bytes, with no gap or stray byte where the
  // storage grew.
  EXPECT_EQ(std::string(f.ToString()), c + FS + a + FS + b);
  EXPECT_EQ(f.GetFieldSize(2), 2048u);
}

TEST(FieldsBuild, FieldFromItsOwnTextSurvivesGrowth) {
  FieldsBySeparators f = ProtocolFields();
  const std::string c(2040, 'c');
  f.NewTextField("%s", c.c_str());
  unsigned size = 0;
  const Byte* own = f.GetBinary(size);
  // own points into the storage that this append has to replace. The result shows the value is
  // still read correctly.
  EXPECT_EQ(f.NewBinaryField(own, 100), 100u);  // grows while reading itself
  EXPECT_EQ(std::string(f.GetTextField(1)), std::string(100, 'c'));
}

TEST(FieldsBuild, AddingToABorrowedTextCopiesItsFields) {
  const char text[] =
      "a\x1C"
      "bb\x1C";
  FieldsBySeparators f = ProtocolFields();
  // FromString borrows the array and Split finds three fields, the last one empty after the
  // trailing separator.
  f.FromString(text);
  ASSERT_EQ(f.Split(), 3u);
  // Adding a field copies the split fields into owned storage. That is why ToString no longer
  // returns the array and the array is left as it was.
  f.NewTextField("c");
  EXPECT_EQ(AllFields(f), (std::vector<std::string>{"a", "bb", "", "c"}));
  EXPECT_EQ(Text(f),
            "a\x1C"
            "bb\x1C\x1C"
            "c");
  EXPECT_NE(f.ToString(), text);
}

// Many fields at once give the text and fields that as many single
// appends give, after fields already there or none, on a borrowed text
// too; a text too long stops the appending there, with its error.
TEST(FieldsBuild, ManyFieldsAtOnceAsOneByOne) {
  // big is exactly MAX_FIELD, so it fits; too_long is one byte more and is refused.
  const std::string big(Fields::MAX_FIELD, 'x');
  const std::string too_long(Fields::MAX_FIELD + 1, 'y');
  const struct {
    const char* borrowed;  // the text before, split; null: none
    std::vector<std::string> texts;
    unsigned appended;
  } cases[] = {
      {nullptr, {}, 0},
      {nullptr, {"a"}, 1},
      {nullptr, {"", "b", "", ""}, 4},
      {nullptr, {"abc", big, "d", big}, 4},
      {"p\x1Cq", {"r", "", "s"}, 3},
      {nullptr, {"a", too_long, "c"}, 1},
      {nullptr, {too_long}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.size());
    FieldsBySeparators one = ProtocolFields();
    FieldsBySeparators many = ProtocolFields();
    if (c.borrowed != nullptr) {
      one.FromString(c.borrowed);
      many.FromString(c.borrowed);
      one.Split();
      many.Split();
    }
    // one gets the expected number of single appends and many gets the same texts in a single
    // call; the two must end up identical.
    for (unsigned i = 0; i < c.appended; ++i)
      one.NewBinaryField(reinterpret_cast<const Byte*>(c.texts[i].data()),
                         static_cast<unsigned>(c.texts[i].size()));
    std::vector<std::string_view> views(c.texts.begin(), c.texts.end());
    Error::SetWithContext(Error::NO_CURRENT_ERROR, nullptr);
    // The return counts the fields appended. The first too-long text stops the appending, so a
    // text after it, such as "c", is never added.
    EXPECT_EQ(many.NewBinaryFields(views), c.appended);
    EXPECT_EQ(Error::GetLastError()->Error,
              c.appended < c.texts.size() ? Error::IO_PARAM_ERROR : Error::NO_CURRENT_ERROR);
    EXPECT_EQ(AllFields(many), AllFields(one));
    EXPECT_EQ(Text(many), Text(one));
    // The built text has a zero right after its last byte, so ToString can be used as C text.
    EXPECT_EQ(many.ToString()[Text(many).size()], '\0');
  }
  // Without a separator nothing is added.
  FieldsBySeparators none;
  none.ResetSeparators();
  const std::string_view one[] = {"x"};
  EXPECT_EQ(none.NewBinaryFields(one), 0u);
  EXPECT_EQ(none.GetNumberOfFields(), 0u);
}

// Clearing empties fields and text: a built text keeps its storage, and
// an object with none built (new, or on a borrowed text) is left with no
// text and builds none until a field comes.
TEST(FieldsBuild, ClearKeepsBuiltStorageAndBuildsNone) {
  FieldsBySeparators built = ProtocolFields();
  built.NewTextField("abc");
  unsigned size = 0;
  const Byte* storage = built.GetBinary(size);
  built.Clear();
  EXPECT_EQ(built.GetNumberOfFields(), 0u);
  // Clear keeps the built storage, and the next field is written at its start.
  EXPECT_EQ(built.GetBinary(size), storage);
  EXPECT_EQ(size, 0u);
  built.NewTextField("d");
  EXPECT_EQ(built.GetBinary(size), storage);
  EXPECT_EQ(Text(built), "d");

  for (const char* borrowed : {static_cast<const char*>(nullptr), "p\x1Cq"}) {
    FieldsBySeparators f = ProtocolFields();
    if (borrowed != nullptr) {
      f.FromString(borrowed);
      ASSERT_EQ(f.Split(), 2u);
    }
    f.Clear();
    EXPECT_EQ(f.GetNumberOfFields(), 0u);
    // Without built storage, Clear leaves no text at all, so GetBinary returns null.
    EXPECT_EQ(f.GetBinary(size), nullptr);
    EXPECT_STREQ(f.ToString(), "");
    EXPECT_EQ(f.Split(), 0u);
    f.NewTextField("x");
    f.NewTextField("y");
    EXPECT_EQ(AllFields(f), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(Text(f), "x\x1Cy");
  }
}

TEST(FieldsBuild, NoSeparatorsAddsNothing) {
  FieldsBySeparators f;
  f.ResetSeparators();
  // With no separators left, FieldsBySeparators refuses to add: NewTextField returns 0, and
  // SetTextField beyond the end fails without adding empty fields.
  EXPECT_EQ(f.NewTextField("x"), 0u);
  EXPECT_EQ(f.GetNumberOfFields(), 0u);
  EXPECT_FALSE(f.SetTextField(3, "x"));
  EXPECT_EQ(f.GetNumberOfFields(), 0u);
}

TEST(FieldsBuild, PlainFieldsHaveNoSeparators) {
  Fields f;
  f.NewTextField("ab");
  f.NewTextField("cd");
  // Plain Fields joins values with nothing between them, yet keeps each field's bounds, so field 1
  // is still "cd".
  EXPECT_STREQ(f.ToString(), "abcd");
  EXPECT_STREQ(f.GetTextField(1), "cd");
}

TEST(FieldsSet, BeyondTheEndAppendsEmptyFields) {
  FieldsBySeparators f = ProtocolFields();
  f.NewTextField("a");
  f.NewTextField("b");
  // With two fields, setting index 4 first appends empty fields 2 and 3, which adds three
  // separators before "x".
  EXPECT_TRUE(f.SetTextField(4, "x"));
  EXPECT_EQ(f.GetNumberOfFields(), 5u);
  EXPECT_EQ(Text(f),
            "a\x1C"
            "b\x1C\x1C\x1C"
            "x");
  EXPECT_EQ(AllFields(f), (std::vector<std::string>{"a", "b", "", "", "x"}));
  EXPECT_FALSE(f.SetTextField(6, "%s", ""));  // nothing but empty fields added
  EXPECT_EQ(f.GetNumberOfFields(), 7u);
}

TEST(FieldsSet, ReplaceInPlaceAndWithOtherSizes) {
  FieldsBySeparators f = ProtocolFields();
  f.NewTextField("one");
  f.NewTextField("two");
  f.NewTextField("three");
  // A value of the same size replaces in place. A shorter or empty value moves the fields after
  // it, and a binary value may hold a zero byte inside.
  EXPECT_TRUE(f.SetTextField(1, "TWO"));
  EXPECT_EQ(Text(f), "one\x1CTWO\x1Cthree");
  EXPECT_TRUE(f.SetTextField(1, "%d", 2));
  EXPECT_EQ(Text(f),
            "one\x1C"
            "2\x1Cthree");
  EXPECT_TRUE(f.SetTextField(0, "%s", ""));
  EXPECT_EQ(Text(f),
            "\x1C"
            "2\x1Cthree");
  EXPECT_TRUE(f.SetBinaryField(2,
                               reinterpret_cast<const Byte*>("3\0"
                                                             "3"),
                               3));
  EXPECT_EQ(f.GetFieldSize(2), 3u);
  EXPECT_EQ(AllFields(f), (std::vector<std::string>{"", "2",
                                                    std::string("3\0"
                                                                "3",
                                                                3)}));
}

TEST(FieldsSet, ValueTakenFromTheObjectItself) {
  FieldsBySeparators f = ProtocolFields();
  f.NewTextField("abc");
  f.NewTextField("defgh");
  unsigned size = 0;
  const Byte* own = f.GetBinary(size);
  // Offset 4 skips "abc" and its separator. The value is read from the same text that the set
  // rebuilds, and both fields end up "defgh".
  EXPECT_TRUE(f.SetBinaryField(0, own + 4, 5));  // "defgh", read from the text being rebuilt
  EXPECT_EQ(AllFields(f), (std::vector<std::string>{"defgh", "defgh"}));
}

TEST(FieldsSet, ValueFromItsOwnTextSurvivesGrowthBeyondTheEnd) {
  // The empty fields appended first grow the text past its first block
  // while the value still points into the old one.
  for (const unsigned n : {1u, 21u, 600u}) {
    SCOPED_TRACE(n);
    FieldsBySeparators f = ProtocolFields();
    f.NewTextField("%s", std::string(2040, 'c').c_str());
    unsigned size = 0;
    const Byte* own = f.GetBinary(size);
    EXPECT_TRUE(f.SetBinaryField(n, own, 5));
    // That is n + 1 fields: the original, n - 1 empty ones, and the value at index n.
    EXPECT_EQ(f.GetNumberOfFields(), n + 1);
    EXPECT_STREQ(f.GetTextField(n), "ccccc");
  }
}

TEST(FieldsSet, OnBorrowedText) {
  FieldsBySeparators f = ProtocolFields();
  const char text[] =
      "a\x1C"
      "b";
  f.FromString(text);
  f.Split();
  // Even a same-size value is not written into the borrowed array; the text is copied into owned
  // storage first.
  EXPECT_TRUE(f.SetTextField(0, "z"));  // same size, but the text is not ours
  EXPECT_STREQ(text,
               "a\x1C"
               "b");
  EXPECT_EQ(Text(f),
            "z\x1C"
            "b");
}

TEST(FieldsCopy, CopiesOwnTheirText) {
  FieldsBySeparators f = ProtocolFields();
  f.NewTextField("a");
  f.NewTextField("b");
  // The copy gets its own storage, so changes to g never reach f.
  FieldsBySeparators g(f);
  EXPECT_NE(g.ToString(), f.ToString());
  g.SetTextField(0, "x");
  g.NewTextField("c");
  EXPECT_EQ(Text(f),
            "a\x1C"
            "b");
  EXPECT_EQ(Text(g),
            "x\x1C"
            "b\x1C"
            "c");

  FieldsBySeparators h;
  // Assignment copies the text into new storage too, so making h's field longer leaves f intact.
  h = f;
  h.SetTextField(1, "longer");
  EXPECT_EQ(Text(f),
            "a\x1C"
            "b");
  EXPECT_EQ(Text(h), "a\x1Clonger");

  // Assigning only the Fields part keeps the separators.
  FieldsBySeparators spaces;
  // Assigning through the Fields base copies text and fields but not the separator settings.
  // spaces keeps its default separators, so the next field is joined with a space.
  spaces = static_cast<const Fields&>(f);
  spaces.NewTextField("c");
  EXPECT_EQ(Text(spaces),
            "a\x1C"
            "b c");
  EXPECT_EQ(Text(f),
            "a\x1C"
            "b");
}

TEST(FieldsState, SetStringDropsTheBuiltText) {
  FieldsBySeparators f = ProtocolFields();
  f.NewTextField("a");
  // SetString swaps the built text for a borrowed one and forgets the fields until Split runs
  // again.
  f.SetString("p\x1Cq");
  EXPECT_EQ(f.GetNumberOfFields(), 0u);
  EXPECT_EQ(Text(f), "p\x1Cq");
  EXPECT_EQ(f.Split(), 2u);
  // NewString empties everything: ToString gives "" and GetBinary reports size 0.
  f.NewString();
  EXPECT_EQ(f.GetNumberOfFields(), 0u);
  EXPECT_STREQ(f.ToString(), "");
  unsigned size = 99;
  f.GetBinary(size);
  // As the expected outputs show, a malformed, overlong or cut UTF-8 sequence becomes '?', and a
  // byte that breaks a sequence (a quote, a new lead byte) is still delivered as its own
  // character. A character with no counterpart in the target set also becomes '?', and NO_CHARSET
  // passes bytes through unchanged.
  EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace VXB
