// Key-frame tracks: ordered insertion, the window and blend factor of an evaluation (with and
// without loops, the wrap region after a loop's last key included), set payloads copied by value,
// and evaluations of float and pointer tracks that allocate nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/script/scenario_command.h"
#include "game/timeline/adv_key_track.h"
#include "zu/foundation/memory.h"

namespace brisk::game {
namespace {

// Scene commands A to F stand for the keys' payloads; the window is written as four letters, '-'
// for an empty slot.
ScenarioCommand commands[6];

// 'A' maps to commands[0] and 'F' to commands[5]. Other letters would index outside the array, so
// rows keep to A to F and '-'.
ScenarioCommand* command(char name) { return name == '-' ? nullptr : &commands[name - 'A']; }

// Matches by address, not by content, so a payload counts as the same only when it points into
// commands. A null pointer, or one from elsewhere, reads as '-'.
char letter(const ScenarioCommand* payload) {
  for (int i = 0; i < 6; ++i) {
    if (payload == &commands[i]) return static_cast<char>('A' + i);
  }
  return '-';
}

// The letters run in playing order, so "-AB-" is a blend from A to B with no key on either side.
std::string letters(const AdvKeyWindow<ScenarioCommand*>& window) {
  return {letter(window.beforePrevious), letter(window.previous), letter(window.next), letter(window.afterNext)};
}

struct KeyRow {
  int32_t tick;
  int32_t span;
  bool loop;
  char payload;
};

// Keys go in one by one in the order given, so the track can differ from its list: a later
// insertion may replace or shift an earlier key.
AdvKeyTrack<ScenarioCommand*> trackOf(const std::vector<KeyRow>& keys) {
  AdvKeyTrack<ScenarioCommand*> track;
  for (const KeyRow& k : keys) track.insertKey(k.tick, k.span, k.loop, command(k.payload));
  return track;
}

// Writes tick/span, an L for a looping key, then the payload letter. Each key ends in a space, the
// last one too, so expected strings need that trailing space.
std::string dump(const AdvKeyTrack<ScenarioCommand*>& track) {
  std::string text;
  for (const auto& k : track.keys()) {
    text += std::to_string(k.tick) + "/" + std::to_string(k.span) + (k.loop ? "L" : "") + letter(k.payload) + " ";
  }
  return text;
}

// Two keys, the second with a transition of 400 ms.
const std::vector<KeyRow> kSpan400{{0, 0, false, 'A'}, {1000, 400, false, 'B'}};
// Without a transition of its own, B blends over the whole gap since A: tick 250 of 1000 gives
// 0.25.
const std::vector<KeyRow> kSpan0{{0, 0, false, 'A'}, {1000, 0, false, 'B'}};
// B moved onto A's tick by C's insertion (its span of 1 drops to 0).
const std::vector<KeyRow> kEqualTicks{{999, 0, false, 'A'}, {1000, 1, false, 'B'}, {1000, 0, false, 'C'}};
// A before the loop, B and C looping, C with a transition of 500 ms.
const std::vector<KeyRow> kLoop{{1000, 0, false, 'A'}, {2000, 0, true, 'B'}, {3000, 500, true, 'C'}};
// The loop marks on A and B have no effect on evaluation here, because the last key lacks one:
// past C the track just holds C.
const std::vector<KeyRow> kLastNotLooping{{1000, 0, true, 'A'}, {2000, 0, true, 'B'}, {3000, 0, false, 'C'}};
// With no key before the loop, the resume key is the first key, B. That is why afterNext is B in
// these rows and C in those of kLoop.
const std::vector<KeyRow> kAllLooping{{2000, 0, true, 'B'}, {3000, 500, true, 'C'}};
const std::vector<KeyRow> kLoopSpan0{{1000, 0, false, 'A'}, {2000, 0, true, 'B'}, {3000, 0, true, 'C'}};

TEST(AdvKeyTrack, EvaluationWindowFactorAndLoopCount) {
  struct Row {
    const char* name;
    std::vector<KeyRow> keys;
    int32_t t, loopEnd, loopStart;
    const char* window;
    float factor;
    int32_t loopCount;  // -1: left as it was (the track does not loop at t)
  };
  // A pass lasts loopEnd + 1 - loopStart ticks. For kLoop at 6600 that is 3999 + 1 - 2000 = 2000,
  // and 6600 - 2000 = 4600 makes two passes and 600 over, so tick 2600. C's transition runs from
  // 2500 to 3000, hence (2600 - 2500) / 500 = 0.2. With loopEnd below loopStart the expected count
  // grows by one a tick from the first loop key: 2750 - 2000 = 750.
  const std::vector<Row> rows{
      {"empty track", {}, 500, 0, 0, "----", 1.0f, -1},
      {"one key, before it", {{100, 300, false, 'A'}}, -100, 0, 0, "-AA-", 1.0f, -1},
      {"one key, long after it", {{100, 300, false, 'A'}}, 5000, 0, 0, "-AA-", 1.0f, -1},
      {"before the first key", kSpan400, -50, 0, 0, "-AB-", 0.0f, -1},
      {"span 400 not begun", kSpan400, 600, 0, 0, "-AB-", 0.0f, -1},
      {"span 400 half way", kSpan400, 800, 0, 0, "-AB-", 0.5f, -1},
      {"span 400 at its key", kSpan400, 1000, 0, 0, "-AB-", 1.0f, -1},
      {"past the last key", kSpan400, 1500, 0, 0, "ABB-", 1.0f, -1},
      {"span 0 blends over the gap", kSpan0, 500, 0, 0, "-AB-", 0.5f, -1},
      {"span 0 a quarter of the gap", kSpan0, 250, 0, 0, "-AB-", 0.25f, -1},
      {"next at the previous key's tick", kEqualTicks, 999, 0, 0, "-ABC", 1.0f, -1},
      {"next at the previous key's tick, before both", kEqualTicks, 0, 0, 0, "-ABC", 1.0f, -1},
      {"loop: the example", kLoop, 6600, 3999, 2000, "CBCC", 0.2f, 2},
      {"loop: before the first loop key plays as without", kLoop, 1500, 3999, 2000, "-ABC", 0.5f, -1},
      {"loop: a key without span switches at once", kLoopSpan0, 6600, 3999, 2000, "CBCC", 0.0f, 2},
      {"wrap region: the seam's transition not begun", kLoop, 5500, 3999, 2000, "CBCC", 0.0f, 1},
      {"wrap region: half way to the seam", kLoop, 5750, 3999, 2000, "CBCC", 0.5f, 1},
      {"wrap region: just before the seam", kLoop, 3999, 3999, 2000, "CBCC", 0.998f, 0},
      {"after the seam the resume key is shown", kLoop, 4000, 3999, 2000, "BCBC", 0.0f, 1},
      {"wrap region of a key without span", kLoopSpan0, 3600, 3999, 2000, "CBCC", 0.0f, 0},
      {"last key without the loop mark never loops", kLastNotLooping, 6600, 3999, 1000, "BCC-", 1.0f, -1},
      {"loopEnd below loopStart: every tick wraps to loopStart", kAllLooping, 2750, 1000, 2750, "CBCB", 0.5f, 750},
      {"loopEnd below loopStart, much later", kAllLooping, 9000, 1000, 2750, "CBCB", 0.5f, 7000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto track = trackOf(row.keys);
    AdvKeyWindow<ScenarioCommand*> window;
    // F is in none of the rows, so a slot that evaluate leaves unwritten shows up as 'F' and
    // cannot pass for an empty one.
    window.beforePrevious = window.previous = window.next = window.afterNext = &commands[5];
    int32_t loopCount = -1;
    const float factor = track.evaluate(row.t, row.loopEnd, row.loopStart, window, &loopCount);
    EXPECT_EQ(letters(window), row.window);
    EXPECT_FLOAT_EQ(factor, row.factor);
    EXPECT_EQ(loopCount, row.loopCount);
    // The count is optional.
    AdvKeyWindow<ScenarioCommand*> again;
    // Evaluating again with a fresh window must give the same factor, so the result may depend
    // neither on the window's old contents nor on the earlier call.
    EXPECT_FLOAT_EQ(track.evaluate(row.t, row.loopEnd, row.loopStart, again), factor);
  }
}

TEST(AdvKeyTrack, InsertionKeepsTickOrderAndShiftsKeysWithATransition) {
  struct Row {
    const char* name;
    std::vector<KeyRow> inserts;
    const char* keys;
  };
  // Moving a key to tick - 1 and cutting its span by one keeps the start of its transition: 1000 -
  // 300 and 999 - 299 are both 700. A shifted key does not push the key already at its new tick,
  // so the two share it in order of insertion.
  const std::vector<Row> rows{
      {"in tick order whatever the order of insertion",
       {{1500, 0, false, 'C'}, {500, 0, false, 'A'}, {1000, 0, true, 'B'}},
       "500/0A 1000/0LB 1500/0C "},
      {"a key without span at the tick is replaced", {{1000, 0, false, 'A'}, {1000, 200, false, 'B'}}, "1000/200B "},
      {"every key without span at the tick goes",
       {{999, 0, false, 'A'}, {1000, 1, false, 'B'}, {1000, 0, false, 'C'}, {999, 0, false, 'D'}},
       "999/0D 1000/0C "},
      {"a key with span 300 moves to tick - 1 with span 299",
       {{1000, 300, false, 'A'}, {1000, 0, false, 'B'}},
       "999/299A 1000/0B "},
      {"a moved key can come to share its predecessor's tick",
       {{1000, 300, false, 'A'}, {1000, 200, false, 'B'}, {1000, 0, false, 'C'}},
       "999/299A 999/199B 1000/0C "},
      {"a null payload is a key", {{0, 0, false, 'A'}, {500, 0, false, '-'}}, "0/0A 500/0- "},
      {"the lowest tick cannot move: the key goes when its span runs out",
       {{INT32_MIN, 2, false, 'A'}, {INT32_MIN, 0, false, 'B'}},
       "-2147483648/0B "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dump(trackOf(row.inserts)), row.keys);
  }
}

TEST(AdvKeyTrack, LoopPositions) {
  struct Row {
    const char* name;
    std::vector<KeyRow> keys;
    size_t first, last, resume;
  };
  // Any number above the real positions will do; the rows use at most three keys.
  constexpr size_t kEnd = 99;  // the track's end position
  const std::vector<Row> rows{
      {"no loop key", {{0, 0, false, 'A'}, {1000, 0, false, 'B'}}, kEnd, kEnd, kEnd},
      {"every key loops: the first", {{0, 0, true, 'A'}, {1000, 0, true, 'B'}, {2000, 0, true, 'C'}}, 0, 2, 0},
      {"a single loop key", {{0, 0, false, 'A'}, {1000, 0, true, 'B'}}, 1, 1, 1},
      {"looping tail: the key after the first loop key", kLoop, 1, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto track = trackOf(row.keys);
    // Turns the track's own end position into kEnd, so the rows need not know its value.
    auto position = [&](size_t p) { return p == track.endPos() ? kEnd : p; };
    EXPECT_EQ(position(track.firstLoopKey()), row.first);
    EXPECT_EQ(position(track.lastLoopKey()), row.last);
    EXPECT_EQ(position(track.loopResumeKey()), row.resume);
  }
  // A, B and C sit at positions 0, 1 and 2. C is both the last key and the resume key, so
  // nextKey(2) returns its own argument. The end position maps to itself in both directions.
  const auto track = trackOf(kLoop);
  EXPECT_EQ(track.nextKey(2), 2u) << "after the last key comes the resume key";
  EXPECT_EQ(track.prevKey(1), 2u) << "before the first loop key comes the last key";
  EXPECT_EQ(track.prevKey(0), 2u) << "and before the front key";
  EXPECT_EQ(track.nextKey(track.endPos()), track.endPos());
  EXPECT_EQ(track.prevKey(track.endPos()), track.endPos());
}

TEST(AdvKeyTrack, SetPayloadsAreCopiedIntoKeysAndWindows) {
  AdvCommandSet animations{&commands[0], &commands[1]};
  AdvKeyTrack<AdvCommandSet> track;
  // An empty key is still a key: it fills the previous slot with an empty set, whereas
  // beforePrevious and afterNext are empty for want of a key.
  track.insertEmptyKey(0, 0, false);
  track.insertKey(1000, 400, false, animations);
  animations.insert(&commands[2]);
  EXPECT_EQ(track[1].payload.size(), 2u) << "the key holds its own copy";

  AdvKeyWindow<AdvCommandSet> window;
  // The outer slots start out filled, so finding them empty afterwards proves that evaluate
  // cleared them.
  window.beforePrevious = window.afterNext = {&commands[3]};
  // B's transition begins at 1000 - 400 = 600, so tick 800 is (800 - 600) / 400 = 0.5. The loop
  // bounds of 0 do not matter, as no key loops.
  EXPECT_FLOAT_EQ(track.evaluate(800, 0, 0, window), 0.5f);
  EXPECT_TRUE(window.beforePrevious.empty()) << "a slot without a key is an empty set";
  EXPECT_TRUE(window.previous.empty());
  EXPECT_EQ(window.next, (AdvCommandSet{&commands[0], &commands[1]}));
  EXPECT_TRUE(window.afterNext.empty());
  window.next.clear();
  EXPECT_EQ(track[1].payload.size(), 2u) << "the window holds copies";
}

TEST(AdvKeyTrack, FloatTrackSlotsWithoutKeyAreZero) {
  AdvKeyTrack<float> blend;
  blend.insertKey(0, 0, false, 0.25f);
  blend.insertKey(1000, 500, false, 0.75f);
  AdvKeyWindow<float> window{9.0f, 9.0f, 9.0f, 9.0f};
  // The result is the blend factor, (750 - 500) / 500, and not the blended value, which happens to
  // be 0.5 here as well.
  EXPECT_FLOAT_EQ(blend.evaluate(750, 0, 0, window), 0.5f);
  EXPECT_FLOAT_EQ(window.beforePrevious, 0.0f);
  EXPECT_FLOAT_EQ(window.previous, 0.25f);
  EXPECT_FLOAT_EQ(window.next, 0.75f);
  EXPECT_FLOAT_EQ(window.afterNext, 0.0f);
}

// Engine allocations made on this thread while the counter lives.
std::atomic<int> sAllocations{0};
// Not atomic, so it has to be set before the hook that reads it is installed.
std::thread::id sCountedThread;

TEST(AdvKeyTrack, FloatAndPointerEvaluationsAllocateNothing) {
  // Both tracks are built before counting starts, since inserting keys may allocate.
  AdvKeyTrack<ScenarioCommand*> commandsTrack = trackOf(kLoop);
  AdvKeyTrack<float> blend;
  // Twenty keys from 0 to 19000, looping from 5000 on, each worth its tick in seconds.
  for (int32_t tick = 0; tick < 20000; tick += 1000) blend.insertKey(tick, 300, tick >= 5000, tick * 0.001f);
  AdvKeyWindow<ScenarioCommand*> commandWindow;
  AdvKeyWindow<float> blendWindow;
  int32_t loopCount = 0;

  sAllocations = 0;
  sCountedThread = std::this_thread::get_id();
  // The lambda captures nothing; the counter and the thread id it needs live at namespace scope.
  zuMemoryProvider::setAllocationHook([](zuMemoryHeap*, void*, int32_t delta) {
    // Releases, with a negative delta, and the work of other threads are left out of the count.
    if (delta > 0 && std::this_thread::get_id() == sCountedThread) ++sAllocations;
  });
  float sum = 0.0f;
  // The range starts before the first key and runs through many passes of the 2000-tick command
  // loop and into the third pass of the 15000-tick float loop, so the plain, looping and wrap
  // paths are all run.
  for (int32_t t = -100; t < 40000; t += 7) {
    sum += commandsTrack.evaluate(t, 3999, 2000, commandWindow, &loopCount);
    sum += blend.evaluate(t, 19999, 5000, blendWindow, &loopCount);
  }
  // The hook is taken out before the checks, so that it does not outlive the test and count later
  // allocations.
  zuMemoryProvider::setAllocationHook(nullptr);
  EXPECT_EQ(sAllocations.load(), 0);
  // Shows that the evaluations gave real factors, as a loop that produced only zeros would also
  // allocate nothing.
  EXPECT_GT(sum, 0.0f);
}

}  // namespace
}  // namespace brisk::game
