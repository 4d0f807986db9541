// Draws per second through zvk (record + submit of 10,000 small draws) against the same draws issued
// straight in GL 4.5 on the same context, into the same target, from the same buffers; the note at
// the end gives the ratio per draw. Further functions split the zvk cost (recording alone, submit
// alone, the GPU layer driven without a command stream) so a ratio over the goal can be explained.
//
// Every timed iteration ends with a one-texel read of the target, which waits until the renderer has
// really drawn everything, so the figures are whole draws, not queued ones. Items per second come
// from wall-clock time (the software renderer draws on threads of its own); the note adds the CPU
// time of the submitting thread, which is where the API layers' own cost lies.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/gl.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/texture.h"
#include "zvk_draw_ps.spv.h"
#include "zvk_draw_vs.spv.h"

namespace {

namespace gpu = platform::gpu;

constexpr uint32_t kTarget = 64;       // 64x64 RGBA8 colour target
constexpr uint32_t kDraws = 10000;     // draws per iteration
constexpr uint32_t kSlots = 64;        // constant blocks the draws cycle through
constexpr uint32_t kSlotBytes = 256;   // a multiple of any uniform-buffer offset alignment GL may ask
constexpr uint32_t kBlockBytes = 32;   // what the shaders read: offsetScale and colour
constexpr uint32_t kVertexStride = 8;  // float2 positions
constexpr uint32_t kVertexBit = 1u << 0;

// The hand-written GL twin of shaders/zvk_draw.*.hlsl.
constexpr const char* kGlVertexShader = R"(#version 450
layout(std140, binding = 0) uniform Placement {
  vec4 offsetScale;
  vec4 color;
};
layout(location = 0) in vec2 position;
layout(location = 0) out vec4 vColor;
void main() {
  gl_Position = vec4(position * offsetScale.zw + offsetScale.xy, 0.5, 1.0);
  vColor = color;
}
)";
constexpr const char* kGlFragmentShader = R"(#version 450
layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vColor; }
)";

uint32_t slotOffset(uint32_t draw) { return (draw % kSlots) * kSlotBytes; }

// Everything both sides draw with; made once, on the first benchmark that needs it.
struct Scene {
  zvkInstanceData* instance = nullptr;
  zvkTextureData* target = nullptr;
  zvkBufferData* constants = nullptr;
  zvkBufferData* vertices = nullptr;
  zvkShaderData* vs = nullptr;
  zvkShaderData* ps = nullptr;
  zvkPipelineData* pipeline = nullptr;
  zvkDescriptorSetData* set = nullptr;
  zvkRenderPassData* pass = nullptr;
  zvkCommandBufferData* commands = nullptr;

  // The raw-GL side: its own program, vertex array and framebuffer over the zvk target and buffers.
  GLuint program = 0, vao = 0, fbo = 0;
  GLuint ubo = 0, vbo = 0;

  std::string error;   // empty when everything was made

  gpu::Device& device() const { return *instance->dx11.device(); }
  gpu::DeviceContext& context() const { return *instance->dx11.context(); }
};

bool fail(Scene& s, const std::string& what) {
  if (s.error.empty()) s.error = what;
  return false;
}

GLuint compileGl(Scene& s, GLenum stage, const char* source) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    fail(s, std::string("GL shader does not compile: ") + log);
  }
  return shader;
}

bool makeGlSide(Scene& s) {
  gpu::DeviceLock lock(s.device());
  GLuint vs = compileGl(s, GL_VERTEX_SHADER, kGlVertexShader);
  GLuint fs = compileGl(s, GL_FRAGMENT_SHADER, kGlFragmentShader);
  s.program = glCreateProgram();
  glAttachShader(s.program, vs);
  glAttachShader(s.program, fs);
  glLinkProgram(s.program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = GL_FALSE;
  glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
  if (!linked) return fail(s, "GL program does not link");

  s.ubo = s.constants->dx11.buffer()->glName();
  s.vbo = s.vertices->dx11.buffer()->glName();
  glCreateVertexArrays(1, &s.vao);
  glEnableVertexArrayAttrib(s.vao, 0);
  glVertexArrayAttribFormat(s.vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
  glVertexArrayAttribBinding(s.vao, 0, 0);
  glVertexArrayVertexBuffer(s.vao, 0, s.vbo, 0, kVertexStride);

  glCreateFramebuffers(1, &s.fbo);
  glNamedFramebufferTexture(s.fbo, GL_COLOR_ATTACHMENT0, zvkGetNativeTextureResourceDX11(s.target)->glName(), 0);
  glNamedFramebufferDrawBuffer(s.fbo, GL_COLOR_ATTACHMENT0);
  if (glCheckNamedFramebufferStatus(s.fbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return fail(s, "GL framebuffer over the target is incomplete");
  return true;
}

bool makeScene(Scene& s) {
  zvkCreateInstanceArgs instanceArgs{};
  instanceArgs.code = zvkCREATE_INSTANCE_ARGS_CODE;
  instanceArgs.format = static_cast<zvkFormat>(-2);
  instanceArgs.width = kTarget;
  instanceArgs.height = kTarget;
  if (zvkCreateInstance(&instanceArgs, &s.instance) != zvkSUCCESS) return fail(s, "no zvk instance");

  zvkCreateTextureArgs targetArgs{};
  targetArgs.code = zvkCREATE_TEXTURE_ARGS_CODE;
  targetArgs.desc = {zvkTEXTURE_DESC_CODE, zvkFormat::R8G8B8A8_UNORM, {kTarget, kTarget, 1}, 1, 1,
                     zvkTextureUsage::ATTACHMENT_BIT, 0};
  targetArgs.name = "draw bench target";
  if (zvkCreateTexture(s.instance, &targetArgs, &s.target) != zvkSUCCESS) return fail(s, "no target");

  // Slot k places its triangle in cell (k % 8, k / 8) of an 8x8 grid over the target.
  std::vector<float> blocks(kSlots * kSlotBytes / sizeof(float), 0.0f);
  for (uint32_t k = 0; k < kSlots; ++k) {
    float* b = &blocks[k * kSlotBytes / sizeof(float)];
    const float cx = float(k % 8), cy = float(k / 8);
    const float block[8] = {-1.0f + cx * 0.25f + 0.05f, -1.0f + cy * 0.25f + 0.05f, 0.15f, 0.15f,
                            (cx + 1) / 8, (cy + 1) / 8, 0.5f, 1.0f};
    std::copy(block, block + 8, b);
  }
  zvkCreateBufferArgs constantArgs{zvkCREATE_BUFFER_ARGS_CODE,
                                   {zvkBUFFER_DESC_CODE, kSlots * kSlotBytes, 1, zvkBufferUsage::CONSTANT_BIT,
                                    zvkBufferMemory::GPU},
                                   blocks.data(), "draw bench constants"};
  if (zvkCreateBuffer(s.instance, &constantArgs, &s.constants) != zvkSUCCESS) return fail(s, "no constant buffer");
  const float triangle[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  zvkCreateBufferArgs vertexArgs{zvkCREATE_BUFFER_ARGS_CODE,
                                 {zvkBUFFER_DESC_CODE, kVertexStride, 3, zvkBufferUsage::VERTEX_BIT,
                                  zvkBufferMemory::GPU},
                                 triangle, "draw bench vertices"};
  if (zvkCreateBuffer(s.instance, &vertexArgs, &s.vertices) != zvkSUCCESS) return fail(s, "no vertex buffer");

  zvkCreateShaderArgs vsArgs{zvkCREATE_SHADER_ARGS_CODE, zvkShaderStage::VERTEX, uint32_t(sizeof(zvk_draw_vs)),
                             zvk_draw_vs, "draw bench vs"};
  zvkCreateShaderArgs psArgs{zvkCREATE_SHADER_ARGS_CODE, zvkShaderStage::PIXEL, uint32_t(sizeof(zvk_draw_ps)),
                             zvk_draw_ps, "draw bench ps"};
  if (zvkCreateShader(s.instance, &vsArgs, &s.vs) != zvkSUCCESS ||
      zvkCreateShader(s.instance, &psArgs, &s.ps) != zvkSUCCESS)
    return fail(s, "shaders refused");

  const zvkVertexBinding binding{0, kVertexStride, 0};
  const zvkVertexAttribute attribute{0, 0, zvkFormat::R32G32_FLOAT, 0};
  zvkCreateGraphicsPipelineArgs pipelineArgs;
  pipelineArgs.shaders[0] = s.vs;
  pipelineArgs.shaders[1] = s.ps;
  pipelineArgs.shaderCount = 2;
  pipelineArgs.vertexBindings = &binding;
  pipelineArgs.vertexBindingCount = 1;
  pipelineArgs.vertexAttributes = &attribute;
  pipelineArgs.vertexAttributeCount = 1;
  pipelineArgs.topology = zvkPrimitiveTopology::TRIANGLE_LIST;
  pipelineArgs.cullMode = zvkCullMode::NONE;
  pipelineArgs.attachmentCount = 1;
  if (zvkCreateGraphicsPipeline(s.instance, &pipelineArgs, &s.pipeline) != zvkSUCCESS) return fail(s, "no pipeline");

  // The range makes the item take one dynamic offset per bind.
  const zvkDescriptorDynamicRange range{0, kBlockBytes};
  zvkDescriptorItem item;
  item.binding = 0;
  item.stages = kVertexBit;
  item.dynamicBuffer = s.constants;
  item.dynamicRanges = &range;
  zvkCreateDescriptorSetArgs setArgs{zvkCREATE_DESCRIPTOR_SET_ARGS_CODE, 1, &item};
  if (zvkCreateDescriptorSet(s.instance, &setArgs, &s.set) != zvkSUCCESS) return fail(s, "no descriptor set");

  zvkCreateRenderPassArgs passArgs;
  passArgs.colorAttachmentCount = 1;
  passArgs.colorAttachments[0].texture = s.target;
  passArgs.colorAttachments[0].loadOp = 1;
  if (zvkCreateRenderPass(s.instance, &passArgs, &s.pass) != zvkSUCCESS) return fail(s, "no render pass");

  zvkCreateCommandBufferArgs commandArgs{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
  if (zvkCreateCommandBuffer(s.instance, &commandArgs, &s.commands) != zvkSUCCESS)
    return fail(s, "no command buffer");
  return makeGlSide(s);
}

Scene*& sceneSlot() {
  static Scene* scene = nullptr;
  return scene;
}

Scene& scene() {
  Scene*& s = sceneSlot();
  if (!s) {
    s = new Scene();
    makeScene(*s);
  }
  return *s;
}

void destroyScene() {
  Scene* s = sceneSlot();
  if (!s) return;
  if (s->instance && s->instance->dx11.device()) {
    gpu::DeviceLock lock(s->device());
    if (s->program) glDeleteProgram(s->program);
    if (s->vao) glDeleteVertexArrays(1, &s->vao);
    if (s->fbo) glDeleteFramebuffers(1, &s->fbo);
  }
  if (s->commands) zvkDestroyCommandBuffer(s->commands);
  if (s->pass) zvkDestroyRenderPass(s->pass);
  if (s->set) zvkDestroyDescriptorSet(s->set);
  if (s->pipeline) zvkDestroyPipeline(s->pipeline);
  if (s->vs) zvkDestroyShader(s->vs);
  if (s->ps) zvkDestroyShader(s->ps);
  if (s->vertices) zvkDestroyBuffer(s->vertices);
  if (s->constants) zvkDestroyBuffer(s->constants);
  if (s->target) zvkDestroyTexture(s->target);
  if (s->instance) zvkDestroyInstance(s->instance);
  delete s;
  sceneSlot() = nullptr;
}

const zvkClearValue kClear = {{0.0f, 0.0f, 0.0f, 1.0f}};

// A frame's worth of zvk commands: the pass, then per draw the binds a real frame makes.
bool record(Scene& s) {
  const zvkBeginCommandBufferArgs begin{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
  const zvkCmdBeginRenderPassArgs beginPass{zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE, {0, 0, kTarget, kTarget}, 1, &kClear, 0};
  const zvkViewport viewport{0, 0, kTarget, kTarget, 0.0f, 1.0f};
  const zvkRect2D scissor{0, 0, kTarget, kTarget};
  const zvkCmdDrawArgs draw{zvkCMD_DRAW_ARGS_CODE, 3, 1, 0, 0};
  zvkCommandBufferData* cb = s.commands;
  bool ok = zvkBeginCommandBuffer(cb, &begin) == zvkSUCCESS;
  ok &= zvkCmdBeginRenderPass(cb, s.pass, &beginPass) == zvkSUCCESS;
  ok &= zvkCmdSetViewport(cb, &viewport) == zvkSUCCESS;
  ok &= zvkCmdSetScissor(cb, &scissor) == zvkSUCCESS;
  for (uint32_t i = 0; i < kDraws; ++i) {
    const uint32_t offset = slotOffset(i);
    ok &= zvkCmdBindPipeline(cb, s.pipeline) == zvkSUCCESS;
    ok &= zvkCmdBindDescriptorSets(cb, 0, 1, &s.set, 1, &offset) == zvkSUCCESS;
    ok &= zvkCmdBindVertexBuffer(cb, 0, s.vertices, 0) == zvkSUCCESS;
    ok &= zvkCmdDraw(cb, &draw) == zvkSUCCESS;
  }
  ok &= zvkCmdEndRenderPass(cb) == zvkSUCCESS;
  ok &= zvkEndCommandBuffer(cb) == zvkSUCCESS;
  return ok;
}

bool submit(Scene& s) {
  zvkSubmitCommandBufferArgs args{};
  args.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
  return zvkSubmitCommandBuffer(s.commands, &args) == zvkSUCCESS;
}

// Reading a texel back waits until every draw into the target is done.
void waitForTarget(Scene& s) {
  uint8_t texel[4] = {};
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{1, 1, 1};
  zvkReadTexture(s.target, &sub, &origin, &extent, sizeof texel, texel);
  benchmark::DoNotOptimize(texel);
}

std::vector<uint8_t> readTarget(Scene& s) {
  std::vector<uint8_t> pixels(kTarget * kTarget * 4);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D origin{0, 0, 0};
  const zvkExtent3D extent{kTarget, kTarget, 1};
  if (zvkReadTexture(s.target, &sub, &origin, &extent, uint32_t(pixels.size()), pixels.data()) != zvkSUCCESS)
    pixels.clear();
  return pixels;
}

// What each drawing benchmark left in the target, for the closing comparison.
std::map<std::string, std::vector<uint8_t>>& images() {
  static std::map<std::string, std::vector<uint8_t>> all;
  return all;
}

void finish(benchmark::State& state, Scene& s, const char* imageName) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
  if (imageName) images()[imageName] = readTarget(s);
}

#define REQUIRE_SCENE(state, s)                \
  Scene& s = scene();                          \
  if (!s.error.empty()) {                      \
    (state).SkipWithError(s.error.c_str());    \
    return;                                    \
  }

// ---- zvk ------------------------------------------------------------------------------------------

// The whole frame: record, submit, wait.
void BM_ZvkDraws(benchmark::State& state) {
  REQUIRE_SCENE(state, s);
  for (auto _ : state) {
    if (!record(s) || !submit(s)) {
      state.SkipWithError("zvk refused a command");
      break;
    }
    waitForTarget(s);
  }
  finish(state, s, "zvk");
}

// Recording alone: the entries' checks and the command stream, no GL at all.
void BM_ZvkRecordOnly(benchmark::State& state) {
  REQUIRE_SCENE(state, s);
  for (auto _ : state) {
    if (!record(s)) {
      state.SkipWithError("zvk refused a command");
      break;
    }
  }
  finish(state, s, nullptr);
}

// Submitting one recording again and again: replay into the GPU layer, GL, and the wait.
void BM_ZvkSubmitOnly(benchmark::State& state) {
  REQUIRE_SCENE(state, s);
  if (!record(s)) {
    state.SkipWithError("zvk refused a command");
    return;
  }
  for (auto _ : state) {
    if (!submit(s)) {
      state.SkipWithError("zvk refused the submit");
      break;
    }
    waitForTarget(s);
  }
  finish(state, s, "zvk submit");
}

// ---- the GPU layer without the command stream ------------------------------------------------------

// The calls a replay makes per draw, made directly: what the stream itself costs is the difference
// to the submit-only figure, what the layer costs over GL the difference to the raw-GL one. With
// `rebindEachDraw` false, pipeline and vertex buffer are bound once and only the constant range
// changes per draw: the floor of the layer, and what filtering repeated binds at record time could
// reach.
void gpuLayerFrames(benchmark::State& state, bool rebindEachDraw, const char* label) {
  REQUIRE_SCENE(state, s);
  zvk::InstanceDX11& dx = s.instance->dx11;
  gpu::DeviceContext& context = s.context();
  const gpu::Viewport viewport{0, 0, float(kTarget), float(kTarget), 0.0f, 1.0f};
  const gpu::Rect scissor{0, 0, int32_t(kTarget), int32_t(kTarget)};
  for (auto _ : state) {
    {
      gpu::DeviceLock lock(s.device());
      s.pass->dx11.begin(context, 1, &kClear);
      context.rsSetViewports(1, &viewport);
      context.rsSetScissorRects(1, &scissor);
      if (!rebindEachDraw) {
        s.pipeline->dx11.bind(context, dx.stencilReference());
        s.vertices->dx11.bindVertexBuffer(context, 0, kVertexStride, 0);
      }
      for (uint32_t i = 0; i < kDraws; ++i) {
        const uint32_t offset = slotOffset(i);
        if (rebindEachDraw) s.pipeline->dx11.bind(context, dx.stencilReference());
        s.set->dx11.bind(dx, context, 1, &offset);
        if (rebindEachDraw) s.vertices->dx11.bindVertexBuffer(context, 0, kVertexStride, 0);
        context.draw(3, 0);
      }
      context.omSetRenderTargets(0, nullptr, nullptr);
      context.clearState();
    }
    waitForTarget(s);
  }
  finish(state, s, label);
}

void BM_GpuLayerSameBinds(benchmark::State& state) { gpuLayerFrames(state, true, "GPU layer"); }
void BM_GpuLayerChangedBindsOnly(benchmark::State& state) {
  gpuLayerFrames(state, false, "GPU layer, changed binds");
}

// ---- raw GL ---------------------------------------------------------------------------------------

// One raw-GL frame on the layer's context, under the layer's lock. The layer's cached vertex array
// and framebuffer bindings are put back afterwards; every other piece of GL state is set again at
// the layer's next draw (a submit leaves the whole state dirty).
template <class Draws>
void glFrame(Scene& s, Draws draws) {
  gpu::DeviceLock lock(s.device());
  GLint layerVao = 0, layerFbo = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &layerVao);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &layerFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
  glViewport(0, 0, kTarget, kTarget);
  glScissor(0, 0, kTarget, kTarget);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisablei(GL_BLEND, 0);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearNamedFramebufferfv(s.fbo, GL_COLOR, 0, kClear.color);
  draws();
  glUseProgram(0);
  glBindVertexArray(GLuint(layerVao));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(layerFbo));
}

// The same draws, each with the binds the zvk frame makes: program, constant range, vertex input.
void BM_GlDraws(benchmark::State& state) {
  REQUIRE_SCENE(state, s);
  for (auto _ : state) {
    glFrame(s, [&s] {
      for (uint32_t i = 0; i < kDraws; ++i) {
        glUseProgram(s.program);
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, s.ubo, GLintptr(slotOffset(i)), kBlockBytes);
        glBindVertexArray(s.vao);
        glVertexArrayVertexBuffer(s.vao, 0, s.vbo, 0, kVertexStride);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
    });
    waitForTarget(s);
  }
  finish(state, s, "GL");
}

// Program and vertex array bound once, only the constant range per draw: the renderer's own floor.
void BM_GlChangedBindsOnly(benchmark::State& state) {
  REQUIRE_SCENE(state, s);
  for (auto _ : state) {
    glFrame(s, [&s] {
      glUseProgram(s.program);
      glBindVertexArray(s.vao);
      for (uint32_t i = 0; i < kDraws; ++i) {
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, s.ubo, GLintptr(slotOffset(i)), kBlockBytes);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
    });
    waitForTarget(s);
  }
  finish(state, s, "GL, changed binds");
}

#define DRAW_BENCHMARK(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()
DRAW_BENCHMARK(BM_ZvkDraws);
DRAW_BENCHMARK(BM_GlDraws);
DRAW_BENCHMARK(BM_ZvkRecordOnly);
DRAW_BENCHMARK(BM_ZvkSubmitOnly);
DRAW_BENCHMARK(BM_GpuLayerSameBinds);
DRAW_BENCHMARK(BM_GpuLayerChangedBindsOnly);
DRAW_BENCHMARK(BM_GlChangedBindsOnly);

// ---- the closing note -----------------------------------------------------------------------------

double nanosecondsPer(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond: return 1.0;
    case benchmark::kMicrosecond: return 1e3;
    case benchmark::kMillisecond: return 1e6;
    case benchmark::kSecond: return 1e9;
  }
  return 1.0;
}

// Per-draw figures of one function: wall time, and CPU time of the calling thread (what the API
// layers cost; the software renderer's own threads are not in it).
struct PerDraw {
  double wall = -1.0, cpu = -1.0;   // nanoseconds; negative when the function did not run
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The console report, keeping each function's times per draw: the median aggregate when
// repetitions give one, else the median of the single runs.
class NoteReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      const double scale = nanosecondsPer(r.time_unit) / kDraws;
      const PerDraw p{r.GetAdjustedRealTime() * scale, r.GetAdjustedCPUTime() * scale};
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[name] = p;
      } else {
        samples_[name].push_back(p);
      }
    }
  }

  PerDraw perDraw(const std::string& name) const {
    if (auto m = medians_.find(name); m != medians_.end()) return m->second;
    auto found = samples_.find(name);
    if (found == samples_.end() || found->second.empty()) return {};
    std::vector<double> wall, cpu;
    for (const PerDraw& p : found->second) {
      wall.push_back(p.wall);
      cpu.push_back(p.cpu);
    }
    return {median(wall), median(cpu)};
  }

 private:
  std::map<std::string, PerDraw> medians_;
  std::map<std::string, std::vector<PerDraw>> samples_;
};

bool sameImage(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(int(a[i]) - int(b[i])) > 1) return false;
  return true;
}

size_t coveredPixels(const std::vector<uint8_t>& image) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < image.size(); i += 4) n += image[i] || image[i + 1] || image[i + 2];
  return n;
}

void printNote(const NoteReporter& r) {
  const PerDraw zvk = r.perDraw("BM_ZvkDraws"), gl = r.perDraw("BM_GlDraws");
  std::printf("\nzvk against raw GL, %u draws per frame, each frame ending with a texel read; medians per draw\n"
              "(wall: what the frame took; cpu: the submitting thread alone, the renderer's threads not counted):\n",
              kDraws);
  auto line = [](const char* what, const PerDraw& p) {
    if (p.wall < 0)
      std::printf("  %-44s not run\n", what);
    else
      std::printf("  %-44s %8.1f ns wall %8.1f ns cpu %10.0f draws/s\n", what, p.wall, p.cpu, 1e9 / p.wall);
  };
  line("zvk: record + submit + wait", zvk);
  line("raw GL: same draws + wait", gl);
  line("zvk: record only", r.perDraw("BM_ZvkRecordOnly"));
  line("zvk: submit + wait of a recorded frame", r.perDraw("BM_ZvkSubmitOnly"));
  line("GPU layer: replay's calls made directly", r.perDraw("BM_GpuLayerSameBinds"));
  line("GPU layer: only the changing bind per draw", r.perDraw("BM_GpuLayerChangedBindsOnly"));
  line("raw GL: only the changing bind per draw", r.perDraw("BM_GlChangedBindsOnly"));
  if (zvk.wall > 0 && gl.wall > 0) {
    const double ratio = zvk.wall / gl.wall;
    std::printf("  ratio zvk / raw GL per draw: %.2fx wall, %.2fx cpu (goal: under 2x: %s)\n", ratio, zvk.cpu / gl.cpu,
                ratio < 2.0 ? "met" : "not met");
  }
  const auto& all = images();
  auto reference = all.find("GL");
  if (reference != all.end()) {
    std::printf("  GL frame covers %zu of %u pixels\n", coveredPixels(reference->second), kTarget * kTarget);
    for (const auto& [name, image] : all)
      if (name != "GL")
        std::printf("  %-44s %s\n", (name + " frame equals the GL frame:").c_str(),
                    sameImage(image, reference->second) ? "yes" : "NO");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Headless whatever the shell says, unless it says otherwise explicitly.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  // The software renderer allocates and frees megabytes per frame. Left to itself, the C heap gives
  // them back to the system (and faults them in again) until some earlier large free has raised its
  // thresholds, which made a function's figure depend on what ran before it. Fixed thresholds keep
  // every function on the same footing.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // The closing note is written beside the console report; another format asked for gets the plain
  // run without it.
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_format=", 0) == 0) console = arg == "--benchmark_format=console";
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (console) {
    NoteReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printNote(reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  destroyScene();
  return 0;
}
