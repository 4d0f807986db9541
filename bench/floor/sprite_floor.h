#pragma once

// The floor of the effects benchmarks, and the report that gives their medians to their closing notes.
//
// The floor: the same sprites as a benchmark's effects (their count, their
// size on screen, their places, their blend) drawn straight in OpenGL 4.5 on a context of its own (the
// platform layer's window context: a hidden SDL window, or EGL surfaceless without a display), not
// through the engine's GPU layer. One frame clears a colour target of the deferred pass's format
// (RGBA16F) and a depth target at the benchmark's size and, with sprites, uploads the frame's quads
// (four vertices each, as the kit writes them every frame) into one buffer and draws them all in one
// indexed draw whose shaders only place the vertex and hand its colour on, depth tested without
// writes; then it waits for the GPU (glFinish). What the sprites add to such a frame is the least any
// drawing of them can add on the same renderer.
//
// The sprites stand where the kit's simulation puts them: each effect's burst leaves its centre in
// directions uniform over a cap around the emitter's axis, at speeds uniform in the emitter's range,
// and has flown for its effect's age.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/window/gl_context.h"

namespace bench_floor {

// Where the effects stand and how their sprites fly.
struct SpriteField {
  struct Effect {
    float centre[3];
    float age;  // seconds its sprites have flown
  };
  std::vector<Effect> effects;
  uint32_t spritesPerEffect = 500;
  float speedMin = 0.0f, speedMax = 1.0f;  // units a second
  float coneAngle = 3.14159265f;           // half-angle around the axis, radians
  float axis[3] = {0.0f, 1.0f, 0.0f};
  float edge = 0.05f; // a sprite's edge in world units
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool additive = true;  // else alpha blending
};

// The camera the sprites are seen from (a perspective camera looking at `target`).
struct FloorCamera {
  float eye[3] = {0.0f, 0.0f, 5.0f};
  float target[3] = {0.0f, 0.0f, 0.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
  float fieldOfViewY = 0.8f;  // radians
  float nearClip = 0.1f, farClip = 100.0f;
};

class GlSpriteFloor {
 public:
  // Null, with the reason in `error`, when no GL 4.5 context or target could be made.
  static std::unique_ptr<GlSpriteFloor> create(uint32_t width, uint32_t height, const SpriteField& field,
                                               const FloorCamera& camera, std::string* error) {
    std::unique_ptr<GlSpriteFloor> floor(new GlSpriteFloor(width, height));
    floor->context_ = platform::window::GlContext::create(false, error);
    if (!floor->context_ || !floor->context_->makeCurrent()) {
      if (error && error->empty()) *error = "no GL 4.5 context";
      return nullptr;
    }
    const bool made = floor->make(field, camera, error);
    floor->context_->release();
    if (!made) return nullptr;
    return floor;
  }

  ~GlSpriteFloor() {
    if (!context_ || !context_->makeCurrent()) return;
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &colour_);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteProgram(program_);
    context_->release();
  }

  // One frame: the clears, with `sprites` the upload and the one draw, then the wait.
  void frame(bool sprites) {
    context_->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, black);
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
    if (sprites) {
      glInvalidateBufferData(vertexBuffer_);
      glNamedBufferSubData(vertexBuffer_, 0, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data());
      glUseProgram(program_);
      glBindVertexArray(vertexArray_);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      glDepthMask(GL_FALSE);
      glEnable(GL_BLEND);
      // The kit's blend states: alpha always keeps the larger of the two.
      glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
      if (additive_)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
      else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
      glDrawElements(GL_TRIANGLES, GLsizei(spriteCount_ * 6), GL_UNSIGNED_INT, nullptr);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
    }
    glFinish();
    context_->release();
  }

  // The sprites moved on to `later` seconds after their effects' ages (made before it is timed).
  void flyOn(float later) { place(later); }

  uint32_t spriteCount() const { return spriteCount_; }
  // Mean pixels a sprite covers (its quad's projected area), over all sprites.
  double meanSpritePixels() const { return meanPixels_; }

 private:
  struct Vertex {
    float position[3];
    uint8_t colour[4];
  };

  GlSpriteFloor(uint32_t width, uint32_t height) : width_(width), height_(height) {}

  static void normalise(float v[3]) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n > 0.0f)
      for (int i = 0; i < 3; ++i) v[i] /= n;
  }
  static void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  }

  // The sprites, as the kit's burst places them after each effect's age and `later` seconds more,
  // each a camera-facing quad. The same directions and speeds every time.
  void place(float later) {
    vertices_.clear();
    const SpriteField& field = field_;
    const float *right = right_, *up = up_;
    std::mt19937 random(20261229u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float axis[3] = {field.axis[0], field.axis[1], field.axis[2]};
    normalise(axis);
    const float helper[3] = {std::fabs(axis[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(axis[0]) < 0.9f ? 0.0f : 1.0f, 0.0f};
    float u[3], w[3];
    cross(axis, helper, u);
    normalise(u);
    cross(axis, u, w);
    uint8_t colour[4];
    for (int c = 0; c < 4; ++c) colour[c] = uint8_t(std::lround(std::fmin(std::fmax(field.colour[c], 0.0f), 1.0f) * 255.0f));
    const float half = field.edge * 0.5f;
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    double pixels = 0;
    for (const SpriteField::Effect& effect : field.effects) {
      for (uint32_t s = 0; s < field.spritesPerEffect; ++s) {
        const float cosTheta = 1.0f - unit(random) * (1.0f - std::cos(field.coneAngle));
        const float phi = 6.28318531f * unit(random);
        const float sinTheta = std::sqrt(std::fmax(0.0f, 1.0f - cosTheta * cosTheta));
        const float speed = field.speedMin + (field.speedMax - field.speedMin) * unit(random);
        float p[3];
        for (int i = 0; i < 3; ++i) {
          const float d = axis[i] * cosTheta + (u[i] * std::cos(phi) + w[i] * std::sin(phi)) * sinTheta;
          p[i] = effect.centre[i] + d * speed * (effect.age + later);
        }
        for (const auto& corner : corners) {
          Vertex v;
          for (int i = 0; i < 3; ++i) v.position[i] = p[i] + (right[i] * corner[0] + up[i] * corner[1]) * half;
          std::memcpy(v.colour, colour, 4);
          vertices_.push_back(v);
        }
        // The quad's size on screen at its distance.
        const float depth = (p[0] - eye_[0]) * forward_[0] + (p[1] - eye_[1]) * forward_[1] + (p[2] - eye_[2]) * forward_[2];
        if (depth > nearClip_) {
          const double side = double(field.edge) * focal_ / depth * 0.5 * height_;
          pixels += side * side;
        }
      }
    }
    spriteCount_ = uint32_t(vertices_.size() / 4);
    meanPixels_ = spriteCount_ ? pixels / spriteCount_ : 0;
  }

  bool make(const SpriteField& field, const FloorCamera& camera, std::string* error) {
    additive_ = field.additive;
    // The camera's axes and its column-major view-projection matrix for GL's clip space.
    float forward[3] = {camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                        camera.target[2] - camera.eye[2]};
    normalise(forward);
    float right[3], up[3];
    cross(forward, camera.up, right);
    normalise(right);
    cross(right, forward, up);
    const float f = 1.0f / std::tan(camera.fieldOfViewY * 0.5f), aspect = float(width_) / float(height_);
    const float n = camera.nearClip, fa = camera.farClip;
    float view[16] = {right[0], up[0], -forward[0], 0, right[1], up[1], -forward[1], 0,
                      right[2], up[2], -forward[2], 0, 0, 0, 0, 1};
    for (int c = 0; c < 3; ++c) view[12 + c] = -(view[c] * camera.eye[0] + view[4 + c] * camera.eye[1] + view[8 + c] * camera.eye[2]);
    const float projection[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (fa + n) / (n - fa), -1,
                                  0, 0, 2 * fa * n / (n - fa), 0};
    float viewProjection[16];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += projection[k * 4 + r] * view[c * 4 + k];
        viewProjection[c * 4 + r] = sum;
      }

    field_ = field;
    std::memcpy(right_, right, sizeof right_);
    std::memcpy(up_, up, sizeof up_);
    std::memcpy(forward_, forward, sizeof forward_);
    std::memcpy(eye_, camera.eye, sizeof eye_);
    focal_ = f;
    nearClip_ = n;
    place(0.0f);
    std::vector<uint32_t> indices(size_t(spriteCount_) * 6);
    for (uint32_t q = 0; q < spriteCount_; ++q) {
      const uint32_t v = q * 4, quad[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
      std::memcpy(&indices[size_t(q) * 6], quad, sizeof quad);
    }

    // Targets.
    glCreateTextures(GL_TEXTURE_2D, 1, &colour_);
    glTextureStorage2D(colour_, 1, GL_RGBA16F, GLsizei(width_), GLsizei(height_));
    glCreateRenderbuffers(1, &depth_);
    glNamedRenderbufferStorage(depth_, GL_DEPTH24_STENCIL8, GLsizei(width_), GLsizei(height_));
    glCreateFramebuffers(1, &framebuffer_);
    glNamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0, colour_, 0);
    glNamedFramebufferRenderbuffer(framebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckNamedFramebufferStatus(framebuffer_, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      if (error) *error = "the floor's framebuffer is incomplete";
      return false;
    }

    // Buffers and the vertex layout: position, then four 8-bit normalised colour values.
    glCreateBuffers(1, &vertexBuffer_);
    glNamedBufferStorage(vertexBuffer_, GLsizeiptr(vertices_.size() * sizeof(Vertex)), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateBuffers(1, &indexBuffer_);
    glNamedBufferStorage(indexBuffer_, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), 0);
    glCreateVertexArrays(1, &vertexArray_);
    glVertexArrayVertexBuffer(vertexArray_, 0, vertexBuffer_, 0, sizeof(Vertex));
    glVertexArrayElementBuffer(vertexArray_, indexBuffer_);
    glEnableVertexArrayAttrib(vertexArray_, 0);
    glVertexArrayAttribFormat(vertexArray_, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vertexArray_, 0, 0);
    glEnableVertexArrayAttrib(vertexArray_, 1);
    glVertexArrayAttribFormat(vertexArray_, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, colour));
    glVertexArrayAttribBinding(vertexArray_, 1, 0);

    // The trivial shaders.
    const std::string vertexSource =
        "#version 450\n"
        "layout(location = 0) in vec3 position;\n"
        "layout(location = 1) in vec4 colour;\n"
        "layout(location = 0) out vec4 vColour;\n"
        "uniform mat4 viewProjection;\n"
        "void main() { gl_Position = viewProjection * vec4(position, 1.0); vColour = colour; }\n";
    const std::string fragmentSource =
        "#version 450\n"
        "layout(location = 0) in vec4 vColour;\n"
        "layout(location = 0) out vec4 fragColour;\n"
        "void main() { fragColour = vColour; }\n";
    program_ = glCreateProgram();
    for (const auto& [stage, source] : {std::pair{GL_VERTEX_SHADER, &vertexSource}, std::pair{GL_FRAGMENT_SHADER, &fragmentSource}}) {
      const GLuint shader = glCreateShader(stage);
      const char* text = source->c_str();
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
      if (error) *error = "the floor's shaders do not link";
      return false;
    }
    glProgramUniformMatrix4fv(program_, glGetUniformLocation(program_, "viewProjection"), 1, GL_FALSE, viewProjection);
    return true;
  }

  uint32_t width_, height_;
  std::unique_ptr<platform::window::GlContext> context_;
  bool additive_ = true;
  std::vector<Vertex> vertices_;
  SpriteField field_;
  float right_[3] = {}, up_[3] = {}, forward_[3] = {}, eye_[3] = {};
  float focal_ = 1.0f, nearClip_ = 0.1f;
  uint32_t spriteCount_ = 0;
  double meanPixels_ = 0;
  GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
  GLuint vertexBuffer_ = 0, indexBuffer_ = 0, vertexArray_ = 0, program_ = 0;
};

// The console report, keeping each function's wall time in milliseconds: the median aggregate when
// repetitions give one, else the median of its runs.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double ms = r.GetAdjustedRealTime() * milliseconds(r.time_unit);
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "median") continue;
        medians_[name] = ms;
        for (const auto& [key, counter] : r.counters) counterMedians_[name + "/" + key] = counter.value;
      } else {
        samples_[name].push_back(ms);
        for (const auto& [key, counter] : r.counters) counterSamples_[name + "/" + key].push_back(counter.value);
      }
    }
  }

  // NaN when the function did not run (see ran).
  double median(const std::string& name) const { return medianIn(medians_, samples_, name); }
  static bool ran(double figure) { return !std::isnan(figure); }
  // A counter of the function, likewise.
  double counter(const std::string& name, const std::string& key) const {
    return medianIn(counterMedians_, counterSamples_, name + "/" + key);
  }

 private:
  static double medianIn(const std::map<std::string, double>& medians,
                         const std::map<std::string, std::vector<double>>& samples, const std::string& name) {
    if (auto m = medians.find(name); m != medians.end()) return m->second;
    auto found = samples.find(name);
    if (found == samples.end() || found->second.empty()) return std::nan("");
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  static double milliseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-6;
      case benchmark::kMicrosecond: return 1e-3;
      case benchmark::kMillisecond: return 1.0;
      default: return 1e3;
    }
  }
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> counterMedians_;
  std::map<std::string, std::vector<double>> counterSamples_;
};

// Runs the benchmarks with the median reporter when the console format is asked for (the default),
// then `note` with it; another format gets the plain run.
template <class Note>
int runWithNote(int argc, char** argv, Note&& note) {
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_format=", 0) == 0) console = arg == "--benchmark_format=console";
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (console) {
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    note(reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_floor
