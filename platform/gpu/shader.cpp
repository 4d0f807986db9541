/*
 * Turns SPIR-V into separable GL programs. createShader has translateSpirv move the registers to
 * GL bindings and produce GLSL, with the mapping recorded in ShaderBindings; buildProgram then
 * compiles and links the text under the GL lock. A pixel shader that writes targets 0 and 1 also
 * keeps its SPIR-V, which glProgram translates again when a dual-source program is first asked
 * for. If the first program cannot be made there is no shader; if the second cannot, the first
 * stands in for it.
 */
#include "platform/gpu/shader.h"

#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

namespace {

// First word of a module. One in the other byte order reads as 0x03022307 and is refused.
constexpr uint32_t kSpirvMagic = 0x07230203;
// GL binding ranges per stage. The graphics stages (vertex 0 to pixel 4) each get their own range,
// so one draw never sees two stages on one binding; compute is never used with them and starts at
// 0 again, which keeps every range within the minimums GL 4.5 promises (72 uniform-buffer
// bindings, 80 texture units).
constexpr uint32_t kUnitsPerStage = 16;
// Five graphics stages with 8 each take bindings 0 to 39; the pixel stage has 32 to 39.
constexpr uint32_t kStorageBuffersPerStage = 8;
constexpr uint32_t kComputeStorageBuffers = 16;
constexpr uint32_t kComputeImages = 8;

// First binding of a stage's range. For texture units the pixel stage starts at 4 * 16 = 64 and
// ends at 79, the last of the 80 units.
uint32_t rangeBase(ShaderStage stage, uint32_t perStage) {
  return stage == ShaderStage::COMPUTE ? 0 : static_cast<uint32_t>(stage) * perStage;
}

// Decoration that carries an input's semantic as a string.
constexpr SpvDecoration kUserSemantic = static_cast<SpvDecoration>(5635);

SpvExecutionModel executionModelOf(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::VERTEX: return SpvExecutionModelVertex;
    case ShaderStage::GEOMETRY: return SpvExecutionModelGeometry;
    case ShaderStage::HULL: return SpvExecutionModelTessellationControl;
    case ShaderStage::DOMAIN: return SpvExecutionModelTessellationEvaluation;
    case ShaderStage::PIXEL: return SpvExecutionModelFragment;
    case ShaderStage::COMPUTE: return SpvExecutionModelGLCompute;
  }
  // Matches no entry point, so a stage outside the enum fails the check in translateSpirv.
  return SpvExecutionModelMax;
}

GLenum glShaderType(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::VERTEX: return GL_VERTEX_SHADER;
    case ShaderStage::GEOMETRY: return GL_GEOMETRY_SHADER;
    case ShaderStage::HULL: return GL_TESS_CONTROL_SHADER;
    case ShaderStage::DOMAIN: return GL_TESS_EVALUATION_SHADER;
    case ShaderStage::PIXEL: return GL_FRAGMENT_SHADER;
    case ShaderStage::COMPUTE: return GL_COMPUTE_SHADER;
  }
  return 0;
}

// Splits "TEXCOORD1" into "TEXCOORD" and 1, upper-casing the name as semantics compare without case.
void splitSemantic(const char* text, std::string& name, uint32_t& index) {
  std::string s(text);
  // Ends as the position of the first trailing digit: 5 for "COLOR12", which splits into "COLOR"
  // and 12.
  size_t digits = s.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
  // std::stoul throws on an empty string, so a name without digits, such as "POSITION", gets index
  // 0 without calling it.
  index = digits < s.size() ? uint32_t(std::stoul(s.substr(digits))) : 0;
  name = s.substr(0, digits);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
}

// Destroys the SPIRV-Cross context on every return path. The compiler, the lists and the strings
// obtained from it die with it, so results must be copied out first.
struct Spvc {
  spvc_context context = nullptr;
  ~Spvc() {
    if (context) spvc_context_destroy(context);
  }
};

}  // namespace

// Returns false with the reason in error. Mappings are appended to bindings as they are found, so
// callers pass an empty one and ignore it after a failure. It makes no GL calls and needs no lock.
bool translateSpirv(const void* code, size_t size, ShaderStage stage, std::string& glsl, ShaderBindings& bindings,
                    std::string& error, bool dualSource) {
  // The SPIR-V header is five words, 20 bytes, and a module is a whole number of words. The size
  // is tested before the first word is read.
  if (!code || size < 20 || size % 4 != 0 || *static_cast<const uint32_t*>(code) != kSpirvMagic) {
    error = "not SPIR-V";
    return false;
  }
  Spvc s;
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  if (spvc_context_create(&s.context) != SPVC_SUCCESS ||
      spvc_context_parse_spirv(s.context, static_cast<const SpvId*>(code), size / 4, &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(s.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
          SPVC_SUCCESS) {
    error = s.context ? spvc_context_get_last_error_string(s.context) : "SPIRV-Cross unavailable";
    return false;
  }
  const spvc_entry_point* entries = nullptr;
  size_t entryCount = 0;
  spvc_compiler_get_entry_points(compiler, &entries, &entryCount);
  // The first entry point alone decides whether the code fits the stage.
  if (entryCount == 0 || entries[0].execution_model != executionModelOf(stage)) {
    error = "code is for another stage";
    return false;
  }
  // Must come before the pairs are built: a texture read without a sampler, as by a texel fetch,
  // is then paired with this dummy, whose id is recognised below.
  spvc_variable_id dummySampler = 0;
  spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummySampler);
  spvc_compiler_build_combined_image_samplers(compiler);

  spvc_resources resources = nullptr;
  spvc_compiler_create_shader_resources(compiler, &resources);
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;

  // Constant buffers: bN of this stage at binding stage*14+N.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t reg = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
    if (reg >= kConstantBufferSlots) {
      error = "constant buffer register out of range";
      return false;
    }
    // For b2 of a pixel shader this is 4 * 14 + 2 = 58; in a compute shader b2 stays at 2.
    uint32_t binding = rangeBase(stage, kConstantBufferSlots) + reg;
    bindings.constantBuffers.push_back({reg, binding});
    spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, binding);
    // OpenGL has no descriptor sets, so the decoration is dropped and the binding stands alone.
    spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
  }

  // Storage buffers: read-only ones are tN views, writable ones uN views.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STORAGE_BUFFER, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    if (i >= (stage == ShaderStage::COMPUTE ? kComputeStorageBuffers : kStorageBuffersPerStage)) {
      error = "too many storage buffers";
      return false;
    }
    uint32_t reg = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
    // A buffer counts as read-only when the first member of its block is decorated NonWritable.
    bool writable = !spvc_compiler_has_member_decoration(compiler, list[i].base_type_id, 0, SpvDecorationNonWritable);
    // Numbered by place in the list, not by register, since t0 and u0 would both claim 0. The
    // third buffer of a pixel shader gets 4 * 8 + 2 = 34, and the entry keeps register and
    // writable flag to find its view.
    uint32_t binding = rangeBase(stage, kStorageBuffersPerStage) + uint32_t(i);
    bindings.storageBuffers.push_back({reg, writable, binding});
    spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, binding);
    spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
  }

  // Storage images (uN, compute only): the next image unit each.
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STORAGE_IMAGE, &list, &count);
  if (count && stage != ShaderStage::COMPUTE) {
    error = "unordered access outside compute shaders";
    return false;
  }
  if (count > kComputeImages) {
    error = "too many storage images";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    uint32_t reg = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
    if (reg >= kUnorderedAccessSlots) {
      error = "unordered-access register out of range";
      return false;
    }
    // The unit is the place in the list: if u3 comes first, it goes to unit 0.
    bindings.images.push_back({reg, uint32_t(i)});
    spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, uint32_t(i));
    spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
  }

  // Each (texture, sampler) pair the code uses gets the next unit of this stage's range.
  const spvc_combined_image_sampler* pairs = nullptr;
  size_t pairCount = 0;
  spvc_compiler_get_combined_image_samplers(compiler, &pairs, &pairCount);
  if (pairCount > kUnitsPerStage) {
    error = "too many texture and sampler pairs";
    return false;
  }
  // The unit belongs to the pair, so t0 read through s0 and through s1 takes two units. In a pixel
  // shader the second pair gets 64 + 1 = 65.
  for (size_t i = 0; i < pairCount; ++i) {
    uint32_t texture = spvc_compiler_get_decoration(compiler, pairs[i].image_id, SpvDecorationBinding);
    // -1 stands for a texture read without a sampler.
    int32_t sampler = pairs[i].sampler_id == dummySampler
                          ? -1
                          : int32_t(spvc_compiler_get_decoration(compiler, pairs[i].sampler_id, SpvDecorationBinding));
    // The sampler limit is compared as signed; unsigned, -1 would become a huge number and be
    // refused.
    if (texture >= kShaderResourceSlots || sampler >= int32_t(kSamplerSlots)) {
      error = "texture or sampler register out of range";
      return false;
    }
    uint32_t unit = rangeBase(stage, kUnitsPerStage) + uint32_t(i);
    bindings.pairs.push_back({texture, sampler, unit});
    spvc_compiler_set_decoration(compiler, pairs[i].combined_id, SpvDecorationBinding, unit);
  }

  if (stage == ShaderStage::VERTEX) {
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
      const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, kUserSemantic);
      ShaderBindings::Input input;
      // An input without a semantic string is matched by its variable name instead, split in the
      // same way.
      splitSemantic(semantic && *semantic ? semantic : list[i].name, input.semantic, input.index);
      input.location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
      bindings.inputs.push_back(input);
    }
  }

  if (stage == ShaderStage::PIXEL) {
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    spvc_variable_id second = 0;
    for (size_t i = 0; i < count; ++i) {
      uint32_t location = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationLocation);
      // One bit per written target: outputs at 0 and 1 give 3, the value the dual-source checks
      // look for.
      if (location < kRenderTargetSlots) bindings.outputLocations |= 1u << location;
      if (location == 1) second = list[i].id;
    }
    if (dualSource) {
      if ((bindings.outputLocations & 3u) != 3u) {
        error = "dual-source blending needs SV_Target0 and SV_Target1";
        return false;
      }
      // Dual-source blending takes both colours at location 0, told apart by index. The first
      // output keeps index 0, and this one becomes the second blend source.
      spvc_compiler_set_decoration(compiler, second, SpvDecorationLocation, 0);
      spvc_compiler_set_decoration(compiler, second, SpvDecorationIndex, 1);
    }
  } else if (dualSource) {
    error = "dual-source output asked of a non-pixel stage";
    return false;
  }

  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(compiler, &options);
  // GLSL 4.50 with explicit bindings puts the numbers set above into the text, so they need no
  // uniform calls after linking. Vulkan semantics stay off because the code relies on combined
  // samplers.
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_TRUE);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  // The instance id counts from 0 in every draw, whatever the first instance.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SUPPORT_NONZERO_BASE_INSTANCE, SPVC_FALSE);
  spvc_compiler_install_compiler_options(compiler, options);
  const char* source = nullptr;
  if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS) {
    error = spvc_context_get_last_error_string(s.context);
    return false;
  }
  // Copies the text, which belongs to the context and is gone once this function returns.
  glsl = source;
  return true;
}

namespace {

// A separable program from GLSL, or 0 (with GL's log on stderr). The caller holds the GL lock.
GLuint buildProgram(ShaderStage stage, const std::string& glsl) {
  const char* text = glsl.c_str();
  // Compiles and links in one call. It can return 0, or a program that failed to link, so both are
  // checked; compile errors also end up in the program's log.
  GLuint program = glCreateShaderProgramv(glShaderType(stage), 1, &text);
  GLint linked = GL_FALSE;
  if (program) glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    // Zeroed, so the message below stays printable when there is no program to ask. A longer log
    // is cut to 2047 characters.
    char log[2048] = {};
    if (program) glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "gpu: shader not built: %s\n", log);
    if (program) glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

Shader::~Shader() {
  if (program_) glDeleteProgram(program_);
  if (dualSourceProgram_) glDeleteProgram(dualSourceProgram_);
}

void Shader::labelGlObject() {
  glObjectLabel(GL_PROGRAM, program_, -1, debugName().c_str());
  // The variant may not exist yet when a name is set; glProgram calls this again once it has built
  // one.
  if (dualSourceProgram_) glObjectLabel(GL_PROGRAM, dualSourceProgram_, -1, (debugName() + " (dual-source)").c_str());
}

// Picks the program to draw with, building the dual-source variant on first demand. Success and
// refusal are both remembered, so a shader that cannot have the variant is not translated again
// for later calls.
uint32_t Shader::glProgram(bool dualSourceBlend) {
  // spirv_ is empty unless the shader is a pixel shader that writes both targets, so others get
  // their normal program.
  if (!dualSourceBlend || spirv_.empty()) return program_;
  if (!dualSourceProgram_ && !dualSourceRefused_) {
    std::string glsl, error;
    ShaderBindings bindings;
    // The lock is recursive, so this also works when the caller already holds it for a batch.
    GlScope scope(device()->gl());
    // The variant differs only in where SV_Target1 goes, so its bindings are this shader's.
    if (translateSpirv(spirv_.data(), spirv_.size() * 4, stage_, glsl, bindings, error, true))
      dualSourceProgram_ = buildProgram(stage_, glsl);
    else
      std::fprintf(stderr, "gpu: shader not translated: %s\n", error.c_str());
    if (!dualSourceProgram_) {
      // Drawn as it is from now on: target 0 still gets SV_Target0, the second blend source is undefined.
      std::fprintf(stderr, "gpu: pixel shader %s%s%shas no dual-source variant\n", debugName().empty() ? "" : "\"",
                   debugName().c_str(), debugName().empty() ? "" : "\" ");
      dualSourceRefused_ = true;
    } else if (!debugName().empty()) {
      labelGlObject();
    }
  }
  return dualSourceProgram_ ? dualSourceProgram_ : program_;
}

Result Device::createShader(ShaderStage stage, const void* code, size_t codeSize, Shader** shader) {
  if (!shader) return kInvalidArg;
  *shader = nullptr;
  if (static_cast<uint32_t>(stage) >= kShaderStageCount) return kInvalidArg;
  std::string glsl, error;
  ShaderBindings bindings;
  if (!translateSpirv(code, codeSize, stage, glsl, bindings, error)) {
    std::fprintf(stderr, "gpu: shader not translated: %s\n", error.c_str());
    return kInvalidArg;
  }
  // Translation is finished by now, so the GL lock is held just for the build and the object's
  // creation.
  GlScope scope(*gl_);
  GLuint program = buildProgram(stage, glsl);
  if (!program) return kInvalidArg;
  auto* s = new Shader(this, stage);
  s->program_ = program;
  s->glsl_ = std::move(glsl);
  // Only code that can be the two sources of a dual-source blend needs its SPIR-V later.
  if (stage == ShaderStage::PIXEL && (bindings.outputLocations & 3u) == 3u) {
    const auto* words = static_cast<const uint32_t*>(code);
    // A copy, so the variant can be built after the caller has freed its code. The division is
    // exact, as translateSpirv accepted the size.
    s->spirv_.assign(words, words + codeSize / 4);
  }
  // Moved last, because the test above still reads outputLocations.
  s->bindings_ = std::move(bindings);
  *shader = s;
  return kOk;
}

}  // namespace platform::gpu
