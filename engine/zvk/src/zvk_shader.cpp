/*
 * Creates shader objects from SPIR-V modules and destroys them. The module's size and magic number
 * are checked before anything is allocated; then the native shader is made, and the object is
 * filled in and given a creation serial once that has worked. A failure on the way frees the
 * object and leaves the caller's pointer null.
 */
#include "platform/gpu/shader.h"
#include "engine/zvk/src/zvk_internal.h"
#include "engine/zvk/src/zvk_serial.h"

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;
// The SPIR-V header is five 32-bit words.
constexpr uint32_t kSpirvHeaderBytes = 20;

}  // namespace

zvkStatus zvkCreateShader(zvkInstanceData* instance, const zvkCreateShaderArgs* args, zvkShaderData** shader) {
  if (!instance || !shader || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (*shader)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateShader()> 結果代入先のポインタ(*shader)がクリアされていません",
                   kInvalid);
  *shader = nullptr;
  if (args->code != zvkCREATE_SHADER_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  // The code is checked before a byte of it is read: present, whole 32-bit words, a full module
  // header with its magic number.
  uint32_t size = args->codeSize & ~3u;
  // The size has been rounded down to whole words: 23 bytes count as 20 and pass, 19 count as 16
  // and are refused before the first word is read.
  if (!args->shaderCode || size < kSpirvHeaderBytes ||
      *static_cast<const uint32_t*>(args->shaderCode) != kSpirvMagic)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateShader()> shader code is broken.", kInvalid);

  zvkShaderData* object = zvk::allocateObject<zvkShaderData>(zvk::kTagShader);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  if (instance->diagnostic) object->name.assign(args->name);
  zuMemoryBuffer::Handle copy;
  uint32_t stage = static_cast<uint32_t>(args->stage);
  // Stage 0 alone keeps a copy of its code in the object; for other stages the handle stays as
  // constructed.
  if (stage == 0) zuMemoryBuffer::create(copy, args->shaderCode, size, 16);
  platform::gpu::Shader* native = nullptr;
  // A stage out of range skips the native call and leaves native null, so it ends in the same
  // failure path as a refused shader.
  if (stage < platform::gpu::kShaderStageCount)
    native = instance->dx11.createShader(static_cast<platform::gpu::ShaderStage>(stage), args->shaderCode, size,
                                         args->name);
  if (!native) {
    zvk::freeObject(object);
    return zvkFail(zvkERROR_INTERNAL);
  }
  object->stage = static_cast<int32_t>(stage);
  object->shader = native;
  object->code = copy;
  // Taken after the native shader exists, so a failed creation uses up no serial.
  object->serial = zvkNextCreationSerial();
  *shader = object;
  return zvkSUCCESS;
}

zvkStatus zvkDestroyShader(zvkShaderData* shader) {
  if (!shader) return zvkFail(zvkERROR_INVALID_ARGS);
  zvk::settleSubmissions(shader->instance);
  if (shader->shader) shader->shader->release();
  zvk::freeObject(shader);
  return zvkSUCCESS;
}
