// The 3-D frames on the software GPU (llvmpipe) against their floor, at 1280 x 720.
// Floor: the frame replayed straight on GL 4.5 in a context of its own (the platform layer's offscreen
// GL context, not the engine's GPU layer): the real frame's textures, framebuffers, clears, copies and
// viewports as a GL trace of it shows them, each run of draws into one target merged into one
// full-viewport triangle whose fragment shader is one texelFetch, glFinish after each frame
// (bench/floor/: the tables, the replayer, how to take the trace again).
// Rows, each with the built-in cube maps as the device picks them (BC6H; twins 0) and with their
// RGBA16F twins forced (twins 1):
// - PlainDeferredAgainstFloor: gfx_pbrframe_bench's plain deferred frame (the lit set, the image-based
//   light, every optional effect off), each frame recorded, submitted and waited for (a texel of the back
//   buffer read back), interleaved frame by frame with its floor (9 layers).
// - SkyFrameAgainstFloor: view_skyframe_bench's sky frame (every effect of the "sky3d" preset), frame
//   start to frame start, interleaved round by round with its floor (the frame loop held meanwhile).
// Each row's counters: the medians of the real frame and of the floor, and the median of the rounds'
// ratios; then the frame's split as the GPU profiler's scopes time it (the median of 8 frames, printed
// as a table). CubeSampling: one full-viewport RGBA16F layer sampling the built-in radiance cube's shape
// (32 x 32, 5 levels) at a level across its mips, in BC6H and in RGBA16F: the factor BC6H sampling
// costs llvmpipe.
// SSAOInPlainFrames, HiZBuildInPlainFrames: the occlusion step and the Hi-Z build in plain frames, their
// GPU times from the profiler (RGBA16F cube maps); the *MathsFloor rows: the floors their formulas set
// (and the deferred resolver's), layers of the formulas' reads straight on GL, in plain frames.
// Goals (twins forced): the plain frame at most 2.5x its floor, the sky frame at most 2x; the
// occlusion and its blur at most +0.5 plain frames, the Hi-Z build at most 0.2. Where a frame misses
// its goal, RESULTS.md names the passes whose own maths set it, with their shares.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/floor/floor_frame.h"
#include "bench/floor/plain_deferred_layers.h"
#include "bench/floor/sky_frame_layers.h"
#include "bench/gfx_plain_frame.h"
#include "bench/gpu_profile_split.h"
#include "bench/view_sky_scene.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "platform/window/gl_context.h"
#include "zu/gfx/builtincubemaps.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/texture.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// The floor's GL context, made once; current on the calling thread only inside run().
class FloorContext {
public:
  static FloorContext& get() {
    static FloorContext context;
    return context;
  }
  bool ok() const { return context_ != nullptr; }
  template <class Work>
  void run(Work&& work) {
    context_->makeCurrent();
    work();
    context_->release();
  }

private:
  FloorContext() {
    std::string error;
    context_ = platform::window::GlContext::create(false, &error);
    if (!context_) std::fprintf(stderr, "no GL context for the floor: %s\n", error.c_str());
  }
  std::unique_ptr<platform::window::GlContext> context_;
};

// The floor of a frame in the floor's context.
class Floor {
public:
  explicit Floor(const floorframe::FloorFrame& frame) {
    FloorContext::get().run([&] { gl_ = std::make_unique<floorframe::FloorFrameGl>(frame); });
  }
  ~Floor() {
    FloorContext::get().run([&] { gl_.reset(); });
  }
  double draw() {
    double s = 0;
    FloorContext::get().run([&] {
      const auto t0 = Clock::now();
      gl_->draw();
      s = seconds(t0, Clock::now());
    });
    return s;
  }

private:
  std::unique_ptr<floorframe::FloorFrameGl> gl_;
};

// The built-in cube maps' form for a row: RGBA16F forced, or the device's choice.
class CubemapForm {
public:
  explicit CubemapForm(bool twins) {
    if (twins) zuOverrideBuiltinCubemapForm(&form_);
  }
  ~CubemapForm() { zuOverrideBuiltinCubemapForm(nullptr); }

private:
  const zuBuiltinCubemapForm form_ = zuBuiltinCubemapForm::RGBA16F;
};

// gfx_pbrframe_bench's plain frame (with `ssaoScene`, gfx_ssao_bench's: two cubes and a sphere on
// the lit set, the occlusion on at the camera's default values); draw() records it (as the frame loop
// does, with the profiler's frame while the profiler is on, and `extra` after the frame's own steps),
// submits it and waits for the GPU.
class PlainFrame {
public:
  explicit PlainFrame(bool ssaoScene = false) : d_(plainFrameDevice()), frame_(&d_, kPlainFrameWidth, kPlainFrameHeight) {
    if (ssaoScene) frame_.addCubesAndSphere();
    setPlainFrameSwitches(frame_.pass());
    if (ssaoScene) {
      zu::gfw::zuIPBRPassSetup& setup = frame_.pass();
      const float settings[zu::gfw::zuSSAOSettingsCount] = {2.0f, 0.5f, 1.0f, 15.0f, 0.3f, 0.1f, 0.1f, 0.125f};
      setup.setSSAOSettings(settings);
      setup.setSwitch(zu::gfw::zuPassSwitch::SSAO, true);
    }
  }

  void draw(const std::function<void(zuContext*)>& extra = {}) {
    zuContext* context = d_.getBackBufferContext();
    zuGpuProfiler* profiler = zuGpuProfiler::instance();
    const bool profiling = profiler && profiler->enabled;
    context->beginCommand(nullptr, 0);
    if (profiling) profiler->beginFrame(context);
    frame_.pass().beginFrameSetUp();
    frame_.pass().execute(&d_, nullptr);
    frame_.pass().copyToBackBuffer(&d_);
    if (extra) extra(context);
    if (profiling) profiler->endFrame(context);
    context->endCommand();
    submitAndPresent(d_);
    // A read of the back buffer waits for everything the frame drew.
    uint32_t texel = 0;
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{1, 1, 1};
    zvkReadTexture(d_.getBackBufferTexture()->getZvkTexture(), &sub, &offset, &extent, 4, &texel);
  }

  zuDevice& device() { return d_; }
  zuPBRRenderingPass& pass() { return frame_.pass(); }

private:
  zuDevice& d_;
  gfx::testing::LitSetFrame frame_;
};

void setCounters(benchmark::State& state, const std::vector<double>& real, const std::vector<double>& floor,
                 const std::vector<double>& ratios, size_t layers) {
  state.counters["real_ms"] = median(real) * 1e3;
  state.counters["floor_ms"] = median(floor) * 1e3;
  state.counters["x_floor"] = median(ratios);
  state.counters["layers"] = double(layers);
}

void PlainDeferredAgainstFloor(benchmark::State& state) {
  const bool twins = state.range(0) != 0;
  if (!FloorContext::get().ok()) return state.SkipWithError("no GL context for the floor");
  CubemapForm form(twins);
  PlainFrame real;
  Floor floor(floorframe::kPlainDeferredFrame);
  for (int warm = 0; warm < 5; ++warm) {
    real.draw();
    floor.draw();
  }
  std::vector<double> reals, floors, ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    real.draw();
    const double r = seconds(t0, Clock::now());
    const double f = floor.draw();
    state.SetIterationTime(r);
    reals.push_back(r);
    floors.push_back(f);
    ratios.push_back(r / f);
  }
  setCounters(state, reals, floors, ratios, floorframe::kPlainDeferredFrame.layers());

  zuGpuProfiler* profiler = zuGpuProfiler::instance();
  if (!profiler) return;
  profiler->enabled = true;
  gpuprofile::SplitTable split;
  for (int i = 0; i < 9; ++i) {
    real.draw();
    if (i > 0) split.add(gpuprofile::lastFrame(*profiler));
  }
  profiler->enabled = false;
  split.print(twins ? "The plain deferred frame, RGBA16F cube maps" : "The plain deferred frame, cube maps as built");
}
BENCHMARK(PlainDeferredAgainstFloor)->ArgName("twins")->Arg(1)->Arg(0)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void SkyFrameAgainstFloor(benchmark::State& state) {
  const bool twins = state.range(0) != 0;
  if (!FloorContext::get().ok()) return state.SkipWithError("no GL context for the floor");
  CubemapForm form(twins);
  SkyScene scene(false, 0);
  if (scene.error) return state.SkipWithError(scene.error);
  Floor floor(floorframe::kSkyFrameFrame);
  // The floor's first frames build its shaders: outside the rounds.
  scene.host().hold();
  for (int warm = 0; warm < 3; ++warm) floor.draw();
  scene.host().resume();
  constexpr int kFramesPerRound = 3;
  std::vector<double> reals, floors, ratios;
  for (auto _ : state) {
    std::vector<double> r, f;
    for (int i = 0; i < kFramesPerRound; ++i) r.push_back(scene.timeFrame());
    scene.host().hold();
    // The held frame's predecessor may still be drawing: let it finish first.
    std::this_thread::sleep_for(std::chrono::duration<double>(2 * median(r)));
    for (int i = 0; i < kFramesPerRound; ++i) f.push_back(floor.draw());
    scene.host().resume();
    state.SetIterationTime(median(r));
    reals.push_back(median(r));
    floors.push_back(median(f));
    ratios.push_back(median(r) / median(f));
  }
  setCounters(state, reals, floors, ratios, floorframe::kSkyFrameFrame.layers());

  zuGpuProfiler* profiler = zuGpuProfiler::instance();
  if (!profiler) return;
  profiler->enabled = true;
  gpuprofile::SplitTable split;
  scene.timeFrame();
  scene.timeFrame();
  for (int i = 0; i < 8; ++i) {
    scene.host().hold();
    // The frame loop closes a profiler frame for each recording it submits: the one of the 3-D draw.
    split.add(gpuprofile::lastFrameWith(*profiler, "zu::gfw::zuRenderer::draw3D"));
    scene.host().resume();
    scene.timeFrame();
  }
  profiler->enabled = false;
  split.print(twins ? "The sky frame, RGBA16F cube maps" : "The sky frame, cube maps as built");
}
BENCHMARK(SkyFrameAgainstFloor)->ArgName("twins")->Arg(1)->Arg(0)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// One full-viewport layer into an RGBA16F target sampling a cube of the built-in radiance cube's shape
// once a pixel, the direction and the level changing across the screen.
class CubeLayer {
public:
  explicit CubeLayer(bool bc6h) {
    glCreateTextures(GL_TEXTURE_2D, 1, &target_);
    glTextureStorage2D(target_, 1, GL_RGBA16F, 2048, 1024);
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, target_, 0);
    glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &cube_);
    constexpr int kSize = 32, kLevels = 5;
    glTextureStorage2D(cube_, kLevels, bc6h ? GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT : GL_RGBA16F, kSize, kSize);
    for (int level = 0; level < kLevels; ++level) {
      const int size = kSize >> level;
      if (bc6h) {
        // Mode 0 blocks of a grey: every block the same 16 bytes.
        const int blocks = std::max(1, (size + 3) / 4);
        std::vector<uint8_t> data(size_t(blocks) * blocks * 16 * 6, 0);
        for (size_t b = 0; b < data.size(); b += 16) data[b + 1] = 0x40;
        glCompressedTextureSubImage3D(cube_, level, 0, 0, 0, size, size, 6, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT,
                                      GLsizei(data.size()), data.data());
      } else {
        std::vector<uint16_t> data(size_t(size) * size * 4 * 6, 0x3800);   // 0.5
        glTextureSubImage3D(cube_, level, 0, 0, 0, size, size, 6, GL_RGBA, GL_HALF_FLOAT, data.data());
      }
    }
    glCreateSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    const char* vs =
        "#version 450\nout gl_PerVertex { vec4 gl_Position; };\n"
        "void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2); gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
    const char* fs =
        "#version 450\nlayout(binding = 0) uniform samplerCube cube;\nlayout(location = 0) out vec4 o;\n"
        "void main() {\n"
        "  vec2 uv = gl_FragCoord.xy / vec2(1280.0, 720.0);\n"
        "  vec3 dir = vec3(cos(uv.x * 6.2832) * sin(uv.y * 3.1416), cos(uv.y * 3.1416), sin(uv.x * 6.2832) * sin(uv.y * 3.1416));\n"
        "  o = textureLod(cube, dir, uv.x * 4.0);\n"
        "}\n";
    vertex_ = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &vs);
    fragment_ = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &fs);
    glCreateProgramPipelines(1, &pipeline_);
    glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vertex_);
    glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, fragment_);
    glCreateVertexArrays(1, &vertexArray_);
  }
  ~CubeLayer() {
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteProgramPipelines(1, &pipeline_);
    glDeleteProgram(vertex_);
    glDeleteProgram(fragment_);
    glDeleteSamplers(1, &sampler_);
    glDeleteTextures(1, &cube_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &target_);
  }
  void draw() {
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, 1280, 720);
    glBindProgramPipeline(pipeline_);
    glBindVertexArray(vertexArray_);
    glBindTextureUnit(0, cube_);
    glBindSampler(0, sampler_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
  }

private:
  GLuint target_ = 0, framebuffer_ = 0, cube_ = 0, sampler_ = 0, vertex_ = 0, fragment_ = 0, pipeline_ = 0,
         vertexArray_ = 0;
};

void CubeSampling(benchmark::State& state) {
  if (!FloorContext::get().ok()) return state.SkipWithError("no GL context for the floor");
  std::vector<double> bc6h, rgba16f;
  FloorContext::get().run([&] {
    CubeLayer compressed(true), twin(false);
    for (int warm = 0; warm < 2; ++warm) {
      compressed.draw();
      twin.draw();
    }
    for (auto _ : state) {
      auto t0 = Clock::now();
      compressed.draw();
      const double b = seconds(t0, Clock::now());
      t0 = Clock::now();
      twin.draw();
      const double r = seconds(t0, Clock::now());
      state.SetIterationTime(b);
      bc6h.push_back(b);
      rgba16f.push_back(r);
    }
  });
  state.counters["bc6h_ms"] = median(bc6h) * 1e3;
  state.counters["rgba16f_ms"] = median(rgba16f) * 1e3;
  state.counters["factor"] = median(bc6h) / median(rgba16f);
}
BENCHMARK(CubeSampling)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The profiler's split of `frames` frames of `scene` (each drawn with `extra`), RGBA16F cube maps.
gpuprofile::SplitTable profiledFrames(PlainFrame& scene, int frames, const std::function<void(zuContext*)>& extra = {}) {
  gpuprofile::SplitTable split;
  zuGpuProfiler* profiler = zuGpuProfiler::instance();
  if (!profiler) return split;
  profiler->enabled = true;
  scene.draw(extra);
  for (int i = 0; i < frames; ++i) {
    scene.draw(extra);
    split.add(gpuprofile::lastFrame(*profiler));
  }
  profiler->enabled = false;
  return split;
}

// gfx_ssao_bench's frame with the occlusion and its blur (the frame's "SSAO" step), RGBA16F cube
// maps: the step's GPU time from the profiler, in frames without it (the frame's "Total" less the step).
void SSAOInPlainFrames(benchmark::State& state) {
  CubemapForm form(true);
  PlainFrame scene(true);
  for (int warm = 0; warm < 3; ++warm) scene.draw();
  std::vector<double> ssao, rest;
  for (auto _ : state) {
    gpuprofile::SplitTable split = profiledFrames(scene, 1);
    const double step = split.gpuOf("SSAO"), total = split.rows() ? split.medianGpu(0) : -1;
    state.SetIterationTime(std::max(total, 0.0) * 1e-3);
    ssao.push_back(step);
    rest.push_back(total - step);
  }
  state.counters["ssao_ms"] = median(ssao);
  state.counters["rest_ms"] = median(rest);
  state.counters["plain_frames"] = median(ssao) / median(rest);
  profiledFrames(scene, 5).print("The frame with the occlusion and its blur, RGBA16F cube maps");
}
BENCHMARK(SSAOInPlainFrames)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Hi-Z builder's eight level draws over the pass's pyramid (holder render target 9) recorded after
// the plain frame (RGBA16F cube maps) in its profiler frame: the build's GPU time in plain frames.
void HiZBuildInPlainFrames(benchmark::State& state) {
  CubemapForm form(true);
  PlainFrame scene;
  zuToolkitTask* builder = scene.pass().getTask(zuPBRRenderingPass::kHiZBuilderTask);
  const auto build = [&](zuContext* context) {
    zuGpuProfileScope scope(context, "Hi-Z build");
    builder->render(&scene.device(), context, nullptr);
  };
  for (int warm = 0; warm < 3; ++warm) scene.draw(build);
  std::vector<double> hiz, rest;
  for (auto _ : state) {
    gpuprofile::SplitTable split = profiledFrames(scene, 1, build);
    const double step = split.gpuOf("Hi-Z build"), total = split.rows() ? split.medianGpu(0) : -1;
    state.SetIterationTime(std::max(step, 0.0) * 1e-3);
    hiz.push_back(step);
    rest.push_back(total - step);
  }
  state.counters["hiz_ms"] = median(hiz);
  state.counters["plain_ms"] = median(rest);
  state.counters["plain_frames"] = median(hiz) / median(rest);
}
BENCHMARK(HiZBuildInPlainFrames)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor a pass's own formula sets: layers into R32F targets of the pass's sizes, each pixel
// making the formula's count of depth reads (texelFetch of an R32F texture, scattered over a 32-pixel
// disc as a kernel's taps are) and summing them.
struct FetchLayer {
  int width, height;       // the target texture
  int viewWidth, viewHeight;
  int fetches;
};

class FetchLayers {
public:
  explicit FetchLayers(std::vector<FetchLayer> layers) : layers_(std::move(layers)) {
    glCreateTextures(GL_TEXTURE_2D, 1, &depth_);
    glTextureStorage2D(depth_, 1, GL_R32F, 2048, 1024);
    const float half = 0.5f;
    glClearTexImage(depth_, 0, GL_RED, GL_FLOAT, &half);
    const char* vs =
        "#version 450\nout gl_PerVertex { vec4 gl_Position; };\n"
        "void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2); gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
    vertex_ = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &vs);
    glCreateVertexArrays(1, &vertexArray_);
    for (const FetchLayer& l : layers_) {
      GLuint target = 0, framebuffer = 0, pipeline = 0;
      glCreateTextures(GL_TEXTURE_2D, 1, &target);
      glTextureStorage2D(target, 1, GL_R32F, l.width, l.height);
      glCreateFramebuffers(1, &framebuffer);
      glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
      const std::string fs = "#version 450\nlayout(binding = 0) uniform sampler2D depth;\nlayout(location = 0) out float o;\n"
                             "void main() {\n  ivec2 p = ivec2(gl_FragCoord.xy);\n  float sum = 0.0;\n"
                             "  for (int i = 0; i < " + std::to_string(l.fetches) + "; ++i) {\n"
                             "    float a = float(i) * 2.39996, r = 32.0 * sqrt(float(i + 1) / " + std::to_string(l.fetches) + ".0);\n"
                             "    sum += texelFetch(depth, clamp(p + ivec2(r * cos(a), r * sin(a)), ivec2(0), ivec2(2047, 1023)), 0).r;\n"
                             "  }\n  o = sum;\n}\n";
      const char* text = fs.c_str();
      const GLuint fragment = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &text);
      glCreateProgramPipelines(1, &pipeline);
      glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vertex_);
      glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, fragment);
      targets_.push_back(target);
      framebuffers_.push_back(framebuffer);
      pipelines_.push_back(pipeline);
      fragments_.push_back(fragment);
    }
  }
  ~FetchLayers() {
    for (size_t i = 0; i < layers_.size(); ++i) {
      glDeleteProgramPipelines(1, &pipelines_[i]);
      glDeleteProgram(fragments_[i]);
      glDeleteFramebuffers(1, &framebuffers_[i]);
      glDeleteTextures(1, &targets_[i]);
    }
    glDeleteProgram(vertex_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteTextures(1, &depth_);
  }
  double draw() {
    const auto t0 = Clock::now();
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(vertexArray_);
    glBindTextureUnit(0, depth_);
    for (size_t i = 0; i < layers_.size(); ++i) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers_[i]);
      glViewport(0, 0, layers_[i].viewWidth, layers_[i].viewHeight);
      glBindProgramPipeline(pipelines_[i]);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glFinish();
    return seconds(t0, Clock::now());
  }

private:
  std::vector<FetchLayer> layers_;
  std::vector<GLuint> targets_, framebuffers_, pipelines_, fragments_;
  GLuint depth_ = 0, vertex_ = 0, vertexArray_ = 0;
};

// The layers against the plain frame (RGBA16F cube maps), interleaved frame by frame: their floor in
// plain frames.
void timeAgainstPlainFrame(benchmark::State& state, std::vector<FetchLayer> layers) {
  if (!FloorContext::get().ok()) return state.SkipWithError("no GL context for the floor");
  CubemapForm form(true);
  PlainFrame real;
  std::unique_ptr<FetchLayers> floor;
  FloorContext::get().run([&] { floor = std::make_unique<FetchLayers>(std::move(layers)); });
  const auto floorDraw = [&] {
    double s = 0;
    FloorContext::get().run([&] { s = floor->draw(); });
    return s;
  };
  for (int warm = 0; warm < 3; ++warm) {
    real.draw();
    floorDraw();
  }
  std::vector<double> reals, floors, shares;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    real.draw();
    const double r = seconds(t0, Clock::now());
    const double f = floorDraw();
    state.SetIterationTime(f);
    reals.push_back(r);
    floors.push_back(f);
    shares.push_back(f / r);
  }
  FloorContext::get().run([&] { floor.reset(); });
  state.counters["plain_ms"] = median(reals) * 1e3;
  state.counters["floor_ms"] = median(floors) * 1e3;
  state.counters["plain_frames"] = median(shares);
}

// The occlusion's formula: at every pixel of the 1280 x 720 target (the one-channel R32F "SSAO
// Target" of 2048 x 1024) a read of the depth for each of its 64 kernel vectors that lies on the
// normal's side (half of them, on average: 32), with the pixel's own three G-buffer reads; its blur's:
// 16 taps of the image and 16 of the depth around the centre's three reads, in each of its two passes.
void SSAOMathsFloor(benchmark::State& state) {
  timeAgainstPlainFrame(state, {{2048, 1024, 1280, 720, 35}, {2048, 1024, 1280, 720, 35}, {2048, 1024, 1280, 720, 35}});
}
BENCHMARK(SSAOMathsFloor)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The deferred resolver's: its lights' pass reads eight texels a pixel (the five G-buffer targets, the
// screen-space shadow, the irradiance, the occlusion), its image-based composite thirteen (the five,
// the occlusion, the four of the BRDF table's bilinear read, the radiance and the two light sums).
void ResolverMathsFloor(benchmark::State& state) {
  timeAgainstPlainFrame(state, {{2048, 1024, 1280, 720, 8}, {2048, 1024, 1280, 720, 13}});
}
BENCHMARK(ResolverMathsFloor)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Hi-Z build's: levels 1 to 8 of the 512 x 256 pyramid, four reads a texel, one draw a level.
void HiZMathsFloor(benchmark::State& state) {
  std::vector<FetchLayer> levels;
  for (int level = 1; level < 9; ++level)
    levels.push_back({std::max(512 >> level, 1), std::max(256 >> level, 1), std::max(512 >> level, 1),
                      std::max(256 >> level, 1), 4});
  timeAgainstPlainFrame(state, std::move(levels));
}
BENCHMARK(HiZMathsFloor)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
