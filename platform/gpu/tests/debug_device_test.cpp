/*
 * Checks what a debug device adds: a list of its live objects, and driver messages passed to a
 * callback. The fixture creates a device whose callback appends to messages_, and kindsAndNames
 * turns the object list into pairs that can be compared whole. The tests follow objects from
 * creation to release, including a release on another thread while the device is held, and a plain
 * device is checked to offer neither feature.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/gl.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/texture.h"

namespace platform::gpu::testing {
namespace {

struct Message {
  DebugMessageSeverity severity;
  // A copy of the text, so that it can be examined after the callback has returned, when the
  // driver's pointer may no longer be valid.
  std::string text;
};

// `user` must be the address of a message vector, as SetUp passes it; the cast cannot check that.
void collect(DebugMessageSeverity severity, const char* message, void* user) {
  static_cast<std::vector<Message>*>(user)->push_back({severity, message});
}

// A debug device of its own, so that its live-object list holds only what the test made.
class DebugDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceDesc desc;
    desc.debug = true;
    desc.debugMessageCallback = collect;
    desc.debugMessageUser = &messages_;
    ASSERT_EQ(Device::create(desc, device_.out()), kOk);
  }

  std::vector<std::pair<std::string, std::string>> kindsAndNames() {
    std::vector<LiveObject> objects;
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and the helper carries on.
    EXPECT_TRUE(device_->liveObjects(&objects));
    std::vector<std::pair<std::string, std::string>> out;
    for (const LiveObject& o : objects) out.emplace_back(o.kind, o.name);
    return out;
  }

  // Declared before device_ and so destroyed after it: a message sent while the device shuts down
  // still finds the vector.
  std::vector<Message> messages_;
  Ref<Device> device_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(DebugDeviceTest, ListsLiveObjectsByKindAndNameUntilTheyGo) {
  EXPECT_TRUE(device_->isDebug());
  EXPECT_TRUE(device_->hasDebugContext());
  EXPECT_EQ(kindsAndNames(), Pairs{});

  Texture2DDesc t;
  t.width = 8;
  t.height = 8;
  t.format = Format::R8G8B8A8_UNORM;
  t.bindFlags = BIND_SHADER_RESOURCE;
  Ref<Texture> flat;
  ASSERT_EQ(device_->createTexture2D(t, nullptr, flat.out()), kOk);
  flat->setDebugName("flat");
  Texture3DDesc v;
  v.width = v.height = v.depth = 4;
  v.format = Format::R8G8B8A8_UNORM;
  v.bindFlags = BIND_SHADER_RESOURCE;
  Ref<Texture> volume;
  ASSERT_EQ(device_->createTexture3D(v, nullptr, volume.out()), kOk);
  BufferDesc b;
  b.byteWidth = 64;
  b.bindFlags = BIND_VERTEX_BUFFER;
  Ref<Buffer> buffer;
  ASSERT_EQ(device_->createBuffer(b, nullptr, buffer.out()), kOk);
  buffer->setDebugName("vertices");
  Ref<SamplerState> sampler;
  ASSERT_EQ(device_->createSamplerState(SamplerDesc{}, sampler.out()), kOk);
  Ref<ShaderResourceView> view;
  ASSERT_EQ(device_->createShaderResourceView(flat.get(), nullptr, view.out()), kOk);
  view->setDebugName("flat view");

  // The list is expected in order of creation, with an empty name for objects that were given
  // none.
  EXPECT_EQ(kindsAndNames(), (Pairs{{"Texture2D", "flat"},
                                    {"Texture3D", ""},
                                    {"Buffer", "vertices"},
                                    {"SamplerState", ""},
                                    {"ShaderResourceView", "flat view"}}));
  std::vector<LiveObject> objects;
  ASSERT_TRUE(device_->liveObjects(&objects));
  // Index 0 is the flat texture and index 2 the buffer, following that same order.
  EXPECT_EQ(objects[0].refs, 2u);   // the test's and the view's
  EXPECT_EQ(objects[2].refs, 1u);

  // Releasing the view also gives up its reference to the flat texture, which stays listed because
  // the test still holds one.
  view.reset();
  volume.reset();
  EXPECT_EQ(kindsAndNames(), (Pairs{{"Texture2D", "flat"}, {"Buffer", "vertices"}, {"SamplerState", ""}}));
  flat.reset();
  buffer.reset();
  sampler.reset();
  EXPECT_EQ(kindsAndNames(), Pairs{});
}

// A release on one thread while another holds the device (the render thread's present can hold it
// for a whole frame) does not wait for the hold: the holder destroys the object as its hold ends.
TEST_F(DebugDeviceTest, ObjectReleasedDuringAnotherThreadsHoldGoesWhenTheHoldEnds) {
  Texture2DDesc t;
  t.width = t.height = 8;
  t.format = Format::R8G8B8A8_UNORM;
  t.bindFlags = BIND_SHADER_RESOURCE;
  Texture* texture = nullptr;
  ASSERT_EQ(device_->createTexture2D(t, nullptr, &texture), kOk);
  texture->setDebugName("late");
  Ref<ShaderResourceView> view;
  ASSERT_EQ(device_->createShaderResourceView(texture, nullptr, view.out()), kOk);
  ShaderResourceView* released = view.get();
  // The extra reference outlives the Ref reset on the next line, leaving exactly one for the other
  // thread to release.
  released->addRef();
  view.reset();
  texture->release();  // the view keeps it

  device_->lock();
  std::future<void> release = std::async(std::launch::async, [released] { released->release(); });
  // Bounded so that a release that waits fails the test instead of hanging it.
  const bool returned = release.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Taken before unlocking: both objects must still be listed, since the other thread has given up
  // the view but may not destroy it during the hold.
  const Pairs whileHeld = kindsAndNames();
  device_->unlock();
  // If the release did wait for the hold, it can finish now that the hold is over, so the failure
  // is reported instead of blocking the test.
  release.wait();
  EXPECT_TRUE(returned) << "the release waited for the other thread's hold";
  EXPECT_EQ(whileHeld, (Pairs{{"Texture2D", "late"}, {"ShaderResourceView", ""}}));
  // The view went with the hold, and the texture, released by the view's destructor, with it.
  EXPECT_EQ(kindsAndNames(), Pairs{});
}

TEST(PlainDevice, KeepsNoLiveObjectList) {
  Ref<Device> device;
  ASSERT_EQ(Device::create(DeviceDesc{}, device.out()), kOk);
  EXPECT_FALSE(device->isDebug());
  EXPECT_FALSE(device->hasDebugContext());
  BufferDesc b;
  b.byteWidth = 16;
  b.bindFlags = BIND_VERTEX_BUFFER;
  Ref<Buffer> buffer;
  ASSERT_EQ(device->createBuffer(b, nullptr, buffer.out()), kOk);
  // Starts with one entry so that the emptiness check proves the refused call clears the vector.
  std::vector<LiveObject> objects{LiveObject{}};
  EXPECT_FALSE(device->liveObjects(&objects));
  EXPECT_TRUE(objects.empty());
}

TEST_F(DebugDeviceTest, DriverMessagesReachTheCallbackWithTheirSeverity) {
  const std::pair<GLenum, DebugMessageSeverity> cases[] = {
      {GL_DEBUG_SEVERITY_HIGH, DebugMessageSeverity::HIGH},
      {GL_DEBUG_SEVERITY_MEDIUM, DebugMessageSeverity::MEDIUM},
      {GL_DEBUG_SEVERITY_LOW, DebugMessageSeverity::LOW},
      {GL_DEBUG_SEVERITY_NOTIFICATION, DebugMessageSeverity::NOTIFICATION}};
  for (const auto& [glSeverity, severity] : cases) {
    // Messages from the previous round would otherwise break the count of one.
    messages_.clear();
    device_->lock();
    // A length of -1 tells GL that the text ends at its null character.
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 7, glSeverity, -1, "inserted");
    device_->unlock();
    // Stops the test before messages_[0] is read from an empty vector.
    ASSERT_EQ(messages_.size(), 1u) << glSeverity;
    EXPECT_EQ(messages_[0].severity, severity);
    EXPECT_EQ(messages_[0].text, "inserted");
  }

  // An error of the caller, reported by the driver while the call runs.
  messages_.clear();
  device_->lock();
  // 0x1234 is not a buffer target, so GL raises an error and changes no binding.
  glBindBuffer(0x1234, 0);
  // Read before any other GL call, so a message that came only later would not count.
  bool reportedInTheCall = !messages_.empty();
  // Clears the error flag raised on purpose, so that later error checks do not find it.
  glGetError();
  device_->unlock();
  EXPECT_TRUE(reportedInTheCall);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_[0].severity, DebugMessageSeverity::HIGH);
}

}  // namespace
}  // namespace platform::gpu::testing
