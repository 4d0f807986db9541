#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/tests/returning_assertions.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/pool.h"

namespace {

struct Entry {
  int32_t a = -1;
  int32_t b = -1;
  int64_t c = -1;
};
static_assert(sizeof(Entry) == 16);

using SmallPool = zuPool<Entry, 16>;

TEST(Pool, SeventeenthItemOpensChunkOneWithId16) {
  SmallPool pool;
  std::vector<Entry*> items;
  for (int i = 0; i < 17; ++i) items.push_back(pool.allocate());
  for (int i = 0; i < 17; ++i) EXPECT_EQ(pool.idOf(items[i]), i);
  EXPECT_EQ(pool.chunkCount(), 2);
  EXPECT_EQ(pool.size(), 17u);
  EXPECT_EQ(pool.find(16), items[16]);
  EXPECT_EQ(items[16]->a, -1);  // value-initialised
  for (Entry* e : items) pool.free(e);
}

TEST(Pool, FreedIdIsReused) {
  SmallPool pool;
  std::vector<Entry*> items;
  for (int i = 0; i < 5; ++i) items.push_back(pool.allocate());
  pool.free(items[3]);
  Entry* again = pool.allocate();
  EXPECT_EQ(again, items[3]);
  EXPECT_EQ(pool.idOf(again), 3);
  for (Entry* e : items) pool.free(e);
}

TEST(Pool, NewChunksGoRightAfterTheEmbeddedOne) {
  SmallPool pool;
  std::vector<Entry*> items;
  for (int i = 0; i < 48; ++i) items.push_back(pool.allocate());  // chunks 0, 1, 2
  pool.free(items[20]);  // chunk 1
  pool.free(items[40]);  // chunk 2, searched before chunk 1
  EXPECT_EQ(pool.idOf(pool.allocate()), 40);
  EXPECT_EQ(pool.idOf(pool.allocate()), 20);
  pool.reset();
  EXPECT_EQ(pool.size(), 0u);
  EXPECT_EQ(pool.chunkCount(), 1);
  EXPECT_EQ(pool.idOf(pool.allocate()), 0);
  pool.reset();
}

struct LookupCase {
  int32_t id;
  bool found;
};

class PoolFind : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PoolFind, FindsOnlyIdsOfExistingChunks) {
  SmallPool pool;
  std::vector<Entry*> items;
  for (int i = 0; i < 20; ++i) items.push_back(pool.allocate());
  EXPECT_EQ(pool.find(GetParam().id) != nullptr, GetParam().found);
  for (Entry* e : items) pool.free(e);
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolFind,
                         ::testing::Values(LookupCase{-1, false}, LookupCase{0, true}, LookupCase{15, true},
                                           LookupCase{31, true}, LookupCase{32, false},
                                           LookupCase{1000, false}));

TEST(Pool, ValidationRejectsFreedAndForeignPointers) {
  SmallPool pool;
  Entry* a = pool.allocate();
  Entry* b = pool.allocate();
  Entry outside;
  EXPECT_TRUE(pool.checkValidation(a));
  pool.free(a);
  EXPECT_FALSE(pool.checkValidation(a));
  EXPECT_TRUE(pool.checkValidation(b));
  EXPECT_FALSE(pool.checkValidation(&outside));
  EXPECT_EQ(pool.idOf(&outside), -1);
  pool.free(b);
}

TEST(Pool, VisitsUsedItemsInIdOrder) {
  SmallPool pool;
  std::vector<Entry*> items;
  for (int i = 0; i < 40; ++i) items.push_back(pool.allocate());
  for (int i = 0; i < 40; ++i) {
    if (i % 7 != 0) pool.free(items[i]);
  }
  std::vector<int32_t> ids;
  pool.forEachUsed([&](int32_t id, Entry* item) {
    EXPECT_EQ(item, items[id]);
    ids.push_back(id);
  });
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 7, 14, 21, 28, 35}));
  pool.reset();
}

TEST(Pool, DestroyedWithALiveItemRaisesTheLeakAssertion) {
  ReturningAssertions assertions;
  {
    SmallPool pool;
    pool.allocate();
  }
  ASSERT_EQ(assertions.failures.size(), 1u);
  EXPECT_NE(assertions.failures[0].find("<zuPool> memleak detected."), std::string::npos);
}

TEST(Pool, ForeignFreeIsRefused) {
  ReturningAssertions assertions;
  SmallPool pool;
  Entry outside;
  pool.free(&outside);
  EXPECT_EQ(assertions.failures.size(), 1u);
  EXPECT_EQ(pool.size(), 0u);
}

}  // namespace
