/*
 * Checks a buffer description against the rules of its usage and bind flags, then allocates GL
 * storage for it. The GL name belongs to the creating function until the storage exists; after
 * that the Buffer owns it and deletes it.
 */
#include "platform/gpu/buffer.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/device.h"

namespace platform::gpu {

Buffer::Buffer(Device* device, const BufferDesc& desc, uint32_t name)
    : Resource(device, ResourceDimension::BUFFER, desc.usage, desc.bindFlags), desc_(desc), name_(name) {}

Buffer::~Buffer() { glDeleteBuffers(1, &name_); }

void Buffer::labelGlObject() { glObjectLabel(GL_BUFFER, name_, -1, debugName().c_str()); }

Result Device::createBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** buffer) {
  if (!buffer) return kInvalidArg;
  *buffer = nullptr;
  if (desc.byteWidth == 0) return kInvalidArg;
  if (desc.usage == Usage::IMMUTABLE && (!initial || !initial->sysMem)) return kInvalidArg;
  if (desc.usage == Usage::STAGING && desc.bindFlags != 0) return kInvalidArg;
  if (desc.usage == Usage::DYNAMIC && !(desc.cpuAccessFlags & CPU_ACCESS_WRITE)) return kInvalidArg;
  // Constant buffers are made of whole 16-byte constants, at most 65536 of them: 32 bytes pass, 20
  // do not.
  if ((desc.bindFlags & BIND_CONSTANT_BUFFER) && (desc.byteWidth % 16 != 0 || desc.byteWidth > 65536 * 16))
    return kInvalidArg;
  if ((desc.miscFlags & RESOURCE_MISC_BUFFER_STRUCTURED) &&
      (desc.structureByteStride == 0 || desc.byteWidth % desc.structureByteStride != 0))
    return kInvalidArg;
  GlScope scope(*gl_);
  GLenum hint = GL_STATIC_DRAW;
  if (desc.usage == Usage::DYNAMIC) hint = GL_DYNAMIC_DRAW;
  if (desc.usage == Usage::STAGING) hint = (desc.cpuAccessFlags & CPU_ACCESS_READ) ? GL_STREAM_READ : GL_STREAM_DRAW;
  GLuint name = 0;
  glCreateBuffers(1, &name);
  glNamedBufferData(name, desc.byteWidth, initial ? initial->sysMem : nullptr, hint);
  if (glGetError() != GL_NO_ERROR) {
    // No Buffer owns the name yet, so it has to be deleted here or it would leak.
    glDeleteBuffers(1, &name);
    return kOutOfMemory;
  }
  *buffer = new Buffer(this, desc, name);
  return kOk;
}

}  // namespace platform::gpu
