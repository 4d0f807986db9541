/*
 * Parses a SPIR-V module with SPIRV-Cross's C API and copies what it finds into plain strings and
 * integers, so the results outlive the library's objects. One call to reflect() fills a Reflected,
 * with textureType() naming each image's type. Samplers are gathered before textures, because a
 * texture refers to its sampler by position in that list. The library's objects all hang off one
 * context, which is destroyed once the results are copied.
 */
#pragma once

// What the host tools read out of a pixel shader's SPIR-V module through SPIRV-Cross: its textures
// (names, types, register slots, each texture's sampler from the combined pairs, whether the code
// uses it), its samplers, and the members of its first constant block. Shared by qel_shaderpack and
// the scene baker's custom shader files.

#include <spirv_cross/spirv_cross_c.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace shader_reflection {

// Returns string literals, so the pointer never expires. The array flag has no effect on a 3D
// image, and a dimension outside these four gives an empty string rather than an error.
inline const char* textureType(spvc_type type) {
  const bool arrayed = spvc_type_get_image_arrayed(type);
  switch (spvc_type_get_image_dimension(type)) {
    case SpvDim1D: return arrayed ? "Texture1DArray" : "Texture1D";
    case SpvDim2D: return arrayed ? "Texture2DArray" : "Texture2D";
    case SpvDim3D: return "Texture3D";
    case SpvDimCube: return arrayed ? "TextureCubeArray" : "TextureCube";
    default: return "";
  }
}

struct Reflected {
  // A member of the first constant block; `kind` is the material constant kind ("vec4", "ivec4",
  // "uvec4", "matrix") or empty for a type a material cannot hold.
  struct Constant {
    std::string name, kind;
    // Both in bytes, the offset from the start of the block; a float3 has size 12, whatever
    // padding follows it.
    uint32_t offset, size;
  };
  struct Texture {
    std::string name, type;
    // slot is the binding number, while samplerIndex is a position in Reflected::samplers. With
    // samplers at bindings 0 and 3, a texture using the second has samplerIndex 1, not 3.
    int slot, samplerIndex;
    bool used;
  };
  struct Sampler {
    std::string name, type;
    int slot;
  };
  std::vector<Texture> textures;
  std::vector<Sampler> samplers;
  std::vector<Constant> constants;
};

// Appends to `out` without clearing it, so pass an empty one: samplerIndex counts from the first
// sampler found here. Each failure exit comes before the first append, so on false `out` is as it
// was passed in.
inline bool reflect(const std::vector<uint8_t>& code, Reflected& out) {
  spvc_context context = nullptr;
  if (spvc_context_create(&context) != SPVC_SUCCESS) return false;
  bool ok = false;
  // Runs once; the loop exists so that a break on failure lands on the shared error report and
  // cleanup below.
  do {
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    // The parser counts 32-bit words, hence the division by 4. The compiler takes ownership of
    // `ir`, and no backend is chosen since nothing is translated to source.
    if (spvc_context_parse_spirv(context, reinterpret_cast<const SpvId*>(code.data()), code.size() / 4, &ir) !=
            SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS)
      break;
    spvc_resources resources = nullptr, active = nullptr;
    spvc_set activeSet = nullptr;
    // A texture read without a sampler (Load) is paired with a made-up sampler, which is no sampler
    // of the shader: such a texture keeps sampler index -1.
    spvc_variable_id dummySampler = 0;
    // Order matters here. The resource list is taken before the made-up sampler is created, so
    // that sampler's id is not among those collected below, and it must exist before the combined
    // pairs are built.
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS ||
        spvc_compiler_get_active_interface_variables(compiler, &activeSet) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources_for_active_variables(compiler, &active, activeSet) != SPVC_SUCCESS ||
        spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummySampler) != SPVC_SUCCESS ||
        spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
      break;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    // Ids found in the active list; the full list is walked later and checked against this set, so
    // unused textures are still reported.
    std::set<SpvId> used;
    spvc_resources_get_resource_list_for_type(active, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) used.insert(list[i].id);

    std::vector<SpvId> samplerIds;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, &list, &count);
    for (size_t i = 0; i < count; ++i) {
      // Kept in step with out.samplers, so an index found here is valid there.
      samplerIds.push_back(list[i].id);
      out.samplers.push_back({list[i].name,
                              spvc_compiler_variable_is_depth_or_compare(compiler, list[i].id) ? "SamplerComparisonState"
                                                                                               : "SamplerState",
                              int(spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding))});
    }
    const spvc_combined_image_sampler* pairs = nullptr;
    size_t pairCount = 0;
    spvc_compiler_get_combined_image_samplers(compiler, &pairs, &pairCount);
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
      int samplerIndex = -1;
      // The first pair with a listed sampler wins. A pair with the made-up sampler matches nothing
      // and the search goes on, so a texture both loaded and sampled still gets its real sampler.
      for (size_t p = 0; p < pairCount && samplerIndex < 0; ++p)
        if (pairs[p].image_id == list[i].id)
          for (size_t s = 0; s < samplerIds.size(); ++s)
            if (samplerIds[s] == pairs[p].sampler_id) samplerIndex = int(s);
      out.textures.push_back({list[i].name, textureType(spvc_compiler_get_type_handle(compiler, list[i].base_type_id)),
                              int(spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding)),
                              samplerIndex, used.count(list[i].id) > 0});
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    // A shader without a constant block is no failure: constants just stays empty.
    if (count > 0) {
      const spvc_type block = spvc_compiler_get_type_handle(compiler, list[0].base_type_id);
      for (unsigned m = 0; m < spvc_type_get_num_member_types(block); ++m) {
        const spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(block, m));
        unsigned offset = 0;
        size_t size = 0;
        spvc_compiler_type_struct_member_offset(compiler, block, m, &offset);
        spvc_compiler_get_declared_struct_member_size(compiler, block, m, &size);
        const spvc_basetype base = spvc_type_get_basetype(member);
        const unsigned rows = spvc_type_get_vector_size(member), columns = spvc_type_get_columns(member);
        std::string kind;
        // A vector counts as one column: float4 is 4 rows by 1 column and gives "vec4", float4x4
        // is 4 by 4 and gives "matrix". A float3 or a float4[2] keeps an empty kind but is still
        // listed with its offset and size.
        if (rows == 4 && columns == 1 && spvc_type_get_num_array_dimensions(member) == 0)
          kind = base == SPVC_BASETYPE_FP32 ? "vec4" : base == SPVC_BASETYPE_INT32 ? "ivec4"
               : base == SPVC_BASETYPE_UINT32 ? "uvec4" : "";
        else if (rows == 4 && columns == 4 && base == SPVC_BASETYPE_FP32 && spvc_type_get_num_array_dimensions(member) == 0)
          kind = "matrix";
        out.constants.push_back({spvc_compiler_get_member_name(compiler, list[0].base_type_id, m), kind, offset,
                                 uint32_t(size)});
      }
    }
    ok = true;
  } while (false);
  // The error string belongs to the context, so it has to be printed before the context is
  // destroyed.
  if (!ok) std::fprintf(stderr, "SPIR-V reflection: %s\n", spvc_context_get_last_error_string(context));
  spvc_context_destroy(context);
  return ok;
}

}  // namespace shader_reflection
