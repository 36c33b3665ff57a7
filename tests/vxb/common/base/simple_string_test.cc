/*
 * Tests define SimpleString: a text that may be null, meaning no text at all and different from
 * empty text, with indexing that is tolerant of out-of-range positions, ordering and equality that
 * follow a case-insensitive flag kept on each object, copies with their own storage, moves,
 * concatenation, and formatting capped at MAX_FORMAT characters. Several cases give an object its
 * own text through self-assignment, assignment from a suffix, or appending itself, and check that
 * the result still holds the expected characters.
 */
#include "vxb/common/base/simple_string.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace VXB {
namespace {

// Indexing at or past the length, even far past it or on a null string, gives '\0'.
TEST(SimpleString, ConstructionAndLength) {
  SimpleString none;
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.c_str(), nullptr);
  EXPECT_EQ(none.Length(), 0u);

  SimpleString fromNull(nullptr);
  EXPECT_TRUE(fromNull.IsNull());

  SimpleString empty("");
  EXPECT_FALSE(empty.IsNull());
  EXPECT_STREQ(empty, "");

  // The length argument keeps only the first 3 characters.
  SimpleString part("abcdef", 3);
  EXPECT_STREQ(part, "abc");
  EXPECT_EQ(part.Length(), 3u);

  EXPECT_EQ(part[0], 'a');
  EXPECT_EQ(part[2], 'c');
  EXPECT_EQ(part[3], '\0');
  EXPECT_EQ(part[1000], '\0');
  EXPECT_EQ(none[0], '\0');
}

// Null equals null and sorts before any text, including the empty text.
TEST(SimpleString, NullComparisons) {
  SimpleString a;
  SimpleString b;
  SimpleString text("a");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  EXPECT_FALSE(a < b);
  EXPECT_TRUE(a < text);
  EXPECT_FALSE(text < a);
  EXPECT_FALSE(a == text);
  EXPECT_TRUE(a != text);
  EXPECT_TRUE(a == static_cast<const char*>(nullptr));
  EXPECT_FALSE(text == static_cast<const char*>(nullptr));
  EXPECT_TRUE(a < "a");
  // No text still differs from the empty text.
  EXPECT_FALSE(a == SimpleString(""));
  EXPECT_TRUE(a < SimpleString(""));
}

// Each row gives two texts, their case flags, and the expected < and == results. "ABC" sorts
// before "abc" when case matters, since capital letters have lower codes; with the flag set on
// either side they are equal.
TEST(SimpleString, OrderingTable) {
  struct Case {
    const char* a;
    bool a_insensitive;
    const char* b;
    bool b_insensitive;
    bool less;
    bool equal;
  };
  const Case cases[] = {
      {"abc", false, "abd", false, true, false},
      {"ab", false, "abc", false, true, false},
      {"abc", false, "ab", false, false, false},
      {"ABC", false, "abc", false, true, false},
      {"ABC", true, "abc", false, false, true},
      {"abc", false, "ABC", true, false, true},
      {"B", true, "a", false, false, false},
      {"a", true, "B", false, true, false},
      // Bytes above 127 sort after ASCII.
      {"\xA0", false, "z", false, false, false},
      {"z", false, "\xA0", false, true, false},
  };
  for (const Case& c : cases) {
    SimpleString a(c.a);
    a.CaseInsensitive(c.a_insensitive);
    SimpleString b(c.b);
    b.CaseInsensitive(c.b_insensitive);
    EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
    EXPECT_EQ(a == b, c.equal) << c.a << " == " << c.b;
    EXPECT_EQ(a != b, !c.equal) << c.a << " != " << c.b;
  }
}

// When the right side is a char pointer, only the object's own flag decides how case is treated.
TEST(SimpleString, CompareWithCharPointerUsesOwnCaseFlag) {
  SimpleString s("ABC");
  EXPECT_FALSE(s == "abc");
  EXPECT_TRUE(s != "abc");
  s.CaseInsensitive(true);
  EXPECT_TRUE(s == "abc");
  EXPECT_FALSE(s < "abc");
  EXPECT_TRUE(s < "abd");
}

// A copy has its own storage, shown by a different c_str pointer, and keeps the flag; later
// changes to the source leave it as it was.
TEST(SimpleString, CopiesAreDeepAndKeepTheCaseFlag) {
  SimpleString a("hello");
  a.CaseInsensitive(true);
  SimpleString b(a);
  EXPECT_NE(b.c_str(), a.c_str());
  EXPECT_TRUE(b.IsCaseInsensitive());
  SimpleString c;
  c = a;
  EXPECT_STREQ(c, "hello");
  EXPECT_TRUE(c.IsCaseInsensitive());
  a = "changed";
  EXPECT_STREQ(b, "hello");
  EXPECT_STREQ(c, "hello");
  c = static_cast<const char*>(nullptr);
  EXPECT_TRUE(c.IsNull());
  SimpleString& c_alias = c;
  c = c_alias;  // self-assignment keeps nothing dangling
  EXPECT_TRUE(c.IsNull());
  SimpleString& b_alias = b;
  b = b_alias;
  EXPECT_STREQ(b, "hello");
  // The source pointer points into b's own text, one character in.
  b = b.c_str() + 1;  // assigning from its own text
  EXPECT_STREQ(b, "ello");

  SimpleString moved(std::move(b));
  EXPECT_STREQ(moved, "ello");
}

// Null plus null stays null, null plus "x" is "x", and a null pointer on the right adds nothing.
TEST(SimpleString, Concatenation) {
  SimpleString a("foo");
  SimpleString b("bar");
  EXPECT_STREQ(a + b, "foobar");
  EXPECT_STREQ(a + "baz", "foobaz");
  EXPECT_STREQ("pre" + a, "prefoo");
  EXPECT_EQ((a + b).Length(), 6u);

  SimpleString none;
  EXPECT_TRUE((none + SimpleString()).IsNull());
  EXPECT_STREQ(none + "x", "x");
  EXPECT_STREQ(a + static_cast<const char*>(nullptr), "foo");

  // Appending itself doubles the text; then the suffix from offset 3, "foo", is added from inside
  // its own storage, giving 9 characters.
  a += a;
  EXPECT_STREQ(a, "foofoo");
  a += a.c_str() + 3;
  EXPECT_STREQ(a, "foofoofoo");
  EXPECT_EQ(a.Length(), 9u);
}

// Short texts live inside the object and long ones on the heap: every
// way of making, copying, moving and growing one keeps its text, around
// the length where one becomes the other, and from its own text too.
TEST(SimpleString, TextsOfEveryLengthSurviveCopiesMovesAndGrowth) {
  // Each length goes through every operation; the doubling takes 31 to 62 and 100 to 200.
  for (std::size_t n : {0u, 1u, 30u, 31u, 32u, 33u, 62u, 100u}) {
    SCOPED_TRACE(n);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    const SimpleString made(text.c_str(), static_cast<unsigned>(n));
    ASSERT_EQ(made.Length(), n);
    EXPECT_EQ(std::string(made.c_str()), text);
    SimpleString copy(made);
    EXPECT_EQ(std::string(copy.c_str()), text);
    SimpleString moved(std::move(copy));
    EXPECT_EQ(std::string(moved.c_str()), text);
    EXPECT_TRUE(copy.IsNull());  // NOLINT(bugprone-use-after-move): moved from holds nothing
    SimpleString assigned("x");
    assigned = std::move(moved);
    EXPECT_EQ(std::string(assigned.c_str()), text);
    assigned = made;
    EXPECT_EQ(std::string(assigned.c_str()), text);
    // From its own text: a suffix, then itself twice over.
    SimpleString own(made);
    // For n = 31 the suffix starts at offset 15 and keeps 16 characters.
    own = own.c_str() + n / 2;
    EXPECT_EQ(std::string(own.c_str()), text.substr(n / 2));
    SimpleString twice(made);
    twice += twice;
    EXPECT_EQ(std::string(twice.c_str()), text + text);
    EXPECT_EQ(twice.Length(), 2 * n);
    SimpleString grown("ab");
    grown += made;
    EXPECT_EQ(std::string(grown.c_str()), "ab" + text);
    grown = nullptr;
    EXPECT_TRUE(grown.IsNull());
  }
}

// A 5000-character argument is cut to exactly MAX_FORMAT characters.
TEST(SimpleString, FromFormatIsCut) {
  EXPECT_STREQ(SimpleString::FromFormat("%d-%s", 12, "x"), "12-x");
  const std::string big(5000, 'q');
  SimpleString s = SimpleString::FromFormat("%s", big.c_str());
  EXPECT_EQ(s.Length(), SimpleString::MAX_FORMAT);
  EXPECT_EQ(std::string(s), std::string(SimpleString::MAX_FORMAT, 'q'));
}

// Keys with the flag set make map lookups ignore case, and a null key sorts ahead of all text
// keys.
TEST(SimpleString, WorksAsCaseInsensitiveMapKey) {
  std::map<SimpleString, int> m;
  m[SimpleString("Content-Type").CaseInsensitive(true)] = 1;
  m[SimpleString("Accept").CaseInsensitive(true)] = 2;
  EXPECT_EQ(m.count(SimpleString("content-type").CaseInsensitive(true)), 1u);
  EXPECT_EQ(m.count(SimpleString("ACCEPT").CaseInsensitive(true)), 1u);
  EXPECT_EQ(m.count(SimpleString("Host").CaseInsensitive(true)), 0u);
  m[SimpleString()] = 3;
  EXPECT_EQ(m.begin()->second, 3);  // no text sorts first
}

}  // namespace
}  // namespace VXB
