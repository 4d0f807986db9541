// The framework light manager's frame: one collect of the scene's light pieces and one submission to
// the deferred pass per camera, for 100 and 1,000 lights over 1 and 4 cameras (goal at 100 lights:
// under 5 % of a 60 fps frame, 833 us). The lights stand on transform nodes below a scene root, a mix
// of kinds as a set would hold them (per ten: six point, one spot, one game point, one hemisphere and
// one directional light); the pass is set up on a windowless device (llvmpipe), and a submission fills
// the pass's light lists through its own calls, as a camera set-up does. Also timed alone: the collect,
// and one submission.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/gfx_bench_device.h"
#include "zu/amf/frameworklightmanager.h"
#include "zu/amf/lightpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/sg/propertydatabase.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuLightPiece;

// The pass's set-up loads its default textures: each name answers one white texel.
class WhiteTextureLoader final : public zu::gfw::zuTextureLoader {
public:
  WhiteTextureLoader() { zuStonPtr<zu::gfw::zuTextureLoader>::set(this); }
  ~WhiteTextureLoader() override { zuStonPtr<zu::gfw::zuTextureLoader>::clear(this); }
  zuGrab<zuTexture> findTexture(const char*) override { return {}; }
  zuGrab<zuTexture> loadTexture(const char*) override {
    const uint32_t white = 0xFFFFFFFF;
    const zuTextureInitData texel{&white, 4, 4};
    const zuTexture2DDesc desc{1, 1, 1, 1, zvkFormat::R8G8B8A8_UNORM, zvkFormat::UNDEFINED, 1, 0,
                               zuTextureUsage::DEFAULT, zuBindFlags::SHADER_RESOURCE, 0, 0, nullptr};
    return device().createTexture2D(desc, &texel);
  }
  std::vector<zuGrab<zuTexture>> loadTextures(const char* const*, size_t) override { return {}; }
  zuGrab<zuTexture> loadModelTexture(const zuFileKey&, const char*) override { return {}; }
  void forgetTexture(zuTexture*) override {}
  bool resolveModelTexturePath(char*, const char*, const zuFileKey&, size_t) override { return false; }
  zu::gfw::zuImageDecoder getImageDecoder() override { return {}; }
  void setImageDecoder(const zu::gfw::zuImageDecoder&) override {}
};

// The pass, the property database and a scene of `count` lights, kept for the benchmark's length.
struct LightScene {
  explicit LightScene(int count) {
    db = new zu::sg::zuPropertyDatabase();
    pass = std::make_unique<::zuPBRRenderingPass>();
    pass->initialize({&device(), 256, 16, 0.5f, 64, 32});
    root = zu::sg::zuNode::create();
    static constexpr uint8_t kKinds[10] = {zuLightPiece::POINT,      zuLightPiece::POINT,       zuLightPiece::SPOT,
                                           zuLightPiece::POINT,      zuLightPiece::GAME_POINT,  zuLightPiece::POINT,
                                           zuLightPiece::HEMISPHERE, zuLightPiece::POINT,       zuLightPiece::DIRECTIONAL,
                                           zuLightPiece::POINT};
    for (int i = 0; i < count; ++i) {
      zuGrab<zu::sg::zuNode> node = zuLightPiece::createWithNode();
      node->setParent(root.get(), true);
      zuLightPiece* light = node->getPiece<zuLightPiece>();
      light->setLightType(kKinds[i % 10]);
      const float colour[4] = {1, 0.9f, 0.8f, 1};
      light->setColor(colour);
      light->setIntensity(2);
      light->setPriority(float(i % 3));
      light->setDistanceLimit(8);
      light->setConeAngle(0.7f);
      zu::sg::zuMatrix m = zu::sg::zuMatrix::identity();
      for (int a = 0; a < 3; ++a) m.at(a, a) = 100;   // as a joint's axes carry them
      m.at(3, 0) = float(i % 32) * 2.0f, m.at(3, 1) = 2.0f, m.at(3, 2) = float(i / 32) * 2.0f;
      node->getPiece<zu::sg::zuTransformPiece>()->setWorldMatrix(m);
    }
  }
  ~LightScene() {
    manager.collect(nullptr);
    root->destroy();
    root.reset();
    pass->clearLights();
    pass->terminate();
    pass.reset();
    device().present(true);
    db->destroy();
  }

  WhiteTextureLoader loader;
  zu::sg::zuPropertyDatabase* db = nullptr;
  std::unique_ptr<::zuPBRRenderingPass> pass;
  zuGrab<zu::sg::zuNode> root;
  zu::amf::zuFrameworkLightManager manager;
  zu::gfw::zuCameraParameters blocks[4];
};

// One frame: the collect, then a submission for each camera (its own parameter block).
void CollectAndSubmit(benchmark::State& state) {
  const int lights = int(state.range(0)), cameras = int(state.range(1));
  LightScene scene(lights);
  for (auto _ : state) {
    scene.manager.collect(scene.root.get());
    for (int c = 0; c < cameras; ++c) scene.manager.submit(scene.pass.get(), &scene.blocks[c], true);
  }
  state.counters["listed"] = double(scene.manager.lightCount());
}
BENCHMARK(CollectAndSubmit)->ArgsProduct({{100, 1000}, {1, 4}})->Unit(benchmark::kMicrosecond);

// The collect alone: the depth-first walk and the list of counted references.
void CollectAlone(benchmark::State& state) {
  LightScene scene(int(state.range(0)));
  for (auto _ : state) scene.manager.collect(scene.root.get());
}
BENCHMARK(CollectAlone)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One submission alone: the pass's lists cleared and refilled, the main light chosen.
void SubmitAlone(benchmark::State& state) {
  LightScene scene(int(state.range(0)));
  scene.manager.collect(scene.root.get());
  for (auto _ : state) scene.manager.submit(scene.pass.get(), &scene.blocks[0], true);
}
BENCHMARK(SubmitAlone)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
