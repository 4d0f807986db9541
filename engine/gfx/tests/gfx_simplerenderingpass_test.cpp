#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "zu/gfx/simplerenderingpass.h"

namespace {

// The subjects' names in the order their draw functions were called.
std::vector<char> gCalls;

void recordCall(zuDrawContext*, const zuDrawItem* item) { gCalls.push_back(*static_cast<char*>(item->subject)); }

// A pass whose list a test may take apart, to see the consistency check.
class OpenPass : public zuSimpleRenderingPass {
public:
  using zuSimpleRenderingPass::activeList_;
  void resize(zuDevice*, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void setRenderSize(zuDevice*, uint32_t, uint32_t) override {}
  // Removes every registration, so the pass may be destroyed.
  void removeAll() {
    while (activeList_) removeDrawItem(activeList_->subject);
  }
};

std::vector<char> walk(OpenPass& pass) {
  gCalls.clear();
  pass.drawRegistrations(nullptr);
  return gCalls;
}

char gSubjects[] = "ABCDEFGH";
char* subject(char name) { return &gSubjects[name - 'A']; }

}  // namespace

TEST(SimpleRenderingPass, WalksNewestFirstAndRemovesBySubject) {
  struct Row {
    const char* what;
    std::string added;     // subjects registered in this order
    std::string removed;   // then removed in this order
    std::vector<char> walked;
  };
  const Row rows[] = {
      {"empty", "", "", {}},
      {"three", "ABC", "", {'C', 'B', 'A'}},
      {"middle removed", "ABC", "B", {'C', 'A'}},
      {"head removed", "ABC", "C", {'B', 'A'}},
      {"tail removed", "ABC", "A", {'C', 'B'}},
      {"all removed", "ABC", "ACB", {}},
      {"twice registered: the newest goes", "ABAC", "A", {'C', 'B', 'A'}},
      {"unknown subject ignored", "AB", "D", {'B', 'A'}},
  };
  for (const Row& row : rows) {
    OpenPass pass;
    for (char c : row.added) pass.addDrawItem(subject(c), &recordCall);
    for (char c : row.removed) pass.removeDrawItem(subject(c));
    EXPECT_EQ(walk(pass), row.walked) << row.what;
    EXPECT_EQ(pass.pool().size(), row.walked.size()) << row.what;
    // The links agree both ways.
    for (zuDrawRegistration* r = pass.activeList(); r; r = r->next) {
      if (r->next) {
        EXPECT_EQ(r->next->previous, r) << row.what;
      }
    }
    if (pass.activeList()) {
      EXPECT_EQ(pass.activeList()->previous, nullptr) << row.what;
    }
    pass.removeAll();
  }
}

TEST(SimpleRenderingPass, NullPairsAndSubjectsAreIgnored) {
  OpenPass pass;
  pass.addDrawItem(nullptr, &recordCall);
  pass.addDrawItem(subject('A'), nullptr);
  EXPECT_EQ(pass.activeList(), nullptr);
  EXPECT_EQ(pass.pool().size(), 0u);
  pass.addDrawItem(subject('A'), &recordCall);
  pass.removeDrawItem(nullptr);
  EXPECT_EQ(walk(pass), std::vector<char>{'A'});
  pass.removeAll();
}

TEST(SimpleRenderingPass, TheRegistrationIsTheDrawnItem) {
  OpenPass pass;
  static const zuDrawItem* seen = nullptr;
  pass.addDrawItem(subject('A'), [](zuDrawContext*, const zuDrawItem* item) { seen = item; });
  pass.drawRegistrations(nullptr);
  EXPECT_EQ(seen, pass.activeList());
  EXPECT_EQ(seen->subject, subject('A'));
  pass.removeAll();
}

TEST(SimpleRenderingPass, The129thRegistrationTakesASecondChunkAndAFreedSlotIsReused) {
  OpenPass pass;
  std::vector<int> subjects(130);
  for (int i = 0; i < 128; ++i) pass.addDrawItem(&subjects[size_t(i)], &recordCall);
  EXPECT_EQ(pass.pool().chunkCount(), 1);
  // Every registration of the first 128 lies in the pass's own chunk.
  pass.addDrawItem(&subjects[128], &recordCall);
  EXPECT_EQ(pass.pool().chunkCount(), 2);
  EXPECT_EQ(pass.pool().idOf(pass.activeList()), 128);

  // A slot freed in the first chunk is the next one taken.
  zuDrawRegistration* fifth = nullptr;
  for (zuDrawRegistration* r = pass.activeList(); r; r = r->next)
    if (r->subject == &subjects[5]) fifth = r;
  ASSERT_NE(fifth, nullptr);
  const int32_t freedId = pass.pool().idOf(fifth);
  EXPECT_LT(freedId, 128);
  pass.removeDrawItem(&subjects[5]);
  pass.addDrawItem(&subjects[129], &recordCall);
  EXPECT_EQ(pass.pool().idOf(pass.activeList()), freedId);
  EXPECT_EQ(pass.pool().chunkCount(), 2);
  EXPECT_EQ(pass.pool().size(), 129u);
  pass.removeAll();
}

TEST(SimpleRenderingPass, AHeadlessRegistrationThatIsNotTheHeadIsReportedAndTheHeadMoves) {
  OpenPass pass;
  pass.addDrawItem(subject('A'), &recordCall);
  pass.addDrawItem(subject('B'), &recordCall);   // list B, A
  zuDrawRegistration* b = pass.activeList();
  zuDrawRegistration* a = b->next;
  a->previous = nullptr;                          // a broken back link
  CapturedLog log;
  pass.removeDrawItem(subject('A'));
  EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> activeList_ == curs"), 1);
  EXPECT_EQ(pass.activeList(), nullptr);         // the head set to A's successor
  EXPECT_EQ(pass.pool().size(), 1u);             // B left the list but not the pool
  b->next = nullptr;
  pass.activeList_ = b;
  pass.removeAll();
}

TEST(SimpleRenderingPass, TerminateExecuteAndDestructionCheckTheList) {
  {
    OpenPass pass;
    ReturningAssertions assertions;
    EXPECT_TRUE(pass.terminate());
    EXPECT_TRUE(assertions.failures.empty());
    pass.execute(nullptr, nullptr);
    EXPECT_EQ(assertions.failures, std::vector<std::string>{"false"});
  }
  ReturningAssertions assertions;
  {
    OpenPass pass;
    pass.addDrawItem(subject('A'), &recordCall);
    EXPECT_TRUE(pass.terminate());
    EXPECT_EQ(assertions.failures, std::vector<std::string>{"!activeList_"});
    assertions.failures.clear();
  }
  // Destroyed with a registration: the list's check, then the pool's leak report.
  ASSERT_EQ(assertions.failures.size(), 2u);
  EXPECT_EQ(assertions.failures[0], "!activeList_");
  EXPECT_EQ(assertions.failures[1], "<zuPool> memleak detected. (1 items)");
}
