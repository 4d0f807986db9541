/*
 * Checks the text made from captured stack addresses and how the bounded formatter behaves when
 * its buffer is too small.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "zu/foundation/stackbacktrace.h"

namespace {

// noinline keeps a frame of this name on the stack, and the empty asm after the call stops it from
// becoming a tail call, which would drop that frame.
__attribute__((noinline)) int captureHere(uint64_t* frames, int count) {
  const int n = zuStackBacktrace::capture(frames, count, 0);
  asm volatile("");
  return n;
}

TEST(StackBacktrace, FormatNamesTheCapturingFunction) {
  uint64_t frames[16] = {};
  const int n = captureHere(frames, 16);
  ASSERT_GT(n, 1);
  char text[4096];
  zuStackBacktrace::format(frames, n, text, sizeof text);
  EXPECT_NE(std::string(text).find("captureHere"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find(" : 0x"), std::string::npos) << text;
}

TEST(StackBacktrace, ZeroAddressesAreSkippedAndUnknownOnesPrintBare) {
  const uint64_t frames[] = {0, 0x10, 0};
  char text[64];
  zuStackBacktrace::format(frames, 3, text, sizeof text);
  EXPECT_STREQ(text, "0x00000010\n");
}

TEST(StackBacktrace, FullBufferEndsWithEllipsisAndTerminator) {
  const uint64_t frames[] = {0x10, 0x20, 0x30};
  // The first line's 11 characters, three dots and the terminator fill the 15 bytes exactly.
  char text[15];
  std::memset(text, 'Z', sizeof text);
  zuStackBacktrace::format(frames, 3, text, sizeof text);
  EXPECT_STREQ(text, "0x00000010\n...");  // "...\n" cut where the buffer ends
  EXPECT_EQ(text[sizeof text - 1], 0);
}

TEST(StackBacktrace, FormatTruncateReportsOverflow) {
  char small[4];
  // Overflow gives -1 rather than the length wanted, yet the cut text is still terminated.
  EXPECT_EQ(zuFormatTruncate(small, sizeof small, "%d", 12345), -1);
  EXPECT_STREQ(small, "123");
  char big[16];
  EXPECT_EQ(zuFormatTruncate(big, sizeof big, "%s-%d", "a", 7), 3);
  EXPECT_STREQ(big, "a-7");
}

}  // namespace
