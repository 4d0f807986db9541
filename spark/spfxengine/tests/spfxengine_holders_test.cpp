// The data and instance registries and the loader under them, against a kit table that records
// every call: entry states, instance sets through play, stop and release, the order in which an
// instance's state reaches the kit, and the listeners' answers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "spark/spfxengine/src/engine/data_holder.h"
#include "spark/spfxengine/src/engine/holder_listeners.h"
#include "spark/spfxengine/src/engine/instance_holder.h"
#include "spark/spfxengine/src/engine/resource_loader.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "spark/spfxengine/tests/spfxengine_recording_kit.h"

namespace {

using spfxengine_test::recordingKit;
using HoldersSet = SPFXEngine::InstanceHolder::Set;
using HoldersInstances = SPFXEngine::InstanceHolder;
using HoldersData = SPFXEngine::DataHolder;

// The kit table answers a load from nextData, so these bytes need not form a real effect; the
// first test compares them with what arrived at the table.
const uint8_t kHoldersEffectBytes[] = {'v', 'f', 'x', 'b', 1, 2, 3, 4};
const uint8_t kHoldersTextureBytes[] = {'D', 'D', 'S', ' ', 9, 9};

// Brings up the allocator, the loader, the data registry and the instance registry in that order
// and takes them down in reverse, because instances hold references on data entries and entries
// may have requests waiting in the loader. Emptying the kit record first makes the handles start
// over in each test: 0x10 for the first data and 0x100000001 for the first instance.
class SpfxHolders : public ::testing::Test {
protected:
  void SetUp() override {
    recordingKit() = {};
    sprite_particles::MemoryRecord memory;
    memory.allocate = spfxHostAllocate;
    memory.release = spfxHostRelease;
    ASSERT_TRUE(sprite_particles::setUpAllocator(memory));
    const SPFXEngine::KitCalls& kit = spfxengine_test::recordingKitCalls();
    ASSERT_TRUE(SPFXEngine::ResourceLoader::initialise());
    ASSERT_TRUE(HoldersData::initialise(kit));
    ASSERT_TRUE(HoldersInstances::initialise(kit));
  }
  void TearDown() override {
    HoldersInstances::teardown();
    HoldersData::teardown();
    SPFXEngine::ResourceLoader::teardown();
    // Read after the registries are down and before the allocator goes: an entry, instance or
    // listener that a test forgot shows here as a block still in use.
    EXPECT_EQ(sprite_particles::allocatorUsage().blocksInUse, 0u);
    sprite_particles::releaseAllocator();
    // The callbacks are shared by the whole process; left in place, a probe set by one test would
    // answer in the next.
    SPFXEngine::listenerCallbacks() = {};
  }

  // Each successful call gives the caller one reference, which the test returns through
  // HoldersData::release unless it leaves the entry to a teardown.
  void* load(const char* name) {
    return HoldersData::load(name, kHoldersEffectBytes, sizeof kHoldersEffectBytes, false, "texture",
                             kHoldersTextureBytes, sizeof kHoldersTextureBytes, false, __FILE__, __LINE__,
                             "holders test data");
  }
  HoldersInstances::Instance* create(void* data) {
    return HoldersInstances::create(data, nullptr, nullptr, __FILE__, __LINE__, "holders test");
  }
  // One frame: the registries' passes as the wrapper's update runs them; the kit's lines of it.
  std::vector<std::string> frame() {
    // Throws away what was recorded since the last take, so the result holds only the lines caused
    // by the two passes. Instances go first: one destroyed there gives back its data reference
    // before cleanup looks for dead entries.
    recordingKit().take();
    HoldersInstances::update();
    HoldersData::cleanup();
    return recordingKit().take();
  }
};

TEST_F(SpfxHolders, LoadingOneNameTwiceSharesOneEntryUntilTheSecondReleaseAndTheNextUpdate) {
  void* first = load("fx/a.vfxb");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(HoldersData::stateOf(first), HoldersData::kLoaded);
  // Other bytes under the same name: the existing entry comes back with one more reference and the
  // new bytes are ignored, as the kit's last effect bytes below still show the first set.
  void* second = HoldersData::load("fx/a.vfxb", "other", 5, false, nullptr, nullptr, 0, false, __FILE__, __LINE__, "x");
  EXPECT_EQ(second, first);
  EXPECT_EQ(HoldersData::entryOf(first)->referenceCount(), 2);
  EXPECT_EQ(HoldersData::entryCount(), 1u);
  EXPECT_EQ(recordingKit().lastEffectBytes,
            std::vector<uint8_t>(std::begin(kHoldersEffectBytes), std::end(kHoldersEffectBytes)));

  // Release returns the references that are left. With 1 left the entry stays, and the frame has
  // nothing to tell the kit.
  EXPECT_EQ(HoldersData::release(first), 1);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(HoldersData::release(first), 0);
  // Out of the name map at once, destroyed with its kit data at the next update.
  EXPECT_EQ(HoldersData::find("fx/a.vfxb"), nullptr);
  // Between the last release and the next cleanup the handle can still be asked and answers
  // failed; after the frame below it is no longer valid.
  EXPECT_EQ(HoldersData::stateOf(first), HoldersData::kFailed);
  EXPECT_EQ(HoldersData::entryCount(), 1u);
  // The recorded lines print handles in hex without a prefix, so kit data 0x10 reads as
  // "releaseData 10".
  EXPECT_EQ(frame(), std::vector<std::string>{"releaseData 10"});
  EXPECT_EQ(HoldersData::entryCount(), 0u);
}

TEST_F(SpfxHolders, EntryStatesFollowTheLoadAndTheKitsAnswer) {
  // Created: before a load starts, an entry is state 0 under the name "empty"; released, it is dead.
  HoldersData::Entry* bare =
      SPFXEngine::createObject<HoldersData::Entry>(SPFX_TAG("holders test entry"), spfxengine_test::recordingKitCalls());
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(HoldersData::stateOf(bare->handle()), HoldersData::kCreated);
  EXPECT_EQ(bare->record().name, "empty");
  // A new entry starts with one reference, so this single release brings it to 0 and puts it among
  // the dead, where it still counts as an entry until frame() destroys it.
  EXPECT_EQ(HoldersData::release(bare->handle()), 0);
  EXPECT_EQ(HoldersData::stateOf(bare->handle()), HoldersData::kFailed);
  EXPECT_EQ(HoldersData::deadCount(), 1u);
  frame();
  EXPECT_EQ(HoldersData::entryCount(), 0u);

  struct Case {
    const char* what;
    bool held;
    uint64_t kitData;
    int32_t state;
  } cases[] = {
      {"loading while the loader holds the request", true, 0x10, HoldersData::kLoading},
      {"loaded when the kit makes the data", false, 0x10, HoldersData::kLoaded},
      {"failed when the kit refuses the images", false, 0, HoldersData::kFailed},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recordingKit().nextData = c.kitData;
    // The hold has to be set before the load. With it off, the load has settled by the time the
    // call returns, so the state can be checked without running a frame.
    SPFXEngine::ResourceLoader::holdForTesting(c.held);
    std::string name = "state" + std::to_string(n++);
    void* data = load(name.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(HoldersData::stateOf(data), c.state);
    SPFXEngine::ResourceLoader::holdForTesting(false);
    HoldersData::release(data);
  }
  // An entry released while its load waits: the request is cancelled and the kit never sees it.
  recordingKit().take();
  SPFXEngine::ResourceLoader::holdForTesting(true);
  void* data = load("never made");
  HoldersData::release(data);
  SPFXEngine::ResourceLoader::holdForTesting(false);
  EXPECT_EQ(HoldersData::stateOf(data), HoldersData::kFailed);
  EXPECT_TRUE(recordingKit().take().empty());
}

TEST_F(SpfxHolders, NoEntryWithoutBytesAndTeardownDestroysEntriesStillHeld) {
  // Null bytes with a length of 8 and real bytes with a length of 0 are both refused before an
  // entry is made, so the count stays at 0.
  EXPECT_EQ(HoldersData::load("empty", nullptr, 8, false, nullptr, nullptr, 0, false, __FILE__, __LINE__, "x"),
            nullptr);
  EXPECT_EQ(
      HoldersData::load("empty", kHoldersEffectBytes, 0, false, nullptr, nullptr, 0, false, __FILE__, __LINE__, "x"),
      nullptr);
  EXPECT_EQ(HoldersData::entryCount(), 0u);
  void* data = load("held");
  // Two references are now out, one from the load and one taken here. The teardown destroys the
  // entry regardless and releases its kit data once, not once per reference.
  HoldersData::entryOf(data)->addReference();
  recordingKit().take();
  HoldersData::teardown();
  EXPECT_EQ(recordingKit().take(), std::vector<std::string>{"releaseData 10"});
  // The registry is brought up again because the fixture's TearDown will tear it down once more.
  ASSERT_TRUE(HoldersData::initialise(spfxengine_test::recordingKitCalls()));
}

TEST_F(SpfxHolders, PlayStopReleaseCycleMovesTheInstanceThroughTheSets) {
  void* data = load("cycle");
  HoldersInstances::Instance* instance = create(data);
  ASSERT_NE(instance, nullptr);
  // One reference belongs to the test's load and one to the instance; the second has gone back
  // once the frame that destroys the instance is over.
  EXPECT_EQ(HoldersData::entryOf(data)->referenceCount(), 2);
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Idle);
  EXPECT_EQ(instance->life, HoldersInstances::kAlive);

  // The last row holds the translation, so the recorded transform line shows 4 5 6, followed by
  // the three flags 1 0 1 run together.
  float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  HoldersInstances::setTransform(instance, moved, 1, 0, 1);
  HoldersInstances::setRange(instance, 0, 3);
  HoldersInstances::setGroup(instance, 5);  // reaches the kit at once as well
  HoldersInstances::setHidden(instance, 2, false);
  HoldersInstances::play(instance, 1.5f, 2);
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Active);
  // The kit has not heard of the play yet, so this 1 comes from the pending request. After the
  // frame the answer follows the kit's own playing flag, as the two settings of it below show.
  EXPECT_EQ(HoldersInstances::state(instance), 1);
  // The order matters and is compared line by line: transform, color, parameters, start byte and
  // range reach the kit before start and play, so the effect begins with them in place; the slot
  // lines and the hidden mask follow. A play also sends values the test never set, such as the
  // color 1 1 1 1. The group appears once because frame() threw away the line that setGroup caused
  // directly. Hiding slot 2 gives the mask 1 << 2 = 4.
  std::vector<std::string> expected = {
      "group 100000001 5",        "transform 100000001 4 5 6 101", "color 100000001 1 1 1 1",
      "parameter 100000001 0 0",  "parameter 100000001 1 0",       "parameter 100000001 2 1",
      "parameter 100000001 3 1",  "startByte 100000001 0",         "range 100000001 0 3",
      "start 100000001 0",        "play 100000001 1.5 2",          "slotSwitch 100000001 0 1",
      "slotSwitch 100000001 1 1", "slotSwitch 100000001 2 1",      "slotSwitch 100000001 3 1",
      "slotSwitch 100000001 4 1", "slotSwitch 100000001 5 1",      "slotSwitch 100000001 6 1",
      "slotSwitch 100000001 7 1", "slotValue 100000001 -1",        "hiddenMask 100000001 4",
  };
  EXPECT_EQ(frame(), expected);
  recordingKit().playing = true;
  EXPECT_EQ(HoldersInstances::state(instance), 1);
  recordingKit().playing = false;
  EXPECT_EQ(HoldersInstances::state(instance), 0);
  // State that has been sent is no longer dirty, so a frame without changes makes no kit calls.
  EXPECT_TRUE(frame().empty());

  HoldersInstances::stop(instance);
  EXPECT_EQ(HoldersInstances::state(instance), 0);
  EXPECT_EQ(frame(), std::vector<std::string>{"stop 100000001"});
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Idle);

  HoldersInstances::release(instance);
  // A release outside an update only marks the instance; it keeps its set until the next frame
  // destroys it.
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Idle);
  EXPECT_EQ(frame(), std::vector<std::string>{"destroyInstance 100000001"});
  EXPECT_EQ(HoldersInstances::liveCount(), 0u);
  EXPECT_EQ(HoldersData::entryOf(data)->referenceCount(), 1);
  HoldersData::release(data);
}

TEST_F(SpfxHolders, AnInstanceOnFailedDataIsDeadAtOnce) {
  // A data handle of 0 is the kit's refusal. The entry has already settled as failed when the
  // instance is created, so the instance is dead from the start instead of waiting.
  recordingKit().nextData = 0;
  void* data = load("refused");
  ASSERT_EQ(HoldersData::stateOf(data), HoldersData::kFailed);
  HoldersInstances::Instance* instance = create(data);
  EXPECT_EQ(instance->life, HoldersInstances::kDead);
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Idle);
  HoldersInstances::play(instance, 1.0f, 0);
  // A play on a dead instance is dropped, not stored; a stored request would make state() report 1
  // for an effect that can never play.
  EXPECT_EQ(instance->request, HoldersInstances::kNoRequest);
  EXPECT_EQ(HoldersInstances::state(instance), 0);
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Idle);
  HoldersInstances::release(instance);
  frame();
  HoldersData::release(data);
}

TEST_F(SpfxHolders, AnInstanceWaitingOnLoadingDataPlaysInTheFrameItMaterialises) {
  SPFXEngine::ResourceLoader::holdForTesting(true);
  void* data = load("slow");
  HoldersInstances::Instance* instance = create(data);
  // The data is still loading, so there is no kit instance yet and the instance is parked among
  // the waiting ones.
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Waiting);
  HoldersInstances::play(instance, 1.0f, 0);
  // The stored request alone gives 1 here; the kit has nothing to ask about until the data
  // settles.
  EXPECT_EQ(HoldersInstances::state(instance), 1);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Waiting);

  SPFXEngine::ResourceLoader::holdForTesting(false);
  std::vector<std::string> lines = frame();
  ASSERT_GE(lines.size(), 2u);
  // The create line has to come first because the later ones need the handle it returns. The
  // stored play follows in the same frame, so the wait for the data costs no further frame.
  EXPECT_EQ(lines.front(), "createInstance 10 -> 100000001");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "play 100000001 1 0"), lines.end());
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Active);
  HoldersInstances::release(instance);
  frame();
  HoldersData::release(data);
}

TEST_F(SpfxHolders, StopAfterPlayInOneFrameWinsAndEndsIdle) {
  void* data = load("stopwins");
  HoldersInstances::Instance* instance = create(data);
  HoldersInstances::play(instance, 1.0f, 0);
  HoldersInstances::sendEvent(instance, 3);
  HoldersInstances::stop(instance);
  // One request is kept per instance, so the stop replaces the play, and the event sent between
  // them does not reach the kit either.
  EXPECT_EQ(frame(), std::vector<std::string>{"stop 100000001"});
  EXPECT_EQ(HoldersInstances::setOf(instance), HoldersSet::Idle);
  // A stop waiting for data that has not settled replaces the play too: the instance comes idle.
  SPFXEngine::ResourceLoader::holdForTesting(true);
  void* slow = load("stopwins slow");
  HoldersInstances::Instance* waiting = create(slow);
  HoldersInstances::play(waiting, 1.0f, 0);
  HoldersInstances::stop(waiting);
  SPFXEngine::ResourceLoader::holdForTesting(false);
  // The handles count on from the first pair, giving data 0x11 and instance 0x100000002. No stop
  // line follows the creation, since a kit instance just made has nothing to stop.
  EXPECT_EQ(frame(), std::vector<std::string>{"createInstance 11 -> 100000002"});
  EXPECT_EQ(HoldersInstances::setOf(waiting), HoldersSet::Idle);
  HoldersInstances::release(instance);
  HoldersInstances::release(waiting);
  frame();
  HoldersData::release(data);
  HoldersData::release(slow);
}

// A play drops the events sent before it, for an idle instance and for one already playing: none of
// them reaches the kit; an event sent after the play does.
TEST_F(SpfxHolders, PlayDropsTheEventsQueuedBeforeIt) {
  void* data = load("events");
  HoldersInstances::Instance* instance = create(data);
  // Keeps only the lines that begin with "event ", because a play also sends the instance's whole
  // starting state. Calling rfind with position 0 tests the beginning of the line alone.
  auto events = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.rfind("event ", 0) == 0) out.push_back(line);
    return out;
  };
  HoldersInstances::sendEvent(instance, 1);
  HoldersInstances::sendEvent(instance, 2);
  HoldersInstances::play(instance, 1.0f, 0);
  EXPECT_EQ(events(frame()), std::vector<std::string>{});
  HoldersInstances::sendEvent(instance, 3);
  HoldersInstances::sendEvent(instance, 4);
  HoldersInstances::play(instance, 1.0f, 0);  // playing already
  HoldersInstances::sendEvent(instance, 5);
  EXPECT_EQ(events(frame()), std::vector<std::string>{"event 100000001 5"});
  HoldersInstances::release(instance);
  frame();
  HoldersData::release(data);
}

TEST_F(SpfxHolders, DirtyStateReachesTheKitInItsOrderAndTheNinthEventIsDropped) {
  void* data = load("dirty");
  HoldersInstances::Instance* instance = create(data);
  HoldersInstances::play(instance, 1.0f, 0);
  // Takes away the full state sent with the play, so the lines checked below come from the setters
  // alone.
  frame();

  // No transform was set on this instance before, so the identity compares equal to the one it
  // started with.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  HoldersInstances::setTransform(instance, matrix, 1, 1, 1);  // equal to the stored one: nothing, flags neither
  matrix[15] = 7;                                             // column 3 is not compared
  HoldersInstances::setTransform(instance, matrix, 1, 1, 1);
  EXPECT_EQ(instance->transformDirty, 0);
  EXPECT_TRUE(frame().empty());

  // Element 13 is the y translation and the first difference that counts; now the matrix goes out
  // together with the new flags 0 1 0.
  matrix[13] = 2;
  HoldersInstances::setTransform(instance, matrix, 0, 1, 0);
  HoldersInstances::setColor(instance, 0.5f, 0.25f, 1.0f);
  HoldersInstances::setSpeed(instance, 3.0f);
  // Slot 15 is the highest bit of the mask: 1 << 15 = 0x8000, printed in hex in the expected line.
  HoldersInstances::setHidden(instance, 15, false);
  HoldersInstances::setHidden(instance, 16, false);  // not a bit of the mask
  HoldersInstances::setFrameSkip(instance, 2);
  for (uint8_t event = 1; event <= 9; ++event) HoldersInstances::sendEvent(instance, event);
  // The lines follow a fixed order, not the order of the setter calls. The eight slot switches and
  // the slot value go out with the mask although the test changed none of them.
  std::vector<std::string> expected = {
      "transform 100000001 0 2 0 010", "color 100000001 0.5 0.25 1 1", "speed 100000001 3",
      "slotSwitch 100000001 0 1",      "slotSwitch 100000001 1 1",     "slotSwitch 100000001 2 1",
      "slotSwitch 100000001 3 1",      "slotSwitch 100000001 4 1",     "slotSwitch 100000001 5 1",
      "slotSwitch 100000001 6 1",      "slotSwitch 100000001 7 1",     "slotValue 100000001 -1",
      "hiddenMask 100000001 8000",     "frameSkip 100000001 2",
  };
  // The event queue holds eight for one frame. On overflow the newest is lost, not the oldest, so
  // the kit gets 1 to 8 in the order they were sent.
  for (int event = 1; event <= 8; ++event) expected.push_back("event 100000001 " + std::to_string(event));
  EXPECT_EQ(frame(), expected);
  // A frame skip is sent once: the field falls back to -1, and the empty frame after it shows that
  // -1 sends nothing.
  EXPECT_EQ(instance->frameSkip, -1);
  EXPECT_TRUE(frame().empty());
  HoldersInstances::release(instance);
  frame();
  HoldersData::release(data);
}

TEST_F(SpfxHolders, AnInstanceReleasedFromAKitCallbackLeavesTheSetsAtTheEndOfThatUpdate) {
  void* data = load("callback");
  HoldersInstances::Instance* player = create(data);
  HoldersInstances::Instance* victim = create(data);
  HoldersInstances::play(player, 1.0f, 0);
  HoldersInstances::play(victim, 1.0f, 0);
  HoldersSet during = HoldersSet::None;
  // The hook runs inside the kit's play call, while update is still going through its instances.
  // Taking the victim out of its set at that moment would change the set under the pass, so it has
  // to stay Active until the pass is over.
  recordingKit().hookPrefix = "play ";
  recordingKit().hook = [&] {
    HoldersInstances::release(victim);
    during = HoldersInstances::setOf(victim);
  };
  std::vector<std::string> lines = frame();
  EXPECT_EQ(during, HoldersSet::Active);
  EXPECT_EQ(HoldersInstances::setOf(victim), HoldersSet::Released);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "destroyInstance 100000002"), 0);
  // The victim has only moved to Released and still counts as live; its kit instance is destroyed
  // by the next update.
  EXPECT_EQ(HoldersInstances::liveCount(), 2u);
  lines = frame();
  EXPECT_EQ(lines, std::vector<std::string>{"destroyInstance 100000002"});
  EXPECT_EQ(HoldersInstances::liveCount(), 1u);
  // Releases not yet taken by an update are destroyed by the teardown.
  HoldersInstances::release(player);
  recordingKit().take();
  HoldersInstances::teardown();
  EXPECT_EQ(recordingKit().take(), std::vector<std::string>{"destroyInstance 100000001"});
  // The instance registry has to be up again for the fixture's own teardown.
  ASSERT_TRUE(HoldersInstances::initialise(spfxengine_test::recordingKitCalls()));
  HoldersData::release(data);
}

// --- listeners ---

struct HoldersListenerProbe {
  // Static, because the callbacks are plain function pointers with no place for a probe object.
  // The values stay from one test to the next.
  static inline void* lastUser = nullptr;
  static inline std::string lastSound;
  // Joins the name, the value and the z of the position, so one comparison shows that the
  // arguments arrived in their places: "se_pop", 4 and {1, 2, 3} give "se_pop 4 3".
  static int32_t sound(void*, void*, void*, const char* name, int32_t value, const float* position) {
    lastSound = std::string(name) + " " + std::to_string(value) + " " + std::to_string(static_cast<int>(position[2]));
    return 11;
  }
  static uint32_t lookUpA(void* user) {
    lastUser = user;
    return 21;
  }
  // Sets bit 17 so that an encoded id differs from the plain one: 5 becomes 0x20005.
  static uint32_t encodeB(void*, uint32_t id) { return id | 0x20000u; }
  static bool findByName(const char* name, void** handle);
};
// Knows the single name "other" and reports success only while the registry has that entry, so the
// test gets both a refused and a found name.
bool HoldersListenerProbe::findByName(const char* name, void** handle) {
  if (std::strcmp(name, "other") != 0) return false;
  *handle = SPFXEngine::DataHolder::find("other");
  return *handle != nullptr;
}

TEST_F(SpfxHolders, InstanceListenerAnswersThroughTheHostAndTheInstanceCallbacks) {
  int user = 0;
  // Only one look-up and one encoder are set. The callbacks left empty must answer 0 or false;
  // encodeTargetA(5) therefore gives 0 and does not hand the 5 back.
  SPFXEngine::InstanceCallbacks callbacks;
  callbacks.lookUpA = HoldersListenerProbe::lookUpA;
  callbacks.encodeB = HoldersListenerProbe::encodeB;
  SPFXEngine::InstanceListenner* listener = SPFXEngine::InstanceListenner::create(callbacks, &user);
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->bindTargetA(), 21u);
  EXPECT_EQ(HoldersListenerProbe::lastUser, &user);
  EXPECT_EQ(listener->bindTargetB(), 0u);
  EXPECT_EQ(listener->encodeTargetB(5), 0x20005u);
  EXPECT_EQ(listener->encodeTargetA(5), 0u);
  float matrix[16];
  uint8_t flags[3];
  EXPECT_FALSE(listener->bindTargetMatrix(1, "joint", matrix, flags));

  const float position[3] = {1, 2, 3};
  // The host's sound callback is read at the time of the call, not when the listener is made: the
  // same listener answers 0 now and 11 once the callback is set.
  EXPECT_EQ(listener->playSound(nullptr, nullptr, nullptr, "se_pop", 4, position), 0);
  SPFXEngine::listenerCallbacks().sound = HoldersListenerProbe::sound;
  EXPECT_EQ(listener->playSound(nullptr, nullptr, nullptr, "se_pop", 4, position), 11);
  EXPECT_EQ(HoldersListenerProbe::lastSound, "se_pop 4 3");

  // Without the host's query: answered, no hit, in the listener's own record.
  sprite_particles::CollisionQuery query;
  sprite_particles::CollisionResult* first = nullptr;
  // Any address that is not null will do. It is never followed and only shows that the query
  // overwrites the second result with null.
  sprite_particles::CollisionResult* second = reinterpret_cast<sprite_particles::CollisionResult*>(&user);
  sprite_particles::CollisionResult* answer = listener->collisionQuery(query, &first, &second);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(first, answer);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(answer->state, sprite_particles::CollisionResult::kAnswered);
  EXPECT_EQ(answer->hit, 0);

  // The creation gave the first reference, so this one makes 2; the release that returns 0 ends
  // the listener's life.
  EXPECT_EQ(listener->addReference(), 2);
  EXPECT_EQ(listener->release(), 1);
  EXPECT_EQ(listener->release(), 0);
}

TEST_F(SpfxHolders, DataListenerFindsAnotherEffectsKitDataThroughTheHostLookUp) {
  void* other = load("other");
  SPFXEngine::DataListenner* listener = SPFXEngine::DataListenner::create(spfxengine_test::recordingKitCalls());
  recordingKit().take();
  EXPECT_EQ(*listener->findDataByName("other"), 0u);  // no host look-up set
  SPFXEngine::listenerCallbacks().findData = HoldersListenerProbe::findByName;
  EXPECT_EQ(*listener->findDataByName("missing"), 0u);
  // The host turns the name into a registry handle, and the listener answers with that entry's kit
  // data, 0x10.
  EXPECT_EQ(*listener->findDataByName("other"), 0x10u);
  // Three look-ups cause a single kit call: the two that found nothing must not take a reference.
  EXPECT_EQ(recordingKit().take(), std::vector<std::string>{"addDataReference 10"});
  // The look-up's own reference went back.
  EXPECT_EQ(HoldersData::entryOf(other)->referenceCount(), 1);
  EXPECT_EQ(listener->hostCallback1(nullptr, nullptr), nullptr);
  listener->release();
  HoldersData::release(other);
}

}  // namespace
