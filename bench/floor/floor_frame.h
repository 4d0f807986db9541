/*
 * Replays a table of clears, texture copies and layer draws with plain GL calls. The tables refer
 * to each other by index: an op names a framebuffer or a texture, and a framebuffer's attachments
 * name textures. FloorFrameGl builds the GL textures and framebuffers in the same order as the
 * tables, so one index serves both the table and the GL names. draw() then sets the shared state
 * once and hands the ops to run(), which asks pipelineFor() for a layer's shaders; those are built
 * on first use and kept, so a first draw() also pays for compiling them.
 */
#pragma once

// The floor of a frame, drawn straight on GL 4.5 (no engine GPU layer between): the frame's own
// textures, framebuffers, clears and copies, in its order, with each run of draws into one
// framebuffer and viewport merged into one full-viewport triangle whose fragment shader is one
// texelFetch, written to every colour attachment the draw buffers name. What a frame costs above
// this is its shaders' work and its layers' overhead. The tables come from a GL trace of the real
// frame (frame_layers.py); FloorFrameGl needs a current GL 4.5 context for its whole life.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace floorframe {

// Storage is immutable, so format must be a sized internal format. depth counts slices or layers
// and is read just for array, 3D and cube-map-array targets.
struct FloorTexture {
  GLenum target;
  GLenum format;
  int width, height, depth, levels;
};

struct FloorAttachment {
  GLenum point;   // GL_COLOR_ATTACHMENTn, GL_DEPTH_ATTACHMENT, ...
  int texture;    // index into the frame's textures
  int level;
  int layer;      // -1: the whole texture
};

// A position in drawBuffers is both the b of a colour clear and the output location in the layer's
// fragment shader; it need not equal the attachment's number.
struct FloorFramebuffer {
  FloorAttachment attachments[10];
  int attachmentCount;
  GLenum drawBuffers[8];
  int drawBufferCount;
};

struct FloorOp {
  enum Kind { CLEAR_COLOR_FLOAT, CLEAR_COLOR_UINT, CLEAR_COLOR_INT, CLEAR_DEPTH, CLEAR_STENCIL, CLEAR_DEPTH_STENCIL, COPY, LAYER };
  Kind kind;
  int a;             // the framebuffer (clears, layers); the source texture (copies)
  int b;             // the draw buffer (colour clears); the destination texture (copies)
  int numbers[11];   // a layer's viewport x, y, w, h; a copy's levels, offsets and size as glCopyImageSubData takes them
  // Doubles hold any 32-bit integer exactly, so one field serves the float, signed and unsigned
  // clears.
  double value[4];   // a clear's value (depth, stencil for the depth-stencil clear)
  int draws;         // the real frame's draws a layer stands for
};

struct FloorFrame {
  const char* name;
  const FloorTexture* textures;
  size_t textureCount;
  const FloorFramebuffer* framebuffers;
  size_t framebufferCount;
  const FloorOp* ops;
  size_t opCount;

  size_t layers() const {
    size_t n = 0;
    for (size_t i = 0; i < opCount; ++i) n += ops[i].kind == FloorOp::LAYER;
    return n;
  }
};

namespace detail {

// Leaves isSigned untouched when it returns false, so the caller initialises it.
inline bool integerFormat(GLenum format, bool& isSigned) {
  switch (format) {
    case GL_R8UI: case GL_R16UI: case GL_R32UI: case GL_RG8UI: case GL_RG16UI: case GL_RG32UI:
    case GL_RGBA8UI: case GL_RGBA16UI: case GL_RGBA32UI: case GL_RGB10_A2UI:
      isSigned = false;
      return true;
    case GL_R8I: case GL_R16I: case GL_R32I: case GL_RG8I: case GL_RG16I: case GL_RG32I:
    case GL_RGBA8I: case GL_RGBA16I: case GL_RGBA32I:
      isSigned = true;
      return true;
    default:
      return false;
  }
}

// Builds a separable program holding a single stage, which a program pipeline can combine with
// others. A failed link prints its log and the program's name is still returned.
inline GLuint compile(GLenum stage, const std::string& source) {
  const char* text = source.c_str();
  GLuint program = glCreateShaderProgramv(stage, 1, &text);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "floor shader: %s\n", log);
  }
  return program;
}

}  // namespace detail

class FloorFrameGl {
public:
  // The frame is kept by reference and read again on each draw(), so it and the arrays it points
  // to must outlive this object. Textures come first because the framebuffers attach them by
  // index.
  explicit FloorFrameGl(const FloorFrame& frame) : frame_(frame) {
    textures_.resize(frame.textureCount);
    for (size_t i = 0; i < frame.textureCount; ++i) {
      const FloorTexture& t = frame.textures[i];
      glCreateTextures(t.target, 1, &textures_[i]);
      if (t.target == GL_TEXTURE_2D_ARRAY || t.target == GL_TEXTURE_3D || t.target == GL_TEXTURE_CUBE_MAP_ARRAY)
        glTextureStorage3D(textures_[i], t.levels, t.format, t.width, t.height, t.depth);
      else
        glTextureStorage2D(textures_[i], t.levels, t.format, t.width, t.height);
    }
    // A texture apart from the frame's own, so a layer never samples what it is rendering into.
    // The shader fetches by window pixel, which stays inside this texture for targets up to 2048
    // on a side.
    glCreateTextures(GL_TEXTURE_2D, 1, &source_);
    glTextureStorage2D(source_, 1, GL_RGBA8, 2048, 2048);
    const unsigned char grey[4] = {128, 128, 128, 255};
    glClearTexImage(source_, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);

    // Needs no vertex buffer: ids 0, 1 and 2 give p = (0,0), (2,0), (0,2), hence corners (-1,-1),
    // (3,-1), (-1,3). Clipping leaves exactly the viewport, each pixel shaded once with no
    // diagonal seam. Separable programs must redeclare gl_PerVertex.
    vertex_ = detail::compile(GL_VERTEX_SHADER,
                              "#version 450\n"
                              "out gl_PerVertex { vec4 gl_Position; };\n"
                              "void main() {\n"
                              "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                              "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                              "}\n");
    framebuffers_.resize(frame.framebufferCount);
    pipelines_.resize(frame.framebufferCount);
    for (size_t i = 0; i < frame.framebufferCount; ++i) {
      const FloorFramebuffer& f = frame.framebuffers[i];
      glCreateFramebuffers(1, &framebuffers_[i]);
      for (int k = 0; k < f.attachmentCount; ++k) {
        const FloorAttachment& a = f.attachments[k];
        // A whole array texture makes a layered attachment: clears reach all its layers, while
        // draws land in layer 0, since the vertex shader writes no gl_Layer.
        if (a.layer < 0)
          glNamedFramebufferTexture(framebuffers_[i], a.point, textures_[a.texture], a.level);
        else
          glNamedFramebufferTextureLayer(framebuffers_[i], a.point, textures_[a.texture], a.level, a.layer);
      }
      glNamedFramebufferDrawBuffers(framebuffers_[i], f.drawBufferCount, f.drawBuffers);
      if (glCheckNamedFramebufferStatus(framebuffers_[i], GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "floor framebuffer %zu of %s is incomplete\n", i, frame.name);
    }
    // Stays empty, but a core profile context refuses to draw without a vertex array bound.
    glCreateVertexArrays(1, &vertexArray_);
  }

  // Deletes GL names, so the context must still be current here.
  ~FloorFrameGl() {
    for (GLuint p : pipelines_)
      if (p) glDeleteProgramPipelines(1, &p);
    for (GLuint p : fragments_) glDeleteProgram(p);
    glDeleteProgram(vertex_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
    glDeleteTextures(GLsizei(textures_.size()), textures_.data());
    glDeleteTextures(1, &source_);
  }

  FloorFrameGl(const FloorFrameGl&) = delete;
  FloorFrameGl& operator=(const FloorFrameGl&) = delete;

  // One frame: every op in order, then glFinish.
  void draw() {
    // Clears obey the scissor test, so it must be off for them to cover the whole framebuffer.
    // With the depth test off, layers also write no depth.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vertexArray_);
    glBindTextureUnit(0, source_);
    for (size_t i = 0; i < frame_.opCount; ++i) run(frame_.ops[i]);
    // Blocks until the GPU is done, so time measured around draw() includes its work.
    glFinish();
  }

private:
  void run(const FloorOp& op) {
    switch (op.kind) {
      case FloorOp::CLEAR_COLOR_FLOAT: {
        const GLfloat v[4] = {GLfloat(op.value[0]), GLfloat(op.value[1]), GLfloat(op.value[2]), GLfloat(op.value[3])};
        glClearNamedFramebufferfv(framebuffers_[op.a], GL_COLOR, op.b, v);
        break;
      }
      case FloorOp::CLEAR_COLOR_UINT: {
        const GLuint v[4] = {GLuint(op.value[0]), GLuint(op.value[1]), GLuint(op.value[2]), GLuint(op.value[3])};
        glClearNamedFramebufferuiv(framebuffers_[op.a], GL_COLOR, op.b, v);
        break;
      }
      case FloorOp::CLEAR_COLOR_INT: {
        const GLint v[4] = {GLint(op.value[0]), GLint(op.value[1]), GLint(op.value[2]), GLint(op.value[3])};
        glClearNamedFramebufferiv(framebuffers_[op.a], GL_COLOR, op.b, v);
        break;
      }
      case FloorOp::CLEAR_DEPTH: {
        const GLfloat d = GLfloat(op.value[0]);
        // Depth and stencil clears take draw buffer 0; GL accepts no other value.
        glClearNamedFramebufferfv(framebuffers_[op.a], GL_DEPTH, 0, &d);
        break;
      }
      case FloorOp::CLEAR_STENCIL: {
        const GLint s = GLint(op.value[0]);
        glClearNamedFramebufferiv(framebuffers_[op.a], GL_STENCIL, 0, &s);
        break;
      }
      case FloorOp::CLEAR_DEPTH_STENCIL:
        glClearNamedFramebufferfi(framebuffers_[op.a], GL_DEPTH_STENCIL, 0, GLfloat(op.value[0]), GLint(op.value[1]));
        break;
      case FloorOp::COPY: {
        const int* n = op.numbers;
        const FloorTexture& src = frame_.textures[op.a];
        const FloorTexture& dst = frame_.textures[op.b];
        // n[0] is the source level and n[1] to n[3] its x, y, z; n[4] to n[7] are the same for the
        // destination; n[8] to n[10] are width, height and depth.
        glCopyImageSubData(textures_[op.a], src.target, n[0], n[1], n[2], n[3], textures_[op.b], dst.target, n[4], n[5],
                           n[6], n[7], n[8], n[9], n[10]);
        break;
      }
      // One triangle, however many draws the op stands for. A program set with glUseProgram would
      // override the bound pipeline, so none may be current.
      case FloorOp::LAYER:
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers_[op.a]);
        glViewport(op.numbers[0], op.numbers[1], op.numbers[2], op.numbers[3]);
        glBindProgramPipeline(pipelineFor(op.a));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        break;
    }
  }

  // One texelFetch of the source, written to each colour output in the attachment's type.
  GLuint pipelineFor(int index) {
    // Cached per framebuffer, as the outputs depend on its draw buffers and formats alone; 0 means
    // not built yet.
    if (pipelines_[index]) return pipelines_[index];
    const FloorFramebuffer& f = frame_.framebuffers[index];
    std::string outputs, writes;
    for (int slot = 0; slot < f.drawBufferCount; ++slot) {
      const GLenum point = f.drawBuffers[slot];
      // Skips GL_NONE but keeps the slot number: {GL_NONE, GL_COLOR_ATTACHMENT2} declares just o1
      // at location 1, typed from attachment 2.
      if (point < GL_COLOR_ATTACHMENT0 || point > GL_COLOR_ATTACHMENT0 + 7) continue;
      // Stands in for a draw buffer with no matching attachment, giving a vec4 output.
      GLenum format = GL_RGBA8;
      for (int k = 0; k < f.attachmentCount; ++k)
        if (f.attachments[k].point == point) format = frame_.textures[f.attachments[k].texture].format;
      bool isSigned = false;
      const bool integer = detail::integerFormat(format, isSigned);
      // An output's base type must match its attachment's, or the values written are undefined.
      const std::string type = integer ? (isSigned ? "ivec4" : "uvec4") : "vec4";
      const std::string s = std::to_string(slot);
      outputs += "layout(location = " + s + ") out " + type + " o" + s + ";\n";
      // The fetch gives 0 to 1, which would truncate to almost nothing as an integer, so it is
      // scaled back to 0 to 255. For GL_RG16UI in slot 1 the line is "o1 = uvec4(t * 255.0);".
      writes += "  o" + s + " = " + (integer ? type + "(t * 255.0)" : "t") + ";\n";
    }
    const GLuint fragment = detail::compile(GL_FRAGMENT_SHADER, "#version 450\n"
                                                                "layout(binding = 0) uniform sampler2D source;\n" +
                                                                    outputs +
                                                                    "void main() {\n"
                                                                    "  vec4 t = texelFetch(source, ivec2(gl_FragCoord.xy), 0);\n" +
                                                                    writes + "}\n");
    // Kept for the destructor, since deleting a pipeline does not delete its programs.
    fragments_.push_back(fragment);
    GLuint pipeline = 0;
    glCreateProgramPipelines(1, &pipeline);
    glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vertex_);
    glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, fragment);
    pipelines_[index] = pipeline;
    return pipeline;
  }

  const FloorFrame& frame_;
  std::vector<GLuint> textures_, framebuffers_, pipelines_, fragments_;
  GLuint source_ = 0, vertex_ = 0, vertexArray_ = 0;
};

}  // namespace floorframe
