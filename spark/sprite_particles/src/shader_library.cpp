/*
 * Answers shader requests from tables linked into the program: source text and compiled code by
 * number, and sprite source and vertex layout by description. spriteShaderDescription makes the
 * description, and writeShaderSources and shaderVertexElements refuse one that does not have
 * exactly its form. The numbered texts are assembled once, at the first request, and stay in
 * memory, so the pointers handed out remain valid while the program runs.
 */
#include "spark/sprite_particles/src/shader_library.h"

#include <cstring>
#include <string>
#include <vector>

#include "sprite_shader_tables.h"

namespace sprite_particles {

namespace {

constexpr uint32_t kFloatColorBit = 1u;
constexpr uint32_t kKindShift = 4;

struct SourceText {
  uint32_t id;
  std::string text;
};

// A family source with the variant's switches defined ahead of it; the device compiles it with no
// definitions of its own.
std::string variantText(const char* family, const std::string& definitions) {
  // The #line directive restarts numbering after the added definitions, so compiler messages give
  // the line within the family source.
  return definitions + "#line 1\n" + family;
}

const std::vector<SourceText>& sourceTexts() {
  static const std::vector<SourceText> texts = [] {
    std::vector<SourceText> t;
    // The two low bits of an id tell the stage: 0 compute, 1 vertex, 2 geometry, 3 pixel. The
    // variant sits above them, so the modes here get ids 0, 4, 8 and 12.
    for (uint32_t mode = 0; mode < 4; ++mode)
      t.push_back({mode * 4, variantText(sprite_source_flipbook_uv_cs_hlsl,
                                         "#define FLIPBOOK_UV_MODE " + std::to_string(mode) + "\n")});
    t.push_back({1, variantText(sprite_source_flipbook_vs_hlsl, "")});
    // Facing counts in steps of 64, giving ids 2, 66, 130 and 194.
    for (uint32_t facing = 0; facing < 4; ++facing)
      t.push_back({facing * 64 + 2, variantText(sprite_source_flipbook_gs_hlsl,
                                                "#define FLIPBOOK_FACING " + std::to_string(facing) + "\n")});
    t.push_back({3, variantText(sprite_source_flipbook_ps_hlsl, "#define FLIPBOOK_ALPHA_ONLY 0\n")});
    t.push_back({515, variantText(sprite_source_flipbook_ps_hlsl, "#define FLIPBOOK_ALPHA_ONLY 1\n")});
    return t;
  }();
  return texts;
}

// Whether the description is one spriteShaderDescription makes.
bool isSpriteDescription(const ShaderDescription& description) {
  if (description.words[1] != kSpriteShaderTag) return false;
  if (description.kind() != static_cast<uint32_t>(ShaderKind::Simple)) return false;
  // Beyond the float colour bit and the three kind bits, word 0 must be zero, so an unknown option
  // is refused instead of ignored.
  if ((description.words[0] & ~(kFloatColorBit | (7u << kKindShift))) != 0) return false;
  for (int i = 2; i < 6; ++i) {
    if (description.words[i] != 0) return false;
  }
  return true;
}

bool copyText(const char* text, char* out, size_t capacity, size_t* length) {
  size_t n = std::strlen(text);
  // A text that exactly fills the buffer is accepted because no terminating zero is written;
  // callers need the length. On refusal neither output is touched.
  if (!out || n > capacity) return false;
  std::memcpy(out, text, n);
  if (length) *length = n;
  return true;
}

}  // namespace

ShaderDescription spriteShaderDescription(bool floatColor) {
  ShaderDescription d;
  d.words[0] = (static_cast<uint32_t>(ShaderKind::Simple) << kKindShift) | (floatColor ? kFloatColorBit : 0u);
  d.words[1] = kSpriteShaderTag;
  return d;
}

const char* shaderSource(uint32_t id, size_t* length) {
  for (const SourceText& s : sourceTexts()) {
    if (s.id == id) {
      if (length) *length = s.text.size();
      return s.text.c_str();
    }
  }
  if (length) *length = 0;
  return nullptr;
}

const void* compiledShaderCode(uint32_t id, size_t* size) {
  for (const shader_tables::CompiledEntry& e : shader_tables::kCompiled) {
    if (e.id == id) {
      if (size) *size = e.size;
      return e.code;
    }
  }
  if (size) *size = 0;
  return nullptr;
}

bool writeShaderSources(const ShaderDescription& description, char* vertexSource, size_t vertexCapacity,
                        size_t* vertexLength, char* pixelSource, size_t pixelCapacity, size_t* pixelLength) {
  if (!isSpriteDescription(description)) return false;
  // The vertex text is copied first, so a pixel buffer that is too small gives false with the
  // vertex buffer already written.
  return copyText(sprite_source_sprite_vs_hlsl, vertexSource, vertexCapacity, vertexLength) &&
         copyText(sprite_source_sprite_ps_hlsl, pixelSource, pixelCapacity, pixelLength);
}

uint32_t shaderVertexElements(const ShaderDescription& description, VertexElement* elements, uint32_t capacity) {
  if (!isSpriteDescription(description)) return 0;
  const bool floatColor = (description.words[0] & kFloatColorBit) != 0;
  // Offsets follow the colour's size: position takes 12 bytes, then 4 colour bytes put the texture
  // coordinate at 16, or four floats put it at 28. The first case ends at 24 bytes, the size of
  // SpriteVertex.
  const VertexElement layout[3] = {
      {0, 0, 2, 0, 0},                                            // POSITION float3
      {3, 0, floatColor ? 3u : 8u, 0, 12},                        // COLOR
      {4, 0, 1, 0, floatColor ? 28u : 12u + 4u},                  // TEXCOORD float2
  };
  // The count returned is 3 even when fewer were stored, so a caller can see that its array was
  // too short.
  for (uint32_t i = 0; i < 3 && i < capacity && elements; ++i) elements[i] = layout[i];
  return 3;
}

}  // namespace sprite_particles
