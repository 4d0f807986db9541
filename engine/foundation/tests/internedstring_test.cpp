/*
 * Checks zuInternedString, a handle to a reference-counted string record that carries its hash and
 * length. The tests build handles from text, then look at the record behind them to see when it is
 * shared, released or replaced. Much of the rest concerns the difference between a null handle and
 * an empty string: both read as "", yet only the first has isNull() true. Compare, split and join
 * each treat that difference in their own way, which the case tables spell out.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "zu/foundation/internedstring.h"

namespace {

TEST(InternedString, RecordIsAStringToken) {
  zuInternedString s("this");
  ASSERT_TRUE(s);
  EXPECT_EQ(s.hash(), 0xFEEE8227u);
  EXPECT_EQ(s.length(), 4);
  EXPECT_EQ(s.record()->code, 0xA6);
  EXPECT_STREQ(s.str(), "this");
  EXPECT_EQ(s.referenceCount(), 1);
  EXPECT_EQ(zuInternedString("type").hash(), 0x8CDE5729u);
}

TEST(InternedString, WithoutTheCacheEveryCreationIsANewRecord) {
  zuInternedString a("same"), b("same");
  // Equal text does not imply the same record here, so comparing record pointers cannot stand in
  // for comparing strings.
  EXPECT_NE(a.record(), b.record());
  EXPECT_EQ(a.hash(), b.hash());
}

TEST(InternedString, CopiesShareAndReleaseTheRecord) {
  zuInternedString a("shared");
  {
    zuInternedString b = a;
    zuInternedString c;
    c = b;
    // a, b and c each hold one reference; leaving the block drops two of them.
    EXPECT_EQ(a.referenceCount(), 3);
  }
  EXPECT_EQ(a.referenceCount(), 1);
  zuInternedString moved = std::move(a);
  // A move hands over the reference, so the source becomes null and the count stays at 1.
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(moved.referenceCount(), 1);
}

TEST(InternedString, NullAndEmpty) {
  zuInternedString s("text");
  // Assigning "" resets the handle to null, whereas create("", 0) below yields a real record of
  // length 0.
  s.assign("");
  EXPECT_TRUE(s.isNull());
  EXPECT_STREQ(s.str(), "");
  EXPECT_EQ(s.hash(), 0u);
  EXPECT_TRUE(zuInternedString(nullptr).isNull());
  EXPECT_TRUE(zuNullHandle().isNull());
  const zuInternedString empty = zuInternedString::create("", 0);
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(empty.length(), 0);
}

struct CompareCase {
  const char* a;  // null: a null handle
  const char* b;
  int sign;
};

class InternedCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(InternedCompare, ThreeWay) {
  // Uses create so that "" becomes a non-null handle; the row {nullptr, "", 0} then really
  // compares null with empty.
  auto make = [](const char* t) { return t ? zuInternedString::create(t, std::strlen(t)) : zuInternedString(); };
  const int r = zuInternedString::compare(make(GetParam().a), make(GetParam().b));
  // Reduces the result to -1, 0 or 1, since only its sign is checked: -7 gives 0 - 1 = -1.
  EXPECT_EQ((r > 0) - (r < 0), GetParam().sign);
}

INSTANTIATE_TEST_SUITE_P(Cases, InternedCompare,
                         ::testing::Values(CompareCase{"ab", "abc", -1}, CompareCase{"abc", "ab", 1},
                                           CompareCase{"abd", "abc", 1}, CompareCase{"x", "x", 0},
                                           CompareCase{nullptr, "", 0}, CompareCase{nullptr, "a", -1}));

struct SplitCase {
  const char* text;
  const char* head;
  const char* tail;  // null: a null tail
};

class InternedSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(InternedSplit, AtTheFirstSeparator) {
  const zuInternedString s(GetParam().text);
  // Old contents show that split overwrites both outputs, even when there is no tail to store.
  zuInternedString head("old head"), tail("old tail");
  zuInternedString::split(s, ":", head, tail);
  // The head is never null in these cases, even for ":piece" where it is empty, but an empty tail
  // comes back null.
  EXPECT_FALSE(head.isNull());
  EXPECT_STREQ(head.str(), GetParam().head);
  if (GetParam().tail) {
    EXPECT_STREQ(tail.str(), GetParam().tail);
  } else {
    EXPECT_TRUE(tail.isNull());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InternedSplit,
                         ::testing::Values(SplitCase{"node:piece", "node", "piece"}, SplitCase{":piece", "", "piece"},
                                           SplitCase{"node:", "node", nullptr}, SplitCase{"node", "node", nullptr},
                                           SplitCase{"a:b:c", "a", "b:c"}));

TEST(InternedString, SplitWithoutSeparatorKeepsTheSameRecord) {
  zuInternedString s("node"), tail;
  // s is both source and head, so split must not release the source before it is done with it.
  zuInternedString::split(s, ":", s, tail);
  EXPECT_STREQ(s.str(), "node");
  EXPECT_EQ(s.referenceCount(), 1);
}

TEST(InternedString, JoinAndConcat) {
  const zuInternedString parts[] = {zuInternedString("a"), zuInternedString(), zuInternedString("b")};
  // The null part counts as empty text but keeps its separators, hence two slashes.
  EXPECT_STREQ(zuInternedString::join("/", parts, 3).str(), "a//b");
  EXPECT_STREQ(zuInternedString::join("/", parts, 1).str(), "a");
  const zuInternedString nulls[] = {zuInternedString(), zuInternedString()};
  // With an empty separator and only null parts, the result is a null handle, not an empty record.
  EXPECT_TRUE(zuInternedString::join("", nulls, 2).isNull());
  EXPECT_STREQ((zuInternedString("foo") + zuInternedString("bar")).str(), "foobar");
  EXPECT_STREQ((zuInternedString("foo") + ".zpk").str(), "foo.zpk");
  // The same hash as for "this" built in one piece: it depends on the text, not on how the string
  // was made.
  EXPECT_EQ((zuInternedString("th") + "is").hash(), 0xFEEE8227u);
}

}  // namespace
