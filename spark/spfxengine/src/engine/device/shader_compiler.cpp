/*
 * Compiles HLSL source to SPIR-V through a single shaderc compiler object kept for the process.
 * loadShaderCompiler must succeed before compileShader can produce code; compileShader returns a
 * status and blobs that the caller releases, and compileDeviceShader wraps it to return plain
 * words and an error string. Compiles share compilerLock and so run side by side, while loading
 * and freeing take it alone.
 */
#include "spark/spfxengine/src/engine/device/shader_compiler.h"

#include <shaderc/shaderc.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>

namespace SPFXEngine::DirectX11 {
namespace {

// One compiler per process, shared by every thread that compiles (the compiler object takes
// concurrent compiles); load and free take the lock exclusively.
std::shared_mutex compilerLock;
shaderc_compiler_t compiler = nullptr;
bool compilerAbsent = false;

class BytesBlob final : public ShaderBlob {
public:
  explicit BytesBlob(std::string bytes) : bytes_(std::move(bytes)) {}
  const void* bufferPointer() const override { return bytes_.data(); }
  size_t bufferSize() const override { return bytes_.size(); }
  // There is no count: the first release deletes the blob, so it has one owner and its pointer is
  // invalid afterwards.
  uint32_t release() override {
    delete this;
    return 0;
  }

private:
  std::string bytes_;
};

void setError(ShaderBlob** errors, std::string text) {
  if (errors) *errors = new BytesBlob(std::move(text));
}

// The stage a profile names ("vs_5_0" ...); false for a profile the device does not compile.
bool stageOfProfile(std::string_view target, shaderc_shader_kind* kind) {
  // The length is tested before characters 2 and 3 are read. "vs_5_0" and "vs_4_1" pass, "vs_3_0"
  // fails on its major version and "vs_5" is too short; the minor version is not looked at.
  if (target.size() < 6 || target[2] != '_' || (target[3] != '4' && target[3] != '5')) return false;
  std::string_view stage = target.substr(0, 2);
  if (stage == "vs") *kind = shaderc_vertex_shader;
  else if (stage == "ps") *kind = shaderc_fragment_shader;
  else if (stage == "gs") *kind = shaderc_geometry_shader;
  else if (stage == "cs") *kind = shaderc_compute_shader;
  else if (stage == "hs") *kind = shaderc_tess_control_shader;
  else if (stage == "ds") *kind = shaderc_tess_evaluation_shader;
  else return false;
  return true;
}

}  // namespace

bool loadShaderCompiler() {
  std::unique_lock lock(compilerLock);
  if (compiler) return true;
  if (compilerAbsent) return false;
  compiler = shaderc_compiler_initialize();
  return compiler != nullptr;
}

void freeShaderCompiler() {
  std::unique_lock lock(compilerLock);
  if (compiler) shaderc_compiler_release(compiler);
  compiler = nullptr;
}

bool shaderCompilerLoaded() {
  std::shared_lock lock(compilerLock);
  return compiler != nullptr;
}

// The flag only stops later loads. A compiler that is already loaded stays in use until
// freeShaderCompiler.
void setShaderCompilerAbsent(bool absent) {
  std::unique_lock lock(compilerLock);
  compilerAbsent = absent;
}

int32_t compileShader(const void* source, size_t length, const char* sourceName, const ShaderMacro* defines,
                      void* include, const char* entryPoint, const char* target, uint32_t flags1, uint32_t flags2,
                      ShaderBlob** code, ShaderBlob** errors) {
  (void)flags2;  // effect flags: no meaning for a single shader
  // Both outputs are cleared before any check, so the caller can test them after every kind of
  // failure.
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  if (!code || !source || !entryPoint || !target || include) return kCompileInvalidArgument;
  shaderc_shader_kind kind;
  if (!stageOfProfile(target, &kind)) {
    setError(errors, std::string("unknown target profile ") + target);
    return kCompileInvalidArgument;
  }

  // Held until the function returns, so freeShaderCompiler waits for running compiles and cannot
  // release the compiler under them.
  std::shared_lock lock(compilerLock);
  if (!compiler) {
    setError(errors, "no shader compiler is loaded");
    return kCompileFailed;
  }
  shaderc_compile_options_t options = shaderc_compile_options_initialize();
  if (!options) return kCompileFailed;
  shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
  // Vertex inputs keep their semantic names, which input layouts meet them by; registers stay as
  // the source numbers them (no automatic bindings).
  shaderc_compile_options_set_hlsl_functionality1(options, true);
  shaderc_compile_options_set_auto_bind_uniforms(options, false);
  // Turning optimization off wins when level 3 is requested as well; with none of these flags
  // shaderc's default level stays.
  if (flags1 & (kCompileSkipOptimization | kCompileOptimizationLevel0))
    shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_zero);
  else if (flags1 & kCompileOptimizationLevel3)
    shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
  if (flags1 & kCompileDebug) shaderc_compile_options_set_generate_debug_info(options);
  if (flags1 & kCompileWarningsAreErrors) shaderc_compile_options_set_warnings_as_errors(options);
  // The array ends at the first entry with a null name. A null definition is passed on with length
  // 0, which defines the macro without a value.
  for (const ShaderMacro* m = defines; m && m->name; ++m)
    shaderc_compile_options_add_macro_definition(options, m->name, std::strlen(m->name), m->definition,
                                                 m->definition ? std::strlen(m->definition) : 0);

  shaderc_compilation_result_t result =
      shaderc_compile_into_spv(compiler, static_cast<const char*>(source), length, kind,
                               sourceName ? sourceName : "", entryPoint, options);
  shaderc_compile_options_release(options);
  if (!result) return kCompileFailed;
  int32_t answer = kCompileFailed;
  if (shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success) {
    *code = new BytesBlob(std::string(shaderc_result_get_bytes(result), shaderc_result_get_length(result)));
    answer = 0;
  } else {
    setError(errors, shaderc_result_get_error_message(result));
  }
  shaderc_result_release(result);
  return answer;
}

bool compileDeviceShader(const char* source, size_t length, const char* sourceName, const char* target,
                         std::vector<uint32_t>* code, std::string* error) {
  ShaderBlob* blob = nullptr;
  ShaderBlob* errors = nullptr;
  int32_t r = compileShader(source, length, sourceName, nullptr, nullptr, "main", target, kDeviceCompileFlags, 0,
                            &blob, &errors);
  // Read before the status is checked, so the message reaches the caller and its blob is released
  // on every path. The error pointer may be null; code may not.
  if (errors) {
    if (error) error->assign(static_cast<const char*>(errors->bufferPointer()), errors->bufferSize());
    errors->release();
  }
  if (r != 0 || !blob) {
    if (blob) blob->release();
    return false;
  }
  // SPIR-V is a stream of 32-bit words, so 1024 bytes become 256 entries. On failure the function
  // has already returned and the caller's vector is unchanged.
  code->resize(blob->bufferSize() / 4);
  std::memcpy(code->data(), blob->bufferPointer(), code->size() * 4);
  blob->release();
  return true;
}

}  // namespace SPFXEngine::DirectX11
