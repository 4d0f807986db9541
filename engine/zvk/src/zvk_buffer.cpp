/*
 * Puts argument checks and object lifetime around the GPU-layer buffer held in each zvkBufferData.
 * Creation validates the record, allocates the object, has dx11.create() build the GPU side and
 * registers the object with its instance only when that worked. Destroying, reading and updating
 * settle the instance's submissions before they touch the buffer. The getters at the end answer
 * null for a null buffer.
 */
#include "engine/zvk/src/zvk_internal.h"

namespace {

zvkStatus invalid(const char* format) { return zvkFail(zvkERROR_INVALID_ARGS, format, kInvalid); }

zvkStatus checkDesc(const zvkCreateBufferArgs& args) {
  const zvkBufferDesc& d = args.desc;
  using U = zvkBufferUsage;
  if (d.usage == 0) return invalid("[%s] バッファ用途が指定されていない");
  if (d.elementCount == 0 || d.elementSize == 0) return invalid("[%s] バッファサイズが不正");
  if (d.usage & U::STAGING_BIT) {
    if (d.usage & ~uint32_t(U::STAGING_BIT)) return invalid("[%s] STAGINGバッファは他の用途には使用不可");
    if (d.memory == zvkBufferMemory::IMMUTABLE) return invalid("[%s] STAGINGバッファはimmutable不可");
    return zvkSUCCESS;
  }
  if (d.usage & U::CONSTANT_BIT) {
    // Masking out CONSTANT_BIT leaves whatever else was requested, so a combination with any other
    // usage is non-zero here and refused.
    if (d.usage & ~uint32_t(U::CONSTANT_BIT)) return invalid("[%s] CONSTANTバッファは他の用途には使用不可");
    if (d.elementCount != 1) return invalid("[%s] CONSTANTバッファの要素数は必ず 1 つ");
    if (d.elementSize > 65536) return invalid("[%s] CONSTANTバッファは64KiBまで");
    // Constant buffers are laid out in 16-byte registers: a size of 20 is refused, 32 passes.
    if (d.elementSize % 16) return invalid("[%s] CONSTANTバッファの要素サイズは必ず 16 の倍数");
  }
  if (d.memory == zvkBufferMemory::IMMUTABLE && !args.data)
    return invalid("[%s] immutableなリソースには初期化データ指定が必須");
  // The memory kind becomes the GPU usage itself; the indirect kind cannot live in host memory, and a
  // buffer whose bytes do not fit 32 bits cannot be made.
  if (d.memory > zvkBufferMemory::HOST_READABLE) return invalid("[%s] <zvkCreateBuffer()> unknown memory kind");
  // The product is taken in 64 bits, since 65536 * 65536 would wrap to 0 in 32 bits and seem to
  // fit.
  if (uint64_t(d.elementSize) * d.elementCount > 0xFFFFFFFFull) return invalid("[%s] バッファサイズが不正");
  return zvkSUCCESS;
}

// Offset and size must lie inside the buffer; the GPU layer would otherwise copy outside it.
bool inRange(const zvkBufferData* buffer, uint32_t offset, uint32_t size) {
  // Summed in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass.
  return uint64_t(offset) + size <= buffer->dx11.size();
}

}  // namespace

// `*buffer` must be null on entry, so a handle still held there is not overwritten, and it is set
// only on success.
zvkStatus zvkCreateBuffer(zvkInstanceData* instance, const zvkCreateBufferArgs* args, zvkBufferData** buffer) {
  if (!instance || !buffer || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (*buffer) return invalid("[%s] <zvkCreateBuffer()> 結果代入先のポインタ(*buffer)がクリアされていません");
  *buffer = nullptr;
  if (args->code != zvkCREATE_BUFFER_ARGS_CODE || args->desc.code != zvkBUFFER_DESC_CODE)
    return zvkFail(zvkERROR_VERSION_MISMATCH);
  zvkStatus status = checkDesc(*args);
  if (status != zvkSUCCESS) return status;
  if ((args->desc.usage & zvkBufferUsage::INDIRECT_BIT) && !(args->desc.usage & zvkBufferUsage::STAGING_BIT) &&
      (args->desc.memory == zvkBufferMemory::IMMUTABLE || args->desc.memory == zvkBufferMemory::HOST_WRITABLE))
    return invalid("[%s] <zvkCreateBuffer()> an indirect-argument buffer cannot be immutable or host-writable");

  zvkBufferData* object = zvk::allocateObject<zvkBufferData>(zvk::kTagBuffer);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->instance = instance;
  if (instance->diagnostic) object->name.assign(args->name);
  status = object->dx11.create(instance->dx11, args->desc, args->data, args->name);
  if (status != zvkSUCCESS) {
    zvkFail(status);
    // The object is not registered yet, so freeing it is all the undoing needed.
    zvk::freeObject(object);
    return status;
  }
  zvkRegisterBuffer(instance, object);
  *buffer = object;
  return zvkSUCCESS;
}

// The order matters. Recorded commands hold the native buffer pointer, so submissions are settled
// while the buffer is still whole; the object itself goes last because its instance and dx11
// members are needed until then.
zvkStatus zvkDestroyBuffer(zvkBufferData* buffer) {
  if (!buffer) return zvkFail(zvkERROR_INVALID_ARGS);
  zvk::settleSubmissions(buffer->instance);
  zvkUnregisterBuffer(buffer->instance, buffer);
  buffer->dx11.release();
  zvk::freeObject(buffer);
  return zvkSUCCESS;
}

// A size of 0 is an error, not an empty read. The checks come before the settling, so a refused
// call does not wait.
zvkStatus zvkReadBuffer(zvkBufferData* buffer, uint32_t offset, uint32_t size, void* dstData) {
  if (!buffer) return invalid("[%s] <zvkReadBuffer()> srcBuffer is nullptr.");
  if (!dstData) return invalid("[%s] <zvkReadBuffer()> dstData is nullptr.");
  if (size == 0) return invalid("[%s] <zvkReadBuffer()> dataSize is 0.");
  if (!inRange(buffer, offset, size)) return invalid("[%s] <zvkReadBuffer()> offset + dataSize is beyond the buffer.");
  zvk::settleSubmissions(buffer->instance);
  return buffer->dx11.readBuffer(buffer->instance->dx11, offset, size, dstData);
}

// Submissions are settled first so that the write comes after the work already submitted and not
// in the middle of it.
zvkStatus zvkUpdateBuffer(zvkBufferData* buffer, uint32_t offset, uint32_t size, const void* srcData) {
  if (!buffer) return invalid("[%s] <zvkUpdateBuffer()> dstBuffer is nullptr.");
  if (!srcData) return invalid("[%s] <zvkUpdateBuffer()> srcData is nullptr.");
  if (size == 0) return invalid("[%s] <zvkUpdateBuffer()> dataSize is 0.");
  if (!inRange(buffer, offset, size)) return invalid("[%s] <zvkUpdateBuffer()> offset + dataSize is beyond the buffer.");
  zvk::settleSubmissions(buffer->instance);
  return buffer->dx11.updateBuffer(buffer->instance->dx11, offset, size, srcData);
}

// The pointer leads into the buffer object and must not be used after zvkDestroyBuffer().
const zvkBufferDesc* zvkGetBufferDesc(zvkBufferData* buffer) { return buffer ? &buffer->dx11.desc() : nullptr; }

platform::gpu::ShaderResourceView* zvkGetNativeBufferShaderResourceViewDX11(zvkBufferData* buffer) {
  return buffer ? buffer->dx11.shaderResourceView() : nullptr;
}

platform::gpu::UnorderedAccessView* zvkGetNativeBufferUnorderedAccessViewDX11(zvkBufferData* buffer) {
  return buffer ? buffer->dx11.unorderedAccessView() : nullptr;
}
