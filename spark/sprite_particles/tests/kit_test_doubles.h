#pragma once

// Test doubles of the interfaces the kit calls (device, light, instance and data listeners, job
// processor) and a set-up that gives the kit its allocator and a fixed seed. The kit under test is
// the real one: these only answer what a host would and record what the kit asked.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "spark/sprite_particles/src/effect_file.h"
#include "spark/sprite_particles/src/sprite_batch.h"
#include "sprite_particles/kit.h"

namespace sprite_particles::kit_test {

class CountedTexture final : public Texture {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t mipLevelCount() const override { return 1; }
  void* shaderResourceView() const override { return nullptr; }
  void* unorderedAccessView() const override { return nullptr; }
  int32_t references = 1;
};

// Answers texture requests with a counted texture (and counts them); every other operation does
// nothing, which is all the kit's core asks of a device.
class RecordingDevice final : public Device {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  Texture* createTextureFromDds(const void* data, uint32_t size) override {
    ddsRequests.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return refuseTextures ? nullptr : &texture;
  }
  void initialise() override { ++initialiseCalls; }
  bool findShader(const ShaderDescription& /*description*/, Shader** /*shader*/) override { return false; }
  bool createShader(const ShaderDescription& /*description*/, Shader** /*shader*/) override { return false; }
  VertexBuffer* createVertexBuffer(uint32_t /*size*/, bool /*dynamic*/, const void* /*initialData*/) override {
    return nullptr;
  }
  IndexBuffer* createIndexBuffer(uint32_t /*size*/, bool /*dynamic*/, const void* /*initialData*/) override {
    return nullptr;
  }
  Texture* createTextureFromResource(void* /*hostResource*/) override { return nullptr; }
  Texture* createComputeTexture2D(uint32_t /*width*/, uint32_t /*height*/, ComputeFormat /*format*/) override {
    return nullptr;
  }
  Texture* createComputeTexture3D(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*depth*/,
                                  ComputeFormat /*format*/) override {
    return nullptr;
  }
  Texture* colorRecord(int32_t /*which*/) override { return nullptr; }
  void setCullClass(int32_t /*cullClass*/) override {}
  void setBlendMode(int32_t /*blendMode*/, int32_t /*rasterizerBase*/) override {}
  void setDepthState(bool /*test*/, bool /*write*/, bool /*reversed*/) override {}
  void setStencilState(bool /*enable*/, uint8_t /*reference*/, uint8_t /*readMask*/, uint8_t /*writeMask*/,
                       int32_t /*function*/, int32_t /*passOperation*/, int32_t /*failOperation*/,
                       int32_t /*depthFailOperation*/) override {}
  void setPixelTexture(int32_t /*reg*/, Texture* /*texture*/, int32_t /*filter*/, int32_t /*addressU*/,
                       int32_t /*addressV*/, bool /*mipmaps*/) override {}
  void setVertexTexture(int32_t /*reg*/, Texture* /*texture*/, int32_t /*filter*/, int32_t /*addressU*/,
                        int32_t /*addressV*/) override {}
  void setShader(Shader* /*shader*/) override {}
  void setConstantListMode(int32_t /*mode*/) override {}
  void setVertexConstant(int32_t /*reg*/, const void* /*data*/, uint32_t /*elementCount*/,
                         uint32_t /*elementSize*/) override {}
  void setPixelConstant(int32_t /*reg*/, const void* /*data*/, uint32_t /*elementCount*/,
                        uint32_t /*elementSize*/) override {}
  void setVertexBuffer(int32_t /*slot*/, VertexBuffer* /*buffer*/, uint32_t /*offset*/, uint32_t /*stride*/) override {}
  void setIndexBuffer(IndexBuffer* /*buffer*/) override {}
  void draw(Topology /*topology*/, uint32_t /*vertexCount*/) override {}
  void drawIndexed(Topology /*topology*/, uint32_t /*firstIndex*/, uint32_t /*indexCount*/) override {}
  void drawInstanced(Topology /*topology*/, uint32_t /*verticesPerInstance*/, uint32_t /*instanceCount*/,
                     uint32_t /*firstVertex*/, uint32_t /*firstInstance*/) override {}
  ConstantBuffer* createConstantBuffer(uint32_t /*size*/) override { return nullptr; }
  void writeConstantBuffer(ConstantBuffer* /*buffer*/, const void* /*data*/, uint32_t /*length*/) override {}
  void bindVertexConstantBuffer(int32_t /*reg*/, ConstantBuffer* /*buffer*/) override {}
  void bindGeometryConstantBuffer(int32_t /*reg*/, ConstantBuffer* /*buffer*/) override {}
  void bindPixelConstantBuffer(int32_t /*reg*/, ConstantBuffer* /*buffer*/) override {}
  void bindComputeConstantBuffer(int32_t /*reg*/, ConstantBuffer* /*buffer*/) override {}
  StructuredBuffer* createStructuredBuffer(uint32_t /*stride*/, uint32_t /*count*/) override { return nullptr; }
  void updateConstantBuffer(ConstantBuffer* /*buffer*/, const void* /*data*/, uint32_t /*length*/) override {}
  Texture* builtInTexture(int32_t /*index*/) override { return nullptr; }
  void bindGeometryTexture(int32_t /*reg*/, Texture* /*texture*/, bool /*clamp*/, bool /*filtered*/) override {}
  void bindComputeTexture(int32_t /*reg*/, Texture* /*texture*/, bool /*clamp*/, bool /*filtered*/) override {}
  void bindGeometryStructuredBuffer(int32_t /*reg*/, StructuredBuffer* /*buffer*/) override {}
  void bindComputeStructuredBuffer(int32_t /*reg*/, StructuredBuffer* /*buffer*/) override {}
  void bindComputeTextureForWrite(int32_t /*reg*/, Texture* /*texture*/) override {}
  void bindComputeStructuredBufferForWrite(int32_t /*reg*/, StructuredBuffer* /*buffer*/) override {}
  void setComputeShader(int32_t /*index*/) override {}
  void dispatch(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*z*/) override {}
  Shader* builtInShader(int32_t /*family*/, bool /*flagB*/, bool /*flagC*/, bool /*flagD*/) override { return nullptr; }
  Shader* flipbookShader(int32_t /*variant*/, bool /*flag*/) override { return nullptr; }
  void* mapVertexBuffer(VertexBuffer* /*buffer*/, uint32_t /*offset*/) override { return nullptr; }
  void* mapIndexBuffer(IndexBuffer* /*buffer*/, uint32_t /*offset*/) override { return nullptr; }
  void unmapVertexBuffer(VertexBuffer* /*buffer*/) override {}
  void unmapIndexBuffer(IndexBuffer* /*buffer*/) override {}
  void begin() override {}
  void end() override {}
  bool supports(int32_t /*feature*/) override { return false; }
  int32_t textureBytes() override { return 0; }
  int32_t vertexBufferBytes() override { return 0; }
  int32_t indexBufferBytes() override { return 0; }
  int32_t constantBufferBytes() override { return 0; }
  int32_t totalBytes() override { return 0; }
  Texture* setColorSource(void* /*hostView*/) override { return nullptr; }
  Texture* setDepthSource(void* /*hostView*/) override { return nullptr; }
  void preRecord(void* /*commandBuffer*/, uint64_t /*frameCounter*/, uint64_t /*olderFrameCounter*/) override {}
  void postRecord() override {}
  void offsetQuad(float* /*vertices*/) override {}
  void saveHostState() override {}
  void restoreHostState() override {}

  int32_t references = 1;
  int32_t initialiseCalls = 0;
  bool refuseTextures = false;
  std::vector<std::vector<uint8_t>> ddsRequests;
  CountedTexture texture;
};

class FixedLight final : public LightListener {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  void lightColor(float rgb[3]) override { std::copy(light, light + 3, rgb); }
  void ambientColor(float rgb[3]) override { std::copy(ambient, ambient + 3, rgb); }
  int32_t references = 1;
  float light[3] = {0.8f, 0.8f, 0.8f};
  float ambient[3] = {0.3f, 0.3f, 0.3f};
};

class CountedDataListener final : public DataListener {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t referenceCount() const override { return references; }
  void* hostCallback1(void*, void*) override { return nullptr; }
  void* hostCallback2(void*, void*, void*) override { return nullptr; }
  const uint64_t* findDataByName(const char*) override { return nullptr; }
  int32_t references = 1;
};

struct PlayedSound {
  std::string name;
  int32_t value = 0;
  float position[3] = {};
};

// A host whose world is the floor y = floorHeight (when `floor` is on): a segment crossing it from
// above hits it where it crosses, normal +Y. Sounds and queries are recorded.
class FloorInstanceListener final : public InstanceListener {
public:
  int32_t release() override { return --references; }
  int32_t addReference() override { return ++references; }
  int32_t referenceCount() const override { return references; }
  int32_t playSound(void*, void*, void*, const char* soundName, int32_t value, const float* position) override {
    PlayedSound sound;
    sound.name = soundName;
    sound.value = value;
    std::copy(position, position + 3, sound.position);
    sounds.push_back(sound);
    return 0;
  }
  void* hostCallback4(void*, void*, void*, void*) override { return nullptr; }
  void instanceEvent(void*, void*, void*) override {}
  uint32_t bindTargetA() override { return 0; }
  uint32_t bindTargetB() override { return 0; }
  uint32_t encodeTargetA(uint32_t id) override { return id; }
  uint32_t encodeTargetB(uint32_t id) override { return id; }
  bool bindTargetMatrix(uint32_t, const char*, float[16], uint8_t[3]) override { return false; }
  CollisionResult* collisionQuery(const CollisionQuery& query, CollisionResult** result,
                                  CollisionResult** secondResult) override {
    queries.push_back(query);
    answer = CollisionResult{};
    answer.state = CollisionResult::kAnswered;
    const float above = query.start[1] - floorHeight;
    const float below = query.end[1] - floorHeight;
    if (floor && above >= 0.0f && below < 0.0f) {
      const float t = above / (above - below);
      answer.hit = 1;
      for (int axis = 0; axis < 3; ++axis) {
        answer.position[axis] = query.start[axis] + (query.end[axis] - query.start[axis]) * t;
      }
      answer.normal[1] = 1.0f;
    }
    *result = &answer;
    *secondResult = nullptr;
    return &answer;
  }
  void collisionNotice(void*) override {}

  int32_t references = 1;
  bool floor = true;
  float floorHeight = 0.0f;
  CollisionResult answer;
  std::vector<CollisionQuery> queries;
  std::vector<PlayedSound> sounds;
};

// Runs what it is given like a host's processor would, phase 0 before phase 1, and records every
// task's phase and sort key. `reverse` runs each phase back to front, as a processor that sorts or
// spreads its tasks may.
class RecordingJobProcessor final : public JobProcessor {
public:
  struct Added {
    int32_t phase;
    uint32_t sortKey;
  };
  void add(int32_t phase, Task* task) override {
    added.push_back({phase, task->sortKey()});
    queued[phase == 0 ? 0 : 1].push_back(task);
  }
  void runOnCaller() override { run(); }
  void run() override {
    ++runs;
    for (auto& phase : queued) {
      if (reverse) {
        for (auto it = phase.rbegin(); it != phase.rend(); ++it) (*it)->run();
      } else {
        for (Task* task : phase) task->run();
      }
      phase.clear();
    }
  }
  bool reverse = false;
  int runs = 0;
  std::vector<Added> added;
  std::vector<Task*> queued[2];
};

// The kit's allocator over a buffer of its own and the kit set up on the doubles above.
class KitSetUp {
public:
  explicit KitSetUp(int32_t seed = 1234, uint32_t unitMemoryBytes = 1u << 20, float maxStepFrames = 0.0f) {
    buffer_.reset(static_cast<uint8_t*>(std::aligned_alloc(16, kBufferBytes)));
    MemoryRecord memory;
    memory.buffer = buffer_.get();
    memory.bufferSize = kBufferBytes;
    allocatorReady_ = setUpAllocator(memory);
    parameter.device = &device;
    parameter.lightListener = &light;
    parameter.jobProcessor = &jobs;
    parameter.seed = seed;
    parameter.objectMaxCount = 8;
    parameter.instanceMaxCount = 8;
    parameter.unitMemoryBytes = unitMemoryBytes;
    parameter.vertexMemoryBytes = 1u << 20;
    parameter.cacheMemoryBytes = 1u << 17;
    parameter.indexMemoryBytes = 1u << 18;
    parameter.maxStepFrames = maxStepFrames;
  }
  ~KitSetUp() {
    finalize();
    if (allocatorReady_) {
      releaseAllocator();
    }
  }
  bool start() { return allocatorReady_ && initialize(parameter); }

  static constexpr uint32_t kBufferBytes = 16u << 20;
  RecordingDevice device;
  FixedLight light;
  RecordingJobProcessor jobs;
  InitializeParameter parameter;

private:
  struct FreeBuffer {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeBuffer> buffer_;
  bool allocatorReady_ = false;
};

// An emitter that bursts `burst` particles straight along +X at `speed`, living `life` seconds,
// one white size-1 key each.
inline EmitterDescription straightEmitter(uint32_t burst, float speed, float life = 10.0f) {
  EmitterDescription emitter;
  emitter.maxCount = burst > 0 ? burst : 64;
  emitter.burstCount = burst;
  emitter.lifeMin = emitter.lifeMax = life;
  emitter.speedMin = emitter.speedMax = speed;
  emitter.direction[0] = 1.0f;
  emitter.direction[1] = 0.0f;
  emitter.sizeKeys = {SizeKey{0.0f, 1.0f}};
  emitter.colorKeys = {ColorKey{}};
  return emitter;
}

inline EffectDescription effectOf(const std::string& name, std::vector<EmitterDescription> emitters) {
  EffectDescription effect;
  effect.name = name;
  for (const EmitterDescription& emitter : emitters) {
    effect.triggerMask |= emitter.startTriggers | emitter.stopTriggers;
  }
  effect.emitters = std::move(emitters);
  return effect;
}

// Kit data of `effect` through the kit's own file writer and reader, with no texture.
inline KitDataHandle makeData(const EffectDescription& effect, DataListener* listener = nullptr) {
  std::vector<uint8_t> bytes = writeEffectFile(effect);
  return createData(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0, listener);
}

inline void updateFrames(float frames, int times = 1) {
  UpdateRecord record;
  record.deltaFrames = frames;
  for (int i = 0; i < times; ++i) {
    update(record);
  }
}

// The sprites of the frame in drawing order, over every group and layer.
inline std::vector<Sprite> frameSprites(int32_t group = 0, uint16_t layerMask = 0xFFFF) {
  std::vector<Sprite> sprites;
  forEachSpriteBatch(group, layerMask, [&sprites](const SpriteBatch& batch) {
    sprites.insert(sprites.end(), batch.sprites.begin(), batch.sprites.end());
  });
  return sprites;
}

}  // namespace sprite_particles::kit_test
