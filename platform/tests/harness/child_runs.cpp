// Linked into every test binary. Tests that start this binary again with a filter of their own (a
// child process under a narrowed processor set, a program run killed half-way) expect the child to
// run exactly the tests they name. Once the binary has taken its own share of a sharded run
// (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX), the variables would split the child's few tests among the
// shards as well and leave most children with none, so they are cleared before the first test.

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ChildRunsTakeTheirWholeFilter : public ::testing::Environment {
public:
  // Runs after the binary has chosen its tests, so its own share of the shards stays as it was.
  void SetUp() override {
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
};

[[maybe_unused]] ::testing::Environment* const childRuns =
    ::testing::AddGlobalTestEnvironment(new ChildRunsTakeTheirWholeFilter);

}  // namespace
