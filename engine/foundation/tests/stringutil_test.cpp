/*
 * Runs each pair of text and affix through the prefix, suffix and equality comparisons that ignore
 * letter case, and checks them against the three answers stored with the pair.
 */
#include <gtest/gtest.h>

#include "zu/foundation/stringutil.h"

namespace {

struct AffixCase {
  const char* text;
  const char* affix;
  bool starts;
  bool ends;
  bool equals;
};

class StringAffix : public ::testing::TestWithParam<AffixCase> {};

TEST_P(StringAffix, ComparesIgnoringLetterCase) {
  const AffixCase c = GetParam();
  EXPECT_EQ(zuStringStartsWithNoCase(c.text, c.affix), c.starts);
  EXPECT_EQ(zuStringEndsWithNoCase(c.text, c.affix), c.ends);
  EXPECT_EQ(zuStringEqualsNoCase(c.text, c.affix), c.equals);
}

// Only ASCII letters fold. Bytes A9 and 89, like '[' and '{', differ by just 0x20, so folding by
// that bit alone would match them. An empty affix starts and ends "abc" but does not equal it.
INSTANTIATE_TEST_SUITE_P(Cases, StringAffix,
                         ::testing::Values(AffixCase{"Texture.DDS", ".dds", false, true, false},
                                           AffixCase{"WS://data", "ws://", true, false, false},
                                           AffixCase{"abc", "ABC", true, true, true},
                                           AffixCase{"ab", "abc", false, false, false},
                                           AffixCase{"abc", "", true, true, false},
                                           AffixCase{"", "", true, true, true},
                                           AffixCase{"x\xC3\xA9", "\xC3\x89", false, false, false},
                                           AffixCase{"a[b", "A{B", false, false, false}));

}  // namespace
