#include <gtest/gtest.h>

#include "zu/foundation/stringutil.h"

namespace {

struct AffixCase {
  const char* text;
  const char* affix;
  bool starts;
  bool ends;
};

class StringAffix : public ::testing::TestWithParam<AffixCase> {};

TEST_P(StringAffix, ComparesIgnoringLetterCase) {
  const AffixCase c = GetParam();
  EXPECT_EQ(zuStringStartsWithNoCase(c.text, c.affix), c.starts);
  EXPECT_EQ(zuStringEndsWithNoCase(c.text, c.affix), c.ends);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringAffix,
                         ::testing::Values(AffixCase{"Texture.DDS", ".dds", false, true},
                                           AffixCase{"WS://data", "ws://", true, false},
                                           AffixCase{"abc", "ABC", true, true},
                                           AffixCase{"ab", "abc", false, false},
                                           AffixCase{"abc", "", true, true},
                                           AffixCase{"", "", true, true},
                                           AffixCase{"x\xC3\xA9", "\xC3\x89", false, false},
                                           AffixCase{"a[b", "A{B", false, false}));

}  // namespace
