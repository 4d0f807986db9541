/*
 * Captures the test's own call stack and checks that the addresses can be turned back into
 * functions, files, lines and modules. Two small nested functions give the stack a known top:
 * captureInInner first, then captureInOuter, then the test. The checks rely on those names, on
 * this source file's name and on the binary being called platform_tests.
 */
#include "platform/os/stacktrace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using platform::os::captureStack;
using platform::os::describeFrame;
using platform::os::FrameInfo;

// Kept out of line so each has a frame of its own.
__attribute__((noinline)) int captureInInner(void** frames, int max, int skip) {
  int n = captureStack(frames, max, skip);
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
  return n;
}

// Calls the inner function and passes its count through, so this function is the second frame when
// nothing is skipped.
__attribute__((noinline)) int captureInOuter(void** frames, int max, int skip) {
  int n = captureInInner(frames, max, skip);
  asm volatile("" ::: "memory");
  return n;
}

bool endsWith(const std::string& text, const std::string& tail) {
  // The length is compared first; otherwise the subtraction would wrap round for a text shorter
  // than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(StackTrace, FirstFrameIsTheCallerWithFileAndLine) {
  void* frames[32] = {};
  int n = captureInOuter(frames, 32, 0);
  // Inner, outer and the test body make at least three.
  ASSERT_GE(n, 3);

  FrameInfo inner = describeFrame(frames[0]);
  EXPECT_NE(inner.function.find("captureInInner"), std::string::npos) << inner.function;
  EXPECT_TRUE(endsWith(inner.file, "stacktrace_test.cpp")) << inner.file;
  EXPECT_GT(inner.line, 0);
  EXPECT_TRUE(endsWith(inner.module, "platform_tests")) << inner.module;
  EXPECT_NE(inner.moduleOffset, 0u);
  // A return address lies after the call, inside the line's code or just past it.
  EXPECT_GT(inner.lineDisplacement, 0u);
  EXPECT_LT(inner.lineDisplacement, 256u);

  FrameInfo outer = describeFrame(frames[1]);
  EXPECT_NE(outer.function.find("captureInOuter"), std::string::npos) << outer.function;
}

TEST(StackTrace, FunctionNamesAreDemangled) {
  void* frames[4] = {};
  ASSERT_GE(captureInOuter(frames, 4, 0), 1);
  // A mangled name would read "_ZN12_GLOBAL__N_1...".
  EXPECT_EQ(describeFrame(frames[0]).function,
            "(anonymous namespace)::captureInInner(void**, int, int)");
}

TEST(StackTrace, SkipLeavesOutInnerFrames) {
  void* all[32] = {};
  void* skipped[32] = {};
  int n = captureInOuter(all, 32, 0);
  int m = captureInOuter(skipped, 32, 1);
  ASSERT_GE(n, 2);
  // One skipped frame makes the result one shorter, for example 19 after 20. This holds only while
  // the whole stack fits in 32 entries; a deeper one would fill both arrays.
  ASSERT_EQ(m, n - 1);
  EXPECT_NE(describeFrame(skipped[0]).function.find("captureInOuter"), std::string::npos);
}

TEST(StackTrace, CaptureStopsAtTheGivenCount) {
  void* frames[2] = {};
  // The stack is deeper than two, so the count stops at the size of the array.
  EXPECT_EQ(captureInOuter(frames, 2, 0), 2);
  EXPECT_EQ(captureStack(nullptr, 8, 0), 0);
  EXPECT_EQ(captureStack(frames, 0, 0), 0);
}

TEST(StackTrace, UnknownAddressesDescribeAsNothing) {
  FrameInfo none = describeFrame(nullptr);
  EXPECT_TRUE(none.function.empty());
  EXPECT_TRUE(none.module.empty());
  // Address 16 is not null but belongs to no loaded module, so the lookup has to come back empty.
  FrameInfo wild = describeFrame(reinterpret_cast<void*>(uintptr_t(16)));
  EXPECT_TRUE(wild.function.empty());
  EXPECT_EQ(wild.line, 0);
}

TEST(StackTrace, LibraryFunctionsNameTheirModule) {
  // This is the address of the function itself, not a return address from a captured stack, hence
  // describeInstruction and not describeFrame.
  FrameInfo info = platform::os::describeInstruction(reinterpret_cast<void*>(&::getpid));
  EXPECT_NE(info.module.find("libc.so"), std::string::npos) << info.module;
  EXPECT_NE(info.function.find("getpid"), std::string::npos) << info.function;
}

TEST(StackTrace, DemangleKeepsPlainNames) {
  EXPECT_EQ(platform::os::demangleSymbol("main"), "main");
  // The 3 is the length of "foo" and the i stands for an int parameter. A name that is not mangled
  // comes back unchanged, and null gives an empty text.
  EXPECT_EQ(platform::os::demangleSymbol("_Z3fooi"), "foo(int)");
  EXPECT_EQ(platform::os::demangleSymbol(nullptr), "");
}

}  // namespace
