// The flat interface's set-up and teardown against a kit table that records what it is handed: the
// config's mapping onto the kit's set-up record, the memory modes, a failed set-up giving back every
// step it had done, and what the per-frame and per-view functions pass on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "spark/spfxengine/src/engine/light_listener.h"
#include "spark/spfxengine/src/engine/listenner/communicator_listenner.h"
#include "spark/spfxengine/tests/spfx_host_memory.h"
#include "spfxengine/spfxengine.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"
#include "spark/spfxengine/tests/spfxengine_recording_kit.h"
#include "spark/spfxengine/tests/spfxengine_test_device.h"
#include "spark/spfxengine/src/engine/task/task_driver.h"

namespace {

using spfxengine_test::recordingKit;

// Device factory whose state is static because the factory is a pair of plain functions with no
// object behind them. The vector owns the devices, so a row can still inspect one after the
// wrapper has given it up. That is also why being destroyed is read from a counter and not from
// the vector's size.
struct SetupTestDevices {
  static inline std::vector<std::unique_ptr<spfxengine_test::SetupTestDevice>> made;
  static inline int destroyed = 0;
  static inline int endFrames = 0;
  static inline uint8_t lastFlag = 0;
  // Returns a raw pointer while the vector keeps ownership. Growth of the vector moves the owning
  // pointers and not the devices, so earlier addresses stay good.
  static sprite_particles::Device* create(const SPFXEngine::DeviceDescription&, uint8_t flag) {
    lastFlag = flag;
    made.push_back(std::make_unique<spfxengine_test::SetupTestDevice>(&destroyed));
    return made.back().get();
  }
  // Writes to the kit's log, so the order of the device's and the kit's end of frame can be
  // checked in one list.
  static void endFrame(sprite_particles::Device*) {
    ++endFrames;
    recordingKit().write("device endFrame");
  }
};
const SPFXEngine::DeviceFactory kSetupTestFactory = {SetupTestDevices::create, SetupTestDevices::endFrame};

// 65536 bytes aligned to 16, lent to the kit in the row that tries memory mode 0.
alignas(16) uint8_t gSetupTestBuffer[1 << 16];

class SpfxSetup : public ::testing::Test {
protected:
  // The recorder and the device list outlive a test, so they are reset before the replacements go
  // in. The config filled here is a working one; rows change only the fields they are about.
  void SetUp() override {
    recordingKit() = {};
    SetupTestDevices::made.clear();
    // Zeroed after the vector is emptied, because the old devices hold this counter's address.
    SetupTestDevices::destroyed = 0;
    SetupTestDevices::endFrames = 0;
    SPFXEngine::useKitCallsForTesting(&spfxengine_test::recordingKitCalls());
    SPFXEngine::useDeviceFactoryForTesting(&kSetupTestFactory);
    // Static because its address is handed over, and that address has to stay good after SetUp
    // returns.
    static const int32_t seed = 1234;
    SPFXEngine::fixSeedForTesting(&seed);
    config.deviceMode = 1;
    config.deviceDescription = &description;
    config.objectCapacity = 16;
    config.instanceCapacity = 32;
    config.memoryMode = 1;
    config.allocate = spfxHostAllocate;
    config.release = spfxHostRelease;
  }
  void TearDown() override {
    // Comes before the replacements are removed, so that a wrapper left running is taken down
    // through the same table and factory that set it up. Rows that have already finalized lose
    // nothing, since a second call does nothing.
    SPFXEngine::finalize();
    SPFXEngine::useKitCallsForTesting(nullptr);
    SPFXEngine::useDeviceFactoryForTesting(nullptr);
    SPFXEngine::fixSeedForTesting(nullptr);
    // This switch outlives the test as well; left on, it would make each later set-up fail.
    SPFXEngine::DirectX11::setShaderCompilerAbsent(false);
    EXPECT_EQ(sprite_particles::globalAllocator(), nullptr);
  }
  SPFXEngine::DeviceDescription description;
  SPFXEngine::Config config;
};

TEST_F(SpfxSetup, ConfigFillsTheKitsSetUpRecordInItsOwnFieldOrder) {
  // The values differ from one another so that a swapped pair cannot pass. Sizes 2 and 3 cross
  // over on the way: 2 becomes the cache memory and 3 the vertex memory.
  config.kitSize1 = 1049088;
  config.kitSize2 = 131072;
  config.kitSize3 = 8392704;
  config.kitSize4 = 1048576;
  config.deviceFlag = 3;
  config.kitFlag1 = 4;
  config.kitFlag2 = 5;
  config.kitValue1 = 2.0f;
  config.kitFlag3 = 6;
  config.kitValue2 = 0.5f;
  int hostObject = 0;
  config.kitHostPointer = &hostObject;
  ASSERT_TRUE(SPFXEngine::initialize(config));
  const sprite_particles::InitializeParameter& p = recordingKit().initializeParameter;
  // One column type serves counts, bytes and floats, because a double holds all these values
  // exactly.
  struct Row {
    const char* field;
    double expected;
    double actual;
  } rows[] = {
      {"objectMaxCount", 16, double(p.objectMaxCount)},
      {"instanceMaxCount", 32, double(p.instanceMaxCount)},
      {"unitMemoryBytes (size 1)", 1049088, double(p.unitMemoryBytes)},
      {"vertexMemoryBytes (size 3)", 8392704, double(p.vertexMemoryBytes)},
      {"cacheMemoryBytes (size 2)", 131072, double(p.cacheMemoryBytes)},
      {"indexMemoryBytes (size 4)", 1048576, double(p.indexMemoryBytes)},
      {"hostFlag2", 5, double(p.hostFlag2)},
      {"maxStepFrames (value 1)", 2.0, double(p.maxStepFrames)},
      {"hostFlag3", 6, double(p.hostFlag3)},
      {"hostValue2", 0.5, double(p.hostValue2)},
      {"deviceFlag", 3, double(p.deviceFlag)},
      {"hostFlag1", 4, double(p.hostFlag1)},
      {"seed", 1234, double(p.seed)},
  };
  // A mismatch does not end the loop, so one run names every field that is wrong.
  for (const Row& row : rows) EXPECT_EQ(row.expected, row.actual) << row.field;
  EXPECT_EQ(p.device, SetupTestDevices::made.at(0).get());
  EXPECT_EQ(SetupTestDevices::lastFlag, 3);
  // Equality alone would also hold for two nulls, so each pair is followed by a check that there
  // is an object at all.
  EXPECT_EQ(p.lightListener, SPFXEngine::lightListener());
  EXPECT_NE(p.lightListener, nullptr);
  EXPECT_EQ(p.jobProcessor, SPFXEngine::jobProcessor());
  EXPECT_NE(p.jobProcessor, nullptr);
  EXPECT_EQ(p.messageCallback, nullptr);
  EXPECT_EQ(p.hostPointer, &hostObject);
  // The light listener starts at its defaults.
  float light[3], ambient[3];
  p.lightListener->lightColor(light);
  p.lightListener->ambientColor(ambient);
  EXPECT_FLOAT_EQ(light[1], 0.8f);
  EXPECT_FLOAT_EQ(ambient[2], 0.3f);
  // An exact comparison: set-up makes these two calls and no other logged one.
  EXPECT_EQ(recordingKit().log, (std::vector<std::string>{"setUpAllocator", "initialize"}));
}

TEST_F(SpfxSetup, TheSeedIsTheCalendarTimeUnlessFixed) {
  // Takes away the seed that the fixture fixed.
  SPFXEngine::fixSeedForTesting(nullptr);
  // The clock is read on both sides of the set-up, so a second ticking over in between does not
  // fail the row. All three values are cut to 32 bits in the same way.
  uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_TRUE(SPFXEngine::initialize(config));
  uint32_t after = static_cast<uint32_t>(std::time(nullptr));
  uint32_t seed = static_cast<uint32_t>(recordingKit().initializeParameter.seed);
  EXPECT_GE(seed, before);
  EXPECT_LE(seed, after);
}

TEST_F(SpfxSetup, TheSimpleJobsByteChoosesTheJobProcessor) {
  // One driver serves the process, so its address tells which processor was chosen, and started()
  // whether it was put to work.
  SPFXEngine::TaskDriver& driver = SPFXEngine::TaskDriver::instance();
  config.simpleJobs = 1;
  ASSERT_TRUE(SPFXEngine::initialize(config));
  EXPECT_NE(SPFXEngine::jobProcessor(), &driver);
  EXPECT_FALSE(driver.started());
  // Needed between the two halves, because a second set-up is refused while the first stands.
  SPFXEngine::finalize();

  config.simpleJobs = 0;
  ASSERT_TRUE(SPFXEngine::initialize(config));
  EXPECT_EQ(SPFXEngine::jobProcessor(), &driver);
  EXPECT_TRUE(driver.started());
  SPFXEngine::finalize();
  EXPECT_FALSE(driver.started());
}

TEST_F(SpfxSetup, MemoryModesGiveTheKitABufferTwoFunctionsOrNothing) {
  // Mode 0 passes the buffer and mode 1 the two functions. Modes 2 and -1, one on each side of the
  // accepted pair, are refused.
  struct Case {
    int32_t mode;
    bool initialised;
    bool buffer;
    uint32_t size;
    bool functions;
  } cases[] = {
      {0, true, true, 65520, false},
      {1, true, false, 0, true},
      {2, false, false, 0, false},
      {-1, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A refused mode may not reach the kit at all, and the record of the case before would then be
    // mistaken for its own.
    recordingKit().memoryRecord = {};
    config.memoryMode = c.mode;
    config.buffer = gSetupTestBuffer;
    // 65536 - 9 = 65527, and the largest multiple of 16 below that is 65520, the size expected in
    // the first case.
    config.bufferSize = sizeof gSetupTestBuffer - 9;  // rounded down to 16
    EXPECT_EQ(SPFXEngine::initialize(config), c.initialised);
    const sprite_particles::MemoryRecord& record = recordingKit().memoryRecord;
    EXPECT_EQ(record.buffer != nullptr, c.buffer);
    EXPECT_EQ(record.bufferSize, c.size);
    EXPECT_EQ(record.allocate != nullptr && record.release != nullptr, c.functions);
    EXPECT_EQ(SPFXEngine::isInitialized(), c.initialised);
    // Also runs after a refused set-up, where it must leave no allocator behind, and clears the
    // way for the next case.
    SPFXEngine::finalize();
    EXPECT_EQ(sprite_particles::globalAllocator(), nullptr);
  }
}

TEST_F(SpfxSetup, AFailedSetUpGivesBackEveryStepItHadDone) {
  // The refusal comes at the kit's own initialize, when the allocator, the device, the light
  // listener and the task driver are already in place and all have to be undone.
  recordingKit().initializeAnswer = false;
  EXPECT_FALSE(SPFXEngine::initialize(config));
  EXPECT_FALSE(SPFXEngine::isInitialized());
  EXPECT_EQ(SetupTestDevices::made.size(), 1u);
  // One device made and one destroyed: the set-up got as far as the device and then gave it back.
  EXPECT_EQ(SetupTestDevices::destroyed, 1);
  EXPECT_EQ(SPFXEngine::keptDevice(), nullptr);
  EXPECT_EQ(SPFXEngine::lightListener(), nullptr);
  EXPECT_EQ(SPFXEngine::jobProcessor(), nullptr);
  // The task driver ran when the kit refused, and its worker threads are joined.
  EXPECT_EQ(recordingKit().initializeParameter.jobProcessor, &SPFXEngine::TaskDriver::instance());
  EXPECT_FALSE(SPFXEngine::TaskDriver::instance().started());
  EXPECT_EQ(sprite_particles::globalAllocator(), nullptr);
  EXPECT_FALSE(SPFXEngine::DirectX11::shaderCompilerLoaded());
  // There is no "finalize" line, since the kit refused to start; only the allocator is taken down.
  EXPECT_EQ(recordingKit().log, (std::vector<std::string>{"setUpAllocator", "initialize", "releaseAllocator"}));
  // Nothing is left that would refuse the next set-up.
  recordingKit().initializeAnswer = true;
  EXPECT_TRUE(SPFXEngine::initialize(config));
}

TEST_F(SpfxSetup, WithoutTheShaderCompilerNothingIsTouched) {
  SPFXEngine::DirectX11::setShaderCompilerAbsent(true);
  EXPECT_FALSE(SPFXEngine::initialize(config));
  // An empty log and no device show that the compiler is checked before the allocator or the
  // device is touched.
  EXPECT_TRUE(recordingKit().log.empty());
  EXPECT_TRUE(SetupTestDevices::made.empty());
}

TEST_F(SpfxSetup, ModeOneBuildsAFreshDeviceEachTimeAndOtherModesHaveNoneAfterAFinalize) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  sprite_particles::Device* first = SPFXEngine::keptDevice();
  // The refused second call must not disturb the first set-up either, so the kept device is
  // compared afterwards.
  EXPECT_FALSE(SPFXEngine::initialize(config));  // one wrapper per process
  EXPECT_EQ(SPFXEngine::keptDevice(), first);
  SPFXEngine::finalize();
  EXPECT_EQ(SetupTestDevices::destroyed, 1);
  EXPECT_EQ(SPFXEngine::keptDevice(), nullptr);

  ASSERT_TRUE(SPFXEngine::initialize(config));
  EXPECT_EQ(SetupTestDevices::made.size(), 2u);
  // The first device is still owned by the test's vector, so its address cannot have been reused
  // and the comparison means what it says.
  EXPECT_NE(SPFXEngine::keptDevice(), first);
  SPFXEngine::finalize();

  config.deviceMode = 0;
  recordingKit().initializeAnswer = true;
  SPFXEngine::initialize(config);
  // The count staying at 2 shows that the factory was not called for mode 0, and the null shows
  // that the earlier device was not passed on.
  EXPECT_EQ(recordingKit().initializeParameter.device, nullptr);
  EXPECT_EQ(SetupTestDevices::made.size(), 2u);
}

TEST_F(SpfxSetup, FinalizeTakesTheWrapperDownInOrder) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  // Static bytes, because the copy flags below are false and the wrapper is given these very
  // addresses.
  static const uint8_t bytes[] = {1, 2, 3};
  SPFXEngine::DataHandle data =
      SPFXEngine::loadData("a", bytes, 3, false, "b", bytes, 3, false, __FILE__, __LINE__, "t");
  ASSERT_NE(data, nullptr);
  SPFXEngine::InstanceHandle instance = SPFXEngine::createInstance(data, nullptr, nullptr, __FILE__, __LINE__, "t");
  ASSERT_NE(instance, nullptr);
  // The release does not destroy at once: the log is emptied right after it, and the destroy line
  // still turns up during finalize.
  SPFXEngine::releaseInstance(instance);
  recordingKit().take();
  SPFXEngine::finalize();
  // The instance goes before the data it was made from, then the kit, and the allocator last. The
  // row did not release its data, so finalize gives that back too.
  EXPECT_EQ(recordingKit().take(),
            (std::vector<std::string>{"destroyInstance 100000001", "releaseData 10", "finalize", "releaseAllocator"}));
  EXPECT_EQ(SetupTestDevices::destroyed, 1);
  EXPECT_FALSE(SPFXEngine::isInitialized());
  // Finalize without a set-up does nothing.
  SPFXEngine::finalize();
  EXPECT_TRUE(recordingKit().take().empty());
}

TEST_F(SpfxSetup, DataTheKitRefusesGivesNoHandleAndKnownNamesIgnoreNewBytes) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  static const uint8_t bytes[] = {1, 2, 3};
  static const uint8_t other[] = {9, 9};
  SPFXEngine::DataHandle data =
      SPFXEngine::loadData("a", bytes, 3, false, "b", bytes, 3, false, __FILE__, __LINE__, "t");
  // The name decides: the second load returns the first handle, and the recorder still holds 1, 2,
  // 3 because the two new bytes were not passed to the kit.
  EXPECT_EQ(SPFXEngine::loadData("a", other, 2, false, "b", other, 2, false, __FILE__, __LINE__, "t"), data);
  EXPECT_EQ(recordingKit().lastEffectBytes, std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(SPFXEngine::findData("a"), data);
  // 5 is the 0x5 that the recorder answers for a non-zero data handle.
  EXPECT_EQ(SPFXEngine::getDataValue(data), 5u);
  EXPECT_TRUE(SPFXEngine::isDataSettled(data));
  // Null counts as settled and has the value 0, so neither query needs a check by the caller.
  EXPECT_TRUE(SPFXEngine::isDataSettled(nullptr));
  EXPECT_EQ(SPFXEngine::getDataValue(nullptr), 0u);
  EXPECT_EQ(SPFXEngine::loadData("c", nullptr, 0, false, "d", nullptr, 0, false, __FILE__, __LINE__, "t"), nullptr);
  // From here the recorder refuses data. The name must not stay registered, or a later find would
  // return an entry with nothing behind it.
  recordingKit().nextData = 0;
  EXPECT_EQ(SPFXEngine::loadData("refused", other, 2, false, "d", other, 2, false, __FILE__, __LINE__, "t"), nullptr);
  EXPECT_EQ(SPFXEngine::findData("refused"), nullptr);
  // Three calls handed this handle out, two loads and one find, and there is one release for each.
  for (int i = 0; i < 3; ++i) SPFXEngine::releaseData(data);
}

TEST_F(SpfxSetup, FramePassesTheHoldersThenTheKitAndViewsGoThroughTheDevice) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  static const uint8_t bytes[] = {1, 2, 3};
  SPFXEngine::DataHandle data =
      SPFXEngine::loadData("a", bytes, 3, false, "b", bytes, 3, false, __FILE__, __LINE__, "t");
  SPFXEngine::InstanceHandle instance = SPFXEngine::createInstance(data, nullptr, nullptr, __FILE__, __LINE__, "t");
  // Given up while the instance is still in use. The instance must go on working, as the play line
  // below shows.
  SPFXEngine::releaseData(data);
  SPFXEngine::playInstance(instance, 2.0f, 1);
  float view[16] = {}, screen[16] = {};
  const float* matrices[16];
  // Slots 13 and 14 get a different matrix from the other fourteen, so the check on slot 13 would
  // notice an order that was not kept.
  for (int i = 0; i < 16; ++i) matrices[i] = i == 13 || i == 14 ? screen : view;
  recordingKit().take();
  SPFXEngine::update(2.0f, matrices);
  std::vector<std::string> lines = recordingKit().take();
  // Ends the row on an empty list, because back() needs at least one element.
  ASSERT_FALSE(lines.empty());
  // The holders pass their changes on first, so the kit's own update is the last line. The play
  // line is in this list although playInstance came before the log was emptied: the call waits for
  // the frame.
  EXPECT_EQ(lines.back(), "update 2");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "play 100000001 2 1"), lines.end());
  EXPECT_EQ(recordingKit().updateRecord.viewMatrices[13], screen);
  EXPECT_EQ(recordingKit().updateRecord.viewMatrices[0], view);

  int colorView = 0, depthView = 0, user = 0;
  const float direction[3] = {0, -0.5f, -0.8f}, light[3] = {1, 0.5f, 0.25f}, ambient[3] = {0.1f, 0.2f, 0.3f};
  float projection[16] = {};
  SPFXEngine::render(2, -1, 640, 360, view, projection, nullptr, direction, light, ambient,
                     reinterpret_cast<platform::gpu::ShaderResourceView*>(&colorView),
                     reinterpret_cast<platform::gpu::ShaderResourceView*>(&depthView), &user);
  const sprite_particles::RenderRecord& record = recordingKit().renderRecord;
  spfxengine_test::SetupTestDevice* device = SetupTestDevices::made.at(0).get();
  EXPECT_EQ(device->colorView, &colorView);
  EXPECT_EQ(device->depthView, &depthView);
  // The kit is not given the host's views but the textures that the device provides for them.
  EXPECT_EQ(record.colorSource, &device->sourceTexture);
  EXPECT_EQ(record.depthSource, &device->depthTexture);
  EXPECT_EQ(record.value, -1);
  EXPECT_EQ(record.width, 640);
  EXPECT_EQ(record.targetHeight, 360);
  EXPECT_EQ(record.viewMatrix, view);
  EXPECT_EQ(record.projectionMatrix, projection);
  EXPECT_EQ(record.userPointer, &user);
  EXPECT_FLOAT_EQ(record.ambientColor[2], 0.3f);
  EXPECT_FLOAT_EQ(record.lightDirection[2], -0.8f);
  EXPECT_FLOAT_EQ(record.lightColor[1], 0.5f);
  float tint[3];
  // The render call's light also has to reach the listener that the kit got at set-up, replacing
  // the defaults. The listener is read back separately from the render record.
  SPFXEngine::lightListener()->lightColor(tint);
  EXPECT_FLOAT_EQ(tint[2], 0.25f);
  SPFXEngine::lightListener()->ambientColor(tint);
  EXPECT_FLOAT_EQ(tint[0], 0.1f);

  EXPECT_EQ(recordingKit().take(), std::vector<std::string>{"setUpRender 2"});
  SPFXEngine::drawGroups(0, 0);
  SPFXEngine::compactCache();
  SPFXEngine::endFrame();
  // The device closes its frame before the kit does; both write to this one log, so the order is
  // visible.
  EXPECT_EQ(recordingKit().take(),
            (std::vector<std::string>{"drawGroups 0 0", "compactCache", "device endFrame", "endFrame"}));
  SPFXEngine::DeviceStatistics statistics;
  SPFXEngine::getDeviceStatistics(&statistics);
  // Three different numbers, so that a mix-up between the fields would show.
  EXPECT_EQ(statistics.vertexMemory, 100);
  EXPECT_EQ(statistics.indexMemory, 200);
  EXPECT_EQ(statistics.textureMemory, 300);
  sprite_particles::Statistics kitStatistics;
  SPFXEngine::getStatistics(&kitStatistics, nullptr);
  EXPECT_EQ(kitStatistics.instanceCount, 7u);
  SPFXEngine::releaseInstance(instance);
  SPFXEngine::finalize();
  // The record still holds 7 from before, so reading 0 proves that it is cleared after finalize
  // and not merely left alone.
  SPFXEngine::getStatistics(&kitStatistics, nullptr);
  EXPECT_EQ(kitStatistics.instanceCount, 0u);
  // Same check for the device's numbers: 100 has to turn into 0 once the device is gone.
  SPFXEngine::getDeviceStatistics(&statistics);
  EXPECT_EQ(statistics.vertexMemory, 0);
}

TEST_F(SpfxSetup, NineEventsInOneFrameDropTheNinth) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  static const uint8_t bytes[] = {1};
  SPFXEngine::DataHandle data =
      SPFXEngine::loadData("a", bytes, 1, false, "b", bytes, 1, false, __FILE__, __LINE__, "t");
  SPFXEngine::InstanceHandle instance = SPFXEngine::createInstance(data, nullptr, nullptr, __FILE__, __LINE__, "t");
  SPFXEngine::playInstance(instance, 1.0f, 0);
  // Gets the play call out of the way in a frame of its own. Null is accepted in place of the
  // matrices.
  SPFXEngine::update(1.0f, nullptr);
  // All nine are sent between two updates, so they compete for the same frame's room.
  for (uint8_t event = 1; event <= 9; ++event) SPFXEngine::sendInstanceEvent(instance, event);
  // Emptied after sending: had the events gone to the kit at once, their lines would be lost here
  // and the count below would be 0.
  recordingKit().take();
  SPFXEngine::update(1.0f, nullptr);
  std::vector<std::string> lines = recordingKit().take();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("event ", 0) == 0; }),
            8);
  // Together with the count of 8 this shows which one is lost: the newest, not the oldest.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "event 100000001 9"), 0);
  SPFXEngine::releaseInstance(instance);
  SPFXEngine::releaseData(data);
}

TEST_F(SpfxSetup, TheEditorLinkStartsOnceOnAPortTheListenerTakes) {
  ASSERT_TRUE(SPFXEngine::initialize(config));
  recordingKit().take();
  SPFXEngine::startCommunicator(0);
  EXPECT_FALSE(SPFXEngine::hasCommunicatorListener());
  // The number itself fits in 16 bits. Port numbers wrap at 65536, so counting five up from 65534
  // lands on 3.
  SPFXEngine::startCommunicator(65534);  // its profiler line would wrap onto port 3
  EXPECT_FALSE(SPFXEngine::hasCommunicatorListener());
  // Covers both attempts: a port that cannot be used is turned down before the kit is asked.
  EXPECT_TRUE(recordingKit().take().empty());

  // Now the port is fine but the kit says no. The listener made for the attempt must not be kept,
  // or the retry below on the same port would be taken for a second start.
  recordingKit().communicatorAnswer = false;
  SPFXEngine::startCommunicator(40000);
  EXPECT_FALSE(SPFXEngine::hasCommunicatorListener());
  EXPECT_EQ(recordingKit().take(), std::vector<std::string>{"startCommunicator"});

  recordingKit().communicatorAnswer = true;
  SPFXEngine::startCommunicator(40000);
  ASSERT_TRUE(SPFXEngine::hasCommunicatorListener());
  const sprite_particles::EditorLinkRecord& link = recordingKit().editorLink;
  EXPECT_EQ(link.version, 257);
  auto* listener = static_cast<SPFXEngine::CommunicatorListenner*>(link.listener);
  EXPECT_EQ(listener->basePort(), 40000);
  // The link is already up, so this call changes nothing: the single log line belongs to the start
  // on 40000, and the recorded listener still has that port.
  SPFXEngine::startCommunicator(40100);
  EXPECT_EQ(recordingKit().take(), std::vector<std::string>{"startCommunicator"});
  EXPECT_EQ(static_cast<SPFXEngine::CommunicatorListenner*>(recordingKit().editorLink.listener)->basePort(), 40000);
  // Finalize also takes the listener away, without a separate call to stop the link.
  SPFXEngine::finalize();
  EXPECT_FALSE(SPFXEngine::hasCommunicatorListener());
}

}  // namespace
