// Build tool of the built-in shader table.
//
//   qel_shaderpack pack <in.spv> <out.pso>
//       wraps a pixel shader's SPIR-V module into a shader pack: {"version" 2, "shader" {"vk" code,
//       "type" "ps"}, "textures", "samplers", "cbuffer_version" 2, "cbuffer_layouts"}, the texture and
//       sampler lists reflected from the module (names, types, register slots, each texture's sampler
//       from the combined (texture, sampler) pairs, "used" from the active resources).
//   qel_shaderpack table <out.cpp> <name> <file> [<name> <file> ...]
//       writes the table source: each file's bytes under its table name, added to the shader library
//       by a static initializer.

#include <spirv_cross/spirv_cross_c.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "zu/gfx/shader.h"
#include "zu/pack/packstream.h"

namespace {

bool readFile(const char* path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool writeFile(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

const char* textureType(spvc_type type) {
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
  struct Texture {
    std::string name, type;
    int slot, samplerIndex;
    bool used;
  };
  struct Sampler {
    std::string name, type;
    int slot;
  };
  std::vector<Texture> textures;
  std::vector<Sampler> samplers;
};

bool reflect(const std::vector<uint8_t>& code, Reflected& out) {
  spvc_context context = nullptr;
  if (spvc_context_create(&context) != SPVC_SUCCESS) return false;
  bool ok = false;
  do {
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(context, reinterpret_cast<const SpvId*>(code.data()), code.size() / 4, &ir) !=
            SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS)
      break;
    spvc_resources resources = nullptr, active = nullptr;
    spvc_set activeSet = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS ||
        spvc_compiler_get_active_interface_variables(compiler, &activeSet) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources_for_active_variables(compiler, &active, activeSet) != SPVC_SUCCESS ||
        spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
      break;
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    std::set<SpvId> used;
    spvc_resources_get_resource_list_for_type(active, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) used.insert(list[i].id);

    std::vector<SpvId> samplerIds;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, &list, &count);
    for (size_t i = 0; i < count; ++i) {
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
      for (size_t p = 0; p < pairCount && samplerIndex < 0; ++p)
        if (pairs[p].image_id == list[i].id)
          for (size_t s = 0; s < samplerIds.size(); ++s)
            if (samplerIds[s] == pairs[p].sampler_id) samplerIndex = int(s);
      out.textures.push_back({list[i].name, textureType(spvc_compiler_get_type_handle(compiler, list[i].base_type_id)),
                              int(spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding)),
                              samplerIndex, used.count(list[i].id) > 0});
    }
    ok = true;
  } while (false);
  if (!ok) std::fprintf(stderr, "qel_shaderpack: %s\n", spvc_context_get_last_error_string(context));
  spvc_context_destroy(context);
  return ok;
}

int pack(const char* input, const char* output) {
  std::vector<uint8_t> code;
  if (!readFile(input, code) || code.size() < 20 || code.size() % 4) {
    std::fprintf(stderr, "qel_shaderpack: %s is no SPIR-V module\n", input);
    return 1;
  }
  Reflected reflected;
  if (!reflect(code, reflected)) return 1;

  std::vector<zuShaderPackTexture> textures;
  for (const Reflected::Texture& t : reflected.textures)
    textures.push_back({t.name.c_str(), t.type.c_str(), t.slot, t.samplerIndex, t.used});
  std::vector<zuShaderPackSampler> samplers;
  for (const Reflected::Sampler& s : reflected.samplers) samplers.push_back({s.name.c_str(), s.type.c_str(), s.slot});
  zuPackWriterInline<4096, 16> out;
  zuWriteShaderPack(out, code.data(), uint32_t(code.size()), textures.data(), textures.size(), samplers.data(),
                    samplers.size());
  return writeFile(output, out.data(), size_t(out.position())) ? 0 : 1;
}

int table(const char* output, int count, char** pairs) {
  std::string source =
      "// Generated by qel_shaderpack from the built-in shader sources; do not edit.\n"
      "#include \"zu/gfx/shaderlibrary.h\"\n\nnamespace {\n\n";
  std::string adds;
  for (int i = 0; i + 1 < count; i += 2) {
    std::vector<uint8_t> bytes;
    if (!readFile(pairs[i + 1], bytes)) {
      std::fprintf(stderr, "qel_shaderpack: cannot read %s\n", pairs[i + 1]);
      return 1;
    }
    const std::string var = "kCode" + std::to_string(i / 2);
    source += "alignas(16) const unsigned char " + var + "[] = {";
    for (size_t b = 0; b < bytes.size(); ++b) {
      if (b % 24 == 0) source += "\n ";
      source += " " + std::to_string(bytes[b]) + ",";
    }
    source += "\n};\n\n";
    adds += "    zuShaderLibraryAdd(\"" + std::string(pairs[i]) + "\", " + var + ", sizeof(" + var + "));\n";
  }
  source += "struct BuiltInShaders {\n  BuiltInShaders() {\n" + adds + "  }\n} builtInShaders;\n\n}  // namespace\n";
  return writeFile(output, source.data(), source.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "pack" && argc == 4) return pack(argv[2], argv[3]);
  if (mode == "table" && argc >= 3 && argc % 2 == 1) return table(argv[2], argc - 3, argv + 3);
  std::fprintf(stderr,
               "usage: qel_shaderpack pack <in.spv> <out.pso>\n"
               "       qel_shaderpack table <out.cpp> <name> <file> [<name> <file> ...]\n");
  return 2;
}
